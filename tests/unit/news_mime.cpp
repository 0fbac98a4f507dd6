#include "common/control.h"
#include "fixtures/mime_articles.h"
#include "news/mime.h"
#include "posix/os.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Charset, SettingNamesAndTheirMimeNames) {
    struct Case {
        const char* typed;
        const char* setting;
        const char* mime;
    };
    const Case cases[] = {
        {"utf8", "UTF-8", "UTF-8"},
        {" UTF-8 ", "UTF-8", "UTF-8"},
        {"cp437", "CP437", "IBM437"},
        {"ibm437", "CP437", "IBM437"},
        {"Latin1", "ISO-8859-1", "ISO-8859-1"},
        {"us-ascii", "ASCII", "US-ASCII"},
        {"koi8-r", "KOI8-R", "KOI8-R"},
        {"klingon", "", "klingon"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(charset_setting(c.typed), c.setting);
        EXPECT_EQ(mime_charset_name(c.typed), c.mime);
    }
}

TEST(Charset, ConversionTransliteratesAndNeverDrops) {
    struct Case {
        const char *from, *to;
        std::string text, converted;
    };
    const Case cases[] = {
        // CP437 has the umlaut and the sharp s; the euro sign and the low quote are spelt out.
        {"UTF-8", "CP437", "Gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xe2\x80\x9ex", "Gr\x81\xe1 EUR ,,x"},
        {"UTF-8", "ASCII", "Gr\xc3\xbc\xc3\x9f", "Gruss"},
        // A character without any likeness, and a byte that is no UTF-8, become "?".
        {"UTF-8", "CP437",
         "a\xe4\xb8\xad"
         "b\xff"
         "c",
         "a?b?c"},
        {"CP437", "UTF-8", "\x1b[1m\x81\xdb", "\x1b[1m\xc3\xbc\xe2\x96\x88"},
        {"ISO-8859-1", "UTF-8", "caf\xe9", "caf\xc3\xa9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string out;
        ASSERT_TRUE(os::convert_text(c.from, c.to, c.text, out));
        EXPECT_EQ(out, c.converted);
    }
    std::string out = "kept";
    EXPECT_FALSE(os::convert_text("klingon", "UTF-8", "x", out));
    EXPECT_EQ(out, "kept");
}

TEST(Mime, EncodedWordsInHeaderLines) {
    struct Case {
        std::string raw, utf8, cp437;
    };
    const Case cases[] = {
        {"Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?=",
         "Subject: Gr\xc3\xbc\xc3\x9f"
         "e",
         "Subject: Gr\x81\xe1"
         "e"},
        {"=?iso-8859-1?q?K=E4se?= und =?ISO-8859-1?B?S/ZsbmVy?=", "K\xc3\xa4se und K\xc3\xb6lner",
         "K\x84se und K\x94lner"},
        {"=?UTF-8?B?w5xiZXJ0cmFndW5n?=",
         "\xc3\x9c"
         "bertragung",
         "\x9a"
         "bertragung"},
        // Cyrillic has no likeness in CP437: every letter is a "?", none is dropped.
        {"=?KOI8-R?B?8NLJ18XU?= photo", "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 photo",
         "?????? photo"},
        {"=?windows-1252?Q?It=92s?=", "It\xe2\x80\x99s", "It's"},
        // Blanks between encoded words go; blanks beside plain text stay. A character cut
        // between two words is joined again.
        {"=?UTF-8?Q?a?= =?UTF-8?Q?b?=\t =?UTF-8?Q?c?= d", "abc d", "abc d"},
        {"=?UTF-8?B?w4==?= =?UTF-8?B?pA==?=", "\xc3\xa4", "\x84"},
        {"=?UTF-8*de?Q?Gr=C3=BC=C3=9Fe?=",
         "Gr\xc3\xbc\xc3\x9f"
         "e",
         "Gr\x81\xe1"
         "e"},
        // Decoded line ends and control characters cannot break the line or reach the
        // terminal.
        {"=?UTF-8?Q?a=0D=0AFrom:_x=1B[2J?=", "a  From: x?[2J", "a  From: x?[2J"},
        // Not encoded words: kept as written.
        {"=?UTF-8?X?abc?= =?UTF-8?Q?open =? x ?=", "=?UTF-8?X?abc?= =?UTF-8?Q?open =? x ?=",
         "=?UTF-8?X?abc?= =?UTF-8?Q?open =? x ?="},
        // Raw 8-bit text: UTF-8 when valid, else Windows-1252 (the default UndeclaredCharset,
        // in which 0x81 is no character).
        {"Caf\xc3\xa9 =?UTF-8?Q?=C3=A9?=", "Caf\xc3\xa9 \xc3\xa9", "Caf\x82 \x82"},
        {"Gr\x81\xe1"
         "e",
         "Gr?\xc3\xa1"
         "e",
         "Gr?\xa0"
         "e"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(decode_header_text(c.raw, "UTF-8"), c.utf8);
        EXPECT_EQ(decode_header_text(c.raw, "CP437"), c.cp437);
    }
    EXPECT_EQ(decode_header_text("=?UTF-8?Q?Gr=C3=BC=C3=9Fe?=", "ASCII"), "Grusse");
    EXPECT_EQ(decode_header_text("=?UTF-8?Q?Gr=C3=BC=C3=9Fe?=", "ISO-8859-1"), "Gr\xfc\xdf"
                                                                               "e");
}

// The listing's cut counts the characters a terminal shows, never cutting one in two.
TEST(Mime, PrefixCountsCharactersOfTheTerminal) {
    const std::string word = "Gr\xc3\xbc\xc3\x9f"
                             "e";
    EXPECT_EQ(text_prefix_length(word, 3, "UTF-8"), 4u);
    EXPECT_EQ(text_prefix_length(word, 4, "UTF-8"), 6u);
    EXPECT_EQ(text_prefix_length(word, 3, "CP437"), 3u);
    EXPECT_EQ(text_prefix_length(word, 70, "UTF-8"), word.size());
}

TEST(Mime, TransferEncodings) {
    EXPECT_EQ(decode_quoted_printable("a=3Db =C3=A4=\nc  \r\nd=\r\ne = f=4\n=\n"), "a=b \xc3\xa4"
                                                                                   "c\nde = f=4\n");
    EXPECT_EQ(decode_base64("S8Okc2Ug\r\nZsO8cg=="), "K\xc3\xa4se f\xc3\xbcr");
    EXPECT_EQ(decode_base64("YQ"), "a");
    EXPECT_EQ(decode_base64("YWI="), "ab");
    EXPECT_EQ(decode_base64("!!"), "");
}

// The body of an article for a UTF-8 and a CP437 terminal.
TEST(Mime, BodiesDecodedAndConverted) {
    struct Case {
        const char* name;
        const std::string& article;
        std::string utf8, cp437;
    };
    const Case cases[] = {
        {"quoted-printable", fixtures::QuotedPrintable,
         "Hallo zusammen,\n\nsch\xc3\xb6ne Gr\xc3\xbc\xc3\x9f"
         "e, ein langer Satz, der weich "
         "umbrochen wird.\n> zitiert: \xe2\x80\x9egut\xe2\x80\x9c \xe2\x82\xac\n",
         "Hallo zusammen,\n\nsch\x94ne Gr\x81\xe1"
         "e, ein langer Satz, der weich umbrochen "
         "wird.\n> zitiert: ,,gut\" EUR\n"},
        {"base64", fixtures::Base64Latin1,
         "Gr\xc3\xbc\xc3\x9f"
         "e aus K\xc3\xb6ln\nZweite Zeile\n",
         "Gr\x81\xe1"
         "e aus K\x94ln\nZweite Zeile\n"},
        {"attachment", fixtures::MixedWithAttachment,
         "Das Foto im Anhang \xe2\x80\x93 sch\xc3\xb6n.\n\n[image/png, F\xc3\xb6to.png, 18 "
         "bytes]\n",
         "Das Foto im Anhang - sch\x94n.\n\n[image/png, F\x94to.png, 18 bytes]\n"},
        {"alternative", fixtures::Alternative, "It\xe2\x80\x99s plain \xe2\x80\x93 text.\n",
         "It's plain - text.\n"},
        {"html only", fixtures::HtmlOnly,
         "Erste & Zeile\nzweite Zeile\n\n* eins\n* zwei \xe2\x82\xac\n",
         "Erste & Zeile\nzweite Zeile\n\n* eins\n* zwei EUR\n"},
        // Undeclared: UTF-8 where valid, else Windows-1252.
        {"8-bit without MIME", fixtures::EightBitWithoutMime,
         "Gr?\xc3\xa1"
         "e \xc3\x9b\xc3\x9b\nCaf\xc3\xa9\n",
         "Gr?\xa0"
         "e UU\nCaf\x82\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decoded_body(c.article, "UTF-8"), c.utf8);
        EXPECT_EQ(decoded_body(c.article, "CP437"), c.cp437);
    }
}

TEST(Mime, MultipartEdges) {
    const std::string head = "Subject: x\nMIME-Version: 1.0\nContent-Type: multipart/mixed; "
                             "boundary=b\n\n";
    // Nested alternative inside mixed, a signature part, an inline patch, a part without
    // headers and a multipart cut short.
    const std::string article = head +
                                "--b\n"
                                "Content-Type: multipart/alternative; boundary=\"c\"\n\n"
                                "--c\nContent-Type: text/html\n\n<p>html</p>\n"
                                "--c\nContent-Type: text/plain\n\nplain\n--c--\n"
                                "--b\n"
                                "Content-Type: text/x-patch; name=fix.diff\n\n+ line\n"
                                "--b\n"
                                "Content-Type: text/x-patch\nContent-Disposition: attachment; "
                                "filename=\"=?UTF-8?Q?n=C3=A4me.diff?=\"\n\n+ a\n+ b\n"
                                "--b\n"
                                "\nno headers\n"
                                "--b\n"
                                "Content-Type: application/pgp-signature\n\nSIG\n";
    EXPECT_EQ(decoded_body(article, "UTF-8"),
              "plain\n\n+ line\n\n[text/x-patch, n\xc3\xa4me.diff, 7 bytes]\n\nno "
              "headers\n\n[application/pgp-signature, 4 bytes]\n");
    // A part's type and file name are shown without the controls they were given.
    EXPECT_EQ(decoded_body(head + "--b\nContent-Type: application/x\x1b[2J; "
                                  "name*=UTF-8''%1B%5D0%3Bt%07%C2%9B.bin\n\nAAAA\n--b--\n",
                           "UTF-8"),
              "[application/x?[2j, ?]0;t??.bin, 4 bytes]\n");
    // A multipart without its boundary in the body is shown as the text it is.
    EXPECT_EQ(decoded_body(head + "just text\n", "UTF-8"), "just text\n");
}

// Articles without MIME headers stay byte for byte for a CP437 terminal, and ASCII ones for
// every terminal; MIME header lines are recognised in any letter case.
TEST(Mime, ArticlesWithoutMimeStayAsTheyAre) {
    for (const char* charset : {"CP437", "UTF-8", "ISO-8859-1", "ASCII"}) {
        SCOPED_TRACE(charset);
        EXPECT_FALSE(has_mime_headers(fixtures::PlainAscii));
        EXPECT_EQ(decode_article(fixtures::PlainAscii, charset), fixtures::PlainAscii);
        const std::string crlf = "Subject: a\r\nFrom: b\r\n\r\nbody\r\n";
        EXPECT_FALSE(article_needs_decoding(crlf, charset));
    }
    // 8-bit text of no declared set is read as UTF-8 or Windows-1252: a CP437 terminal gets
    // it converted too.
    EXPECT_TRUE(article_needs_decoding(fixtures::EightBitWithoutMime, "CP437"));
    EXPECT_TRUE(article_needs_decoding(fixtures::EightBitWithoutMime, "UTF-8"));
    EXPECT_TRUE(has_mime_headers(fixtures::Base64Latin1));
}

// A board whose spool holds CP437 articles: "UndeclaredCharset: CP437" gives back the
// designed display, byte for byte for a CP437 terminal, read as CP437 for the others.
TEST(Mime, UndeclaredCharsetCp437GivesBackTheDesignedDisplay) {
    struct Setting {
        Setting() { Sys.UndeclaredCharset = "CP437"; }
        ~Setting() { Sys.UndeclaredCharset = SystemControl{}.UndeclaredCharset; }
    } setting;
    EXPECT_FALSE(article_needs_decoding(fixtures::EightBitWithoutMime, "CP437"));
    EXPECT_EQ(decode_article(fixtures::EightBitWithoutMime, "CP437"),
              fixtures::EightBitWithoutMime);
    EXPECT_EQ(decoded_body(fixtures::EightBitWithoutMime, "UTF-8"),
              "Gr\xc3\xbc\xc3\x9f"
              "e \xe2\x96\x88\xe2\x96\x88\nCaf\xc3\xa9\n");
    EXPECT_EQ(decode_header_text("Caf\xc3\xa9 =?UTF-8?Q?=C3=A9?=", "CP437"), "Caf\xc3\xa9 \x82");
    EXPECT_EQ(decode_header_text("Gr\x81\xe1"
                                 "e",
                                 "UTF-8"),
              "Gr\xc3\xbc\xc3\x9f"
              "e");
}

TEST(Mime, HeaderOfADecodedArticle) {
    const std::string decoded = decode_article(fixtures::QuotedPrintable, "UTF-8");
    // Encoded fields decoded; the folded References and other fields kept as written.
    EXPECT_NE(decoded.find("From: J\xc3\xbcrgen M\xc3\xbcller <jm@example.de>\nNewsgroups: "),
              std::string::npos);
    EXPECT_NE(decoded.find("\nSubject: Gr\xc3\xbc\xc3\x9f"
                           "e aus K\xc3\xb6ln\n"),
              std::string::npos);
    EXPECT_NE(decoded.find(fixtures::folded_references(17) + "MIME-Version: 1.0\n"),
              std::string::npos);
    EXPECT_NE(decoded.find("User-Agent: Mozilla Thunderbird\n\nHallo zusammen,\n"),
              std::string::npos);
    // A folded Subject of encoded words is one line.
    EXPECT_EQ(decode_article("Subject: =?UTF-8?Q?a?=\r\n =?UTF-8?Q?b?=\r\n\r\nx\n", "UTF-8"),
              "Subject: ab\n\r\nx\n");
    // A line that begins with CR ends the header, as for the article shown as it stands.
    EXPECT_EQ(decode_article("Subject: =?UTF-8?Q?a?=\n\r\r\r\nFrom: x\n\nb\n", "UTF-8"),
              "Subject: a\n\r\r\r\nFrom: x\n\nb\n");
}

TEST(Mime, HtmlReducedToText) {
    EXPECT_EQ(html_to_text("<p>a  b\n c</p><p>d<script>x<y</script>e&lt;&#x41;&unknown;</p>"
                           "<!-- gone --><pre>  keep\n   this</pre>"),
              "a b c\n\nde<A&unknown;\n\n  keep\n   this\n");
}

} // namespace
