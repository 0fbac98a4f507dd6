// A follow-up to an article of today's Usenet quotes the text as the caller reads it:
// decoded, in the caller's character set.
#include "e2e/vekpost_fixture.h"
#include "fixtures/mime_articles.h"

namespace poster_e2e {
namespace {

TEST_F(Poster, FollowupQuotesTheDecodedTextInTheCallersSet) {
    struct Case {
        const char* charset;
        std::string expected;
    } cases[] = {
        {"UTF-8",
         "In article <qp1@example.de>, jm@example.de (J\xc3\xbcrgen M\xc3\xbcller) wrote:\n"
         ">Hallo zusammen,\n>\n>sch\xc3\xb6ne Gr\xc3\xbc\xc3\x9f"
         "e, ein langer Satz, der weich umbrochen wird.\n"
         ">> zitiert: \xe2\x80\x9egut\xe2\x80\x9c \xe2\x82\xac\n\n"},
        {"CP437", "In article <qp1@example.de>, jm@example.de (J\x81rgen M\x81ller) wrote:\n"
                  ">Hallo zusammen,\n>\n>sch\x94ne Gr\x81\xe1"
                  "e, ein langer Satz, der weich umbrochen wird.\n"
                  ">> zitiert: ,,gut\" EUR\n\n"},
    };
    // Counts editor calls over the whole test, since the editor's count file outlives a single
    // run.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.charset);
        harness::write_file(inst.user_dir() + "/User.Vek",
                            std::string("ShortName: sysop\nNewsGroup: local.test\nCharset: ") +
                                c.charset + "\n");
        follow_up(fixtures::QuotedPrintable, "a");
        ASSERT_EQ(edits(), ++n);
        const std::string seen_text = seen(n);
        // The article's header lines come first in the file, so just its end is compared.
        EXPECT_TRUE(seen_text.ends_with(c.expected)) << seen_text;
        EXPECT_EQ(seen_text.find("=C3"), std::string::npos) << seen_text;
    }
    // With -v the quote begins with the decoded header.
    follow_up(fixtures::Base64Latin1, "a", {"-v"});
    ASSERT_EQ(edits(), ++n);
    // User.Vek still names CP437 from the last case, hence \x84 and \x94 for the two umlauts
    // although the article is in iso-8859-1.
    EXPECT_TRUE(seen(n).ends_with(">Subject: K\x84se und K\x94lner\n"
                                  ">Date: Wed, 16 Dec 2026 11:00:00 +0100\n"
                                  ">Message-ID: <b64@example.at>\n>Mime-Version: 1.0\n"
                                  ">Content-Type: text/plain; charset=iso-8859-1\n"
                                  ">Content-Transfer-Encoding: base64\n>\n"
                                  ">Gr\x81\xe1"
                                  "e aus K\x94ln\n>Zweite Zeile\n\n"))
        << seen(n);
}

} // namespace
} // namespace poster_e2e
