// Articles written to drive the reader's terminal (escape sequences raw and through every
// decoder: quoted-printable, base64, HTML entities, encoded words with C0 and C1 controls):
// read by a CP437 and a UTF-8 caller over a socket, in the article, the listing and the
// search offer, no control of theirs reaches the caller. ANSI art keeps its colours where
// the board allows them. A closed port handle stops vek before it writes anything.
#include "e2e/reader_session.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace reader_e2e {
namespace {

const std::string PatternLine = "\r\x1b[9C";

bool has(const std::string& screen, const std::string& text) {
    return screen.find(text) != std::string::npos;
}

// The reader's own sequences; with ArticleColours any colour sequence too.
size_t allowed_sequence(const std::string& out, size_t at, bool colours) {
    static const char* const own[] = {
        "\x1b[0;40;36m", "\x1b[1;40;36m", "\x1b[1;40;32m", "\x1b[1;40;33m", "\x1b[1;40;31m",
        "\x1b[0;40;32m", "\x1b[0;40;37m", "\x1b[1;40;35m", "\x1b[1;40;34m", "\x1b[0;47;34m",
        "\x1b[2J",       "\x1b[H",        "\x1b[K",        "\x1b[9C",
    };
    for (const char* sequence : own)
        if (out.compare(at, std::strlen(sequence), sequence) == 0)
            return std::strlen(sequence);
    if (colours && out.compare(at, 2, "\x1b[") == 0) {
        size_t end = out.find_first_not_of("0123456789;", at + 2);
        if (end != std::string::npos && out[end] == 'm')
            return end + 1 - at;
    }
    return 0;
}

// Every ESC of the screen starts an allowed sequence; no other control but TAB, CR, LF and BS;
// for a UTF-8 caller no C1 control (U+0080-U+009F). Returns what broke the rule, or "".
std::string foreign_control(const std::string& out, bool utf8, bool colours) {
    for (size_t at = 0; at < out.size(); ++at) {
        const unsigned char c = static_cast<unsigned char>(out[at]);
        if (c == 0x1b) {
            const size_t length = allowed_sequence(out, at, colours);
            if (length == 0)
                return out.substr(at, 12);
            at += length - 1;
        } else if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n' && c != '\b') || c == 0x7f) {
            // (BS is the line editor's own, when an article number is typed.)
            return out.substr(at, 12);
        } else if (utf8 && c == 0xc2 && at + 1 < out.size() &&
                   static_cast<unsigned char>(out[at + 1]) <= 0x9f) {
            return out.substr(at, 12);
        } else if (utf8 && c >= 0x80 && c <= 0x9f &&
                   (at == 0 || static_cast<unsigned char>(out[at - 1]) < 0xc0)) {
            // A C1 byte that continues no character.
            bool continues = false;
            for (size_t back = 1; back <= 3 && back <= at; ++back) {
                const unsigned char lead = static_cast<unsigned char>(out[at - back]);
                if (lead >= 0xc2) {
                    continues = true;
                    break;
                }
                if ((lead & 0xc0) != 0x80)
                    break;
            }
            if (!continues)
                return out.substr(at, 12);
        }
    }
    return "";
}

struct HostileArticle {
    const char* name;
    std::string article;
};

std::string mime_article(const std::string& subject, const std::string& type,
                         const std::string& encoding, const std::string& body) {
    return "From: mallory@example.org\nNewsgroups: local.test\nSubject: " + subject +
           "\nMessage-ID: <h@example.org>\nMIME-Version: 1.0\nContent-Type: " + type +
           "\nContent-Transfer-Encoding: " + encoding + "\n\n" + body;
}

const HostileArticle Articles[] = {
    {"raw",
     "From: x\x1b]52;c;SGVsbG8=\x07 <m@example.org>\nNewsgroups: local.test\n"
     "Subject: \x1b[2J\x1b]0;PWNED\x07 raw \x9b"
     "2J\nMessage-ID: <r@example.org>\n\n"
     "clip \x1b]52;c;SGVsbG8=\x07 link \x1b]8;;http://evil.example/\x1b\\here\x1b]8;;\x1b\\\n"
     "ask \x1b[6n and \x1b[c then \x1b[2J\x9b"
     "6n\n"},
    {"quoted-printable", mime_article("qp", "text/plain; charset=UTF-8", "quoted-printable",
                                      "=1B]0;T=07 title =C2=9B2J csi =C2=9D0;x=07 osc\n")},
    {"base64", mime_article("b64", "text/plain; charset=ISO-8859-1", "base64",
                            // "\x1b[2J \x9b caf\xe9\n"
                            "G1sySiCbIGNhZukK\n")},
    {"html", mime_article("html", "text/html; charset=UTF-8", "8bit",
                          "<p>&#27;[2J &#x1b;]0;x&#7; &#155;6n &#x9d;</p>\n")},
    {"encoded words",
     "From: =?UTF-8?B?G101MjtjO1NHVnNiRzg9Bw==?= <m@example.org>\nNewsgroups: local.test\n"
     "Subject: =?UTF-8?Q?=C2=9B2J_=1B[6n?= =?ISO-8859-1?Q?=9B=1B[c?=\n"
     "Message-ID: <e@example.org>\n\nplain\n"},
    {"attachment name",
     mime_article("att", "multipart/mixed; boundary=b", "7bit",
                  "--b\nContent-Type: text/plain\n\ntext\n--b\nContent-Type: application/x; "
                  "name*=UTF-8''%1B%5D0%3Bt%07%C2%9B.bin\n\nAAAA\n--b--\n")},
};

class Hostile : public Session {
  protected:
    void read_all_as(const char* charset, bool colours) {
        settings();
        user_vek += std::string("Charset: ") + charset + "\n";
        if (colours)
            inst.set_control("ArticleColours", "Yes");
        inst.write_control();
        long number = 1;
        for (const HostileArticle& h : Articles)
            inst.write_article("local.test", number++, h.article);
        start();
        wait_for(prompt("local.test", 1));
        const bool utf8 = std::string(charset) == "UTF-8";
        for (long n = 1; n < number; ++n) {
            SCOPED_TRACE(Articles[n - 1].name);
            if (n > 1)
                press(std::to_string(n) + "\r");
            std::string screen = press("a");
            EXPECT_EQ(foreign_control(screen, utf8, colours), "") << testing::PrintToString(screen);
        }
        std::string screen = press("1\r");
        screen = press("l");
        EXPECT_TRUE(has(screen, "?[2J?]0;PWNED? raw")) << testing::PrintToString(screen);
        EXPECT_EQ(foreign_control(screen, utf8, colours), "") << testing::PrintToString(screen);
        // The search offer comes from the subject of the shown article.
        screen = press("#", PatternLine);
        EXPECT_TRUE(has(screen, "Subject: *?[2J?]0;PWNED? raw ")) << testing::PrintToString(screen);
        press("\r");
        EXPECT_EQ(quit(), 0);
        // Everything the caller got, from the first byte to the last.
        EXPECT_EQ(foreign_control(caller->received(), utf8, colours), "");
    }
};

TEST_F(Hostile, NothingReachesACp437Caller) {
    read_all_as("CP437", false);
}

TEST_F(Hostile, NothingReachesAUtf8Caller) {
    read_all_as("UTF-8", false);
}

TEST_F(Hostile, ArticleColoursLetOnlyColoursThrough) {
    read_all_as("UTF-8", true);
}

// An ANSI picture on a board that carries them keeps its colours and loses the rest; where
// the board does not, its sequences are shown as text.
TEST_F(Hostile, AnsiArtKeepsItsColours) {
    const std::string body = "\x1b[1;31m\xdb\xdb\x1b[0;44m \xb0\xb1\x1b[0m\x1b[2J\x1b]0;t\x07\n";
    for (bool colours : {true, false}) {
        SCOPED_TRACE(colours);
        settings();
        user_vek += "Charset: CP437\n";
        inst.set_control("ArticleColours", colours ? "Yes" : "No");
        // ANSI pictures of a BBS are drawn in CP437.
        inst.set_control("UndeclaredCharset", "CP437");
        inst.write_control();
        article(1, "art", body);
        start();
        mark = 0;
        wait_for(prompt("local.test", 1));
        std::string screen = press("a");
        const std::string shown = colours ? "\x1b[1;31m\xdb\xdb\x1b[0;44m \xb0\xb1\x1b[0m?[2J?]0;t?"
                                          : "?[1;31m\xdb\xdb?[0;44m \xb0\xb1?[0m?[2J?]0;t?";
        EXPECT_TRUE(has(screen, White + shown + "\r\n")) << testing::PrintToString(screen);
        EXPECT_EQ(quit(), 0);
    }
}

// A line of CRs ends the header, for the article shown as it stands and decoded alike.
TEST_F(Hostile, HeaderEndsAtTheSameLineDecodedOrNot) {
    for (const char* charset : {"CP437", "UTF-8"}) {
        SCOPED_TRACE(charset);
        settings();
        user_vek += std::string("Charset: ") + charset + "\n";
        // A CP437 caller gets this article as it stands, a UTF-8 caller decoded.
        inst.set_control("UndeclaredCharset", "CP437");
        inst.write_control();
        inst.write_article("local.test", 1,
                           "From: a@example.org\nSubject: caf\xc3\xa9\n\r\r\r\nX-Not: a header\n"
                           "\nbody\n");
        start();
        mark = 0;
        wait_for(prompt("local.test", 1));
        std::string screen = press("a");
        EXPECT_TRUE(has(screen, White + "X-Not: a header\r\n")) << testing::PrintToString(screen);
        EXPECT_EQ(quit(), 0);
    }
}

// 1 MB of NUL bytes: no line to show, and no colour code for any of them.
TEST_F(Hostile, NulArticleCostsNoColourCodes) {
    settings();
    inst.write_article("local.test", 1, std::string(1 << 20, '\0'));
    start();
    wait_for(prompt("local.test", 1));
    std::string screen = press("a");
    EXPECT_LT(screen.size(), 1000u) << testing::PrintToString(screen);
    EXPECT_EQ(quit(), 0);
}

TEST(PortHandle, ClosedAtStartEndsTheRunBeforeAnyFileIsOpened) {
    harness::Installation inst;
    inst.add_user(harness::Installation::DefaultUser, harness::Installation::default_user_vek(),
                  "local.test 0 \n");
    inst.write_article("local.test", 1,
                       harness::Installation::article("local.test", "one", "a@example.org", "x\n"));
    // Descriptor 3 is not open in the child: the harness hands down no others.
    harness::RunResult result =
        inst.run("vek", {"-p3", std::string("-u") + harness::Installation::DefaultUser});
    EXPECT_EQ(result.status, 1);
    EXPECT_FALSE(result.timed_out);
    const std::string log = inst.read_log();
    EXPECT_TRUE(has(log, "Port handle 3 is not an open descriptor")) << log;
    EXPECT_FALSE(has(log, "\x1b[")) << testing::PrintToString(log);
    EXPECT_TRUE(has(result.err, "port handle 3")) << result.err;
}

// A line whose reads fail for good (here a descriptor open for writing only) is a lost
// carrier: errorlevel 2 at once, not two minutes of failed reads.
TEST(PortHandle, ReadsThatFailForGoodAreALostCarrier) {
    harness::Installation inst;
    inst.add_user(harness::Installation::DefaultUser, harness::Installation::default_user_vek(),
                  "local.test 0 \n");
    const std::string screen = inst.root + "/screen";
    int fd = ::open(screen.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    harness::RunOptions options;
    options.args = {"-p3", std::string("-u") + harness::Installation::DefaultUser};
    options.env = inst.environment();
    options.cwd = inst.root;
    options.inherit = {{fd, 3}};
    options.timeout_seconds = 20;
    harness::RunResult result = harness::run_program("vek", options);
    ::close(fd);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 2);
    const std::string log = inst.read_log();
    EXPECT_TRUE(has(log, "get_remote_char: Carrier lost")) << log;
    // The first screen went out on the line before the read.
    EXPECT_TRUE(has(harness::read_file(screen), "for help")) << harness::read_file(screen);
}

} // namespace
} // namespace reader_e2e
