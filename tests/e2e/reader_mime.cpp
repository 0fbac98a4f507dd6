// Articles of today's Usenet as a UTF-8 and a CP437 caller read them: decoded headers and
// bodies, the listing and the search on decoded subjects, help texts in the caller's set,
// and articles without MIME shown byte for byte.
#include "e2e/reader_session.h"
#include "fixtures/mime_articles.h"

namespace reader_e2e {
namespace {

const std::string PatternLine = "\r\x1b[9C";

bool has(const std::string& screen, const std::string& text) {
    return screen.find(text) != std::string::npos;
}

std::string row(long number, const std::string& text) {
    char num[16];
    std::snprintf(num, sizeof num, "%7ld ", number);
    return Cyan + num + text + KeyColour + "\r\n";
}

// The texts of the fixtures as each terminal shows them.
struct Terminal {
    const char* charset;
    std::string from, subject, body, quote, latin1_subject, cyrillic_subject, quote_subject,
        bbs_subject, bbs_body;
    // The control file's UndeclaredCharset; the default when null.
    const char* undeclared = nullptr;
};

const Terminal Utf8 = {
    "UTF-8",
    "From: J\xc3\xbcrgen M\xc3\xbcller <jm@example.de>",
    "Subject: Gr\xc3\xbc\xc3\x9f"
    "e aus K\xc3\xb6ln",
    "sch\xc3\xb6ne Gr\xc3\xbc\xc3\x9f"
    "e, ein langer Satz, der weich umbrochen wird.",
    "> zitiert: \xe2\x80\x9egut\xe2\x80\x9c \xe2\x82\xac",
    "K\xc3\xa4se und K\xc3\xb6lner",
    "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 photo",
    "It\xe2\x80\x99s here",
    // Without MIME headers: UTF-8 where valid, else Windows-1252 (0x81 is no character).
    "Gr?\xc3\xa1"
    "e vom BBS",
    "Gr?\xc3\xa1"
    "e \xc3\x9b\xc3\x9b\r\n\r" +
        White + "Caf\xc3\xa9",
};

// A board with "UndeclaredCharset: CP437": 8-bit text without MIME is read as CP437.
const Terminal Utf8ReadingCp437 = [] {
    Terminal t = Utf8;
    t.bbs_subject = "Gr\xc3\xbc\xc3\x9f"
                    "e vom BBS";
    t.bbs_body = "Gr\xc3\xbc\xc3\x9f"
                 "e \xe2\x96\x88\xe2\x96\x88\r\n\r" +
                 White + "Caf\xc3\xa9";
    t.undeclared = "CP437";
    return t;
}();

const Terminal Cp437 = {
    "CP437",
    "From: J\x81rgen M\x81ller <jm@example.de>",
    "Subject: Gr\x81\xe1"
    "e aus K\x94ln",
    "sch\x94ne Gr\x81\xe1"
    "e, ein langer Satz, der weich umbrochen wird.",
    "> zitiert: ,,gut\" EUR",
    "K\x84se und K\x94lner",
    "?????? photo",
    "It's here",
    // Without MIME headers: UTF-8 where valid, else Windows-1252, converted.
    "Gr?\xa0"
    "e vom BBS",
    "Gr?\xa0"
    "e UU\r\n\r" +
        White + "Caf\x82",
};

// A board with "UndeclaredCharset: CP437": without MIME headers, the bytes as they stand.
const Terminal Cp437ByteForByte = [] {
    Terminal t = Cp437;
    t.bbs_subject = "Gr\x81\xe1"
                    "e vom BBS";
    t.bbs_body = "Gr\x81\xe1"
                 "e \xdb\xdb\r\n\r" +
                 White + "Caf\xc3\xa9";
    t.undeclared = "CP437";
    return t;
}();

class Mime : public Session {
  protected:
    void start_as(const Terminal& terminal) {
        settings();
        user_vek += std::string("Charset: ") + terminal.charset + "\n";
        if (terminal.undeclared) {
            inst.set_control("UndeclaredCharset", terminal.undeclared);
            inst.write_control();
        }
        const std::string* articles[] = {
            &fixtures::QuotedPrintable, &fixtures::Base64Latin1, &fixtures::MixedWithAttachment,
            &fixtures::Alternative,     &fixtures::HtmlOnly,     &fixtures::EightBitWithoutMime,
            &fixtures::PlainAscii};
        long number = 1;
        for (const std::string* text : articles)
            inst.write_article("local.test", number++, *text);
        start();
        wait_for(prompt("local.test", 1));
    }

    void decoded_display(const Terminal& t) {
        start_as(t);
        std::string screen = press("a");
        EXPECT_TRUE(has(screen, "\x1b[2J\x1b[H" + BrightYellow + t.from + "\r\n\r" + Cyan +
                                    "Newsgroups: local.test\r\n\r" + BrightCyan + t.subject +
                                    "\r\n\r" + Cyan +
                                    "Date: Wed, 16 Dec 2026 10:00:00 +0100\r\n\r" + Cyan +
                                    "User-Agent: Mozilla Thunderbird\r\n\r" + White + "\r\n\r" +
                                    White + "Hallo zusammen,\r\n\r" + White + "\r\n\r" + White +
                                    t.body + "\r\n\r" + Green + t.quote + "\r\n\r"))
            << testing::PrintToString(screen);
        for (const char* hidden : {"MIME-Version", "Content-", "=?", "=C3", "References"})
            EXPECT_FALSE(has(screen, hidden)) << hidden;
        // All headers: the MIME lines too.
        screen = press("v");
        EXPECT_TRUE(has(screen, Cyan + "MIME-Version: 1.0\r\n"));
        EXPECT_TRUE(has(screen, Cyan + "Content-Transfer-Encoding: quoted-printable\r\n"));
        press("v");

        // The attachment is named in one line after the text.
        press("3\r");
        screen = press("a");
        EXPECT_TRUE(has(screen, "[image/png, F")) << testing::PrintToString(screen);
        EXPECT_TRUE(has(screen, "to.png, 18 bytes]\r\n"));
        EXPECT_FALSE(has(screen, "iVBOR"));

        // The listing shows the decoded subjects.
        screen = press("1\r");
        screen = press("l");
        EXPECT_TRUE(has(screen, row(1, t.subject.substr(9)) + row(2, t.latin1_subject) +
                                    row(3, t.cyrillic_subject) + row(4, t.quote_subject) +
                                    row(5, "HTML only") + row(6, t.bbs_subject) +
                                    row(7, "Re: plain text =? not encoded")))
            << testing::PrintToString(screen);

        // The search matches the decoded text, not the encoded words.
        press("#", PatternLine);
        press(std::string(40, '\x7f') + "Subject: *se und K*\r");
        screen = press("l");
        EXPECT_TRUE(has(screen, "\n" + row(2, t.latin1_subject) + prompt("local.test", 1, 100)))
            << testing::PrintToString(screen);
        press("#", PatternLine);
        press(std::string(40, '\x7f') + "From: *rgen M*\r");
        screen = press("l");
        EXPECT_TRUE(has(screen, "\n" + row(1, t.subject.substr(9)) + prompt("local.test", 1, 100)))
            << testing::PrintToString(screen);
        EXPECT_EQ(quit(), 0);
    }

    // Articles without MIME headers.
    void undeclared_articles(const Terminal& t) {
        start_as(t);
        press("6\r");
        std::string screen = press("a");
        EXPECT_TRUE(has(screen, BrightCyan + "Subject: " + t.bbs_subject + "\r\n\r"));
        EXPECT_TRUE(has(screen, White + t.bbs_body + "\r\n\r")) << testing::PrintToString(screen);
        screen = press("\r");
        EXPECT_TRUE(has(screen, "\x1b[2J\x1b[H" + BrightYellow + "From: ann@example.org\r\n\r" +
                                    Cyan + "Newsgroups: local.test\r\n\r" + BrightCyan +
                                    "Subject: Re: plain text =? not encoded\r\n\r"))
            << testing::PrintToString(screen);
        EXPECT_TRUE(
            has(screen, White + "\r\n\r" + Green + "> quoted\r\n\r" + White + "Just ASCII.\r\n\r"))
            << testing::PrintToString(screen);
        EXPECT_EQ(quit(), 0);
    }
};

TEST_F(Mime, DecodedForAUtf8Caller) {
    decoded_display(Utf8);
}

TEST_F(Mime, DecodedForACp437Caller) {
    decoded_display(Cp437);
}

TEST_F(Mime, WithoutMimeForAUtf8Caller) {
    undeclared_articles(Utf8);
}

TEST_F(Mime, WithoutMimeForACp437Caller) {
    undeclared_articles(Cp437);
}

TEST_F(Mime, WithoutMimeReadAsCp437ForAUtf8Caller) {
    undeclared_articles(Utf8ReadingCp437);
}

TEST_F(Mime, WithoutMimeForACp437CallerByteForByte) {
    undeclared_articles(Cp437ByteForByte);
}

// Help files are CP437 display files: converted for a UTF-8 caller, control codes and ANSI
// sequences untouched; byte for byte for a CP437 caller. The repeat code's byte too.
TEST_F(Mime, HelpTextInTheCallersSet) {
    harness::write_file(inst.help_dir + "/VEK.BBS",
                        "\xc9\xcd Hilfe f\x81r \x1b[1mAlle\x19\xc4\x03\n");
    struct Case {
        const char* charset;
        std::string screen;
    };
    const Case cases[] = {
        {"UTF-8", "\xe2\x95\x94\xe2\x95\x90 Hilfe f\xc3\xbcr \x1b[1mAlle\xe2\x94\x80\xe2\x94\x80"
                  "\xe2\x94\x80\r\n"},
        {"CP437", "\xc9\xcd Hilfe f\x81r \x1b[1mAlle\xc4\xc4\xc4\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.charset);
        settings();
        user_vek += std::string("Charset: ") + c.charset + "\n";
        article(1, "one");
        start();
        mark = 0;
        wait_for(prompt("local.test", 1));
        std::string screen = press("?", prompt("local.test", 1));
        EXPECT_TRUE(has(screen, c.screen)) << testing::PrintToString(screen);
        EXPECT_EQ(quit(), 0);
    }
}

} // namespace
} // namespace reader_e2e
