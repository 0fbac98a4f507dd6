// What a caller types at vekpost's prompts reaches the message whole, in the caller's set.
#include "e2e/vekpost_fixture.h"

namespace poster_e2e {
namespace {

TEST_F(Poster, SubjectArrivesWholeInTheCallersSet) {
    struct Case {
        const char* what;
        std::string settings_line;
        harness::Environment env;
        std::string keys, subject, echo;
    };
    const harness::Environment none;
    const Case cases[] = {
        {"a CP437 caller", "Charset: CP437\n", none, "Caf\x82\r", "Caf\x82", "Caf\x82"},
        {"a UTF-8 caller erasing and typing again", "Charset: UTF-8\n", none,
         "Caf\xc3\xa9 \xc3\xbc"
         "ber Stra\xc3\x9f\x7f\xc3\x9f"
         "e\r",
         "Caf\xc3\xa9 \xc3\xbc"
         "ber Stra\xc3\x9f"
         "e",
         "Stra\xc3\x9f\x08 \x08\xc3\x9f"
         "e"},
        // A set that vek found out from the terminal comes with the line.
        {"a caller whose terminal was found to be UTF-8",
         "",
         {{"VEKLINE", "7 0 0 0 0 UTF-8"}},
         "Caf\xc3\xa9\x7f"
         "e\r",
         "Cafe",
         "Caf\xc3\xa9\x08 \x08"
         "e"},
        {"a caller who never chose: CP437", "", none,
         "Caf\xc3\xa9\x7f"
         "e\r",
         "Caf\xc3"
         "e",
         "Caf\xc3\xa9\x08 \x08"
         "e"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        harness::write_file(inst.user_dir() + "/User.Vek",
                            "ShortName: sysop\nNewsGroup: local.test\n" + c.settings_line);
        PostRun run = post({}, c.keys + "s", c.env);
        EXPECT_EQ(run.result.status, 0) << run.result.err;
        ASSERT_EQ(edits(), ++n);
        EXPECT_NE(seen(n).find("\nSubject: " + c.subject + "\n"), std::string::npos) << seen(n);
        EXPECT_NE(run.screen.find(c.echo), std::string::npos) << testing::PrintToString(run.screen);
        // The set was not chosen by the caller: it is not written to the settings.
        if (c.settings_line.empty()) {
            EXPECT_EQ(harness::read_file(inst.user_dir() + "/User.Vek").find("Charset:"),
                      std::string::npos);
        }
    }
}

} // namespace
} // namespace poster_e2e
