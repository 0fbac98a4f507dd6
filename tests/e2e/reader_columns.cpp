// The caller's set on the screen: header lines and listed subjects cut by the columns the
// terminal shows and between whole characters, a folded Subject of encoded words decoded
// whole in the listing, the banner's CP437 letter converted.
#include "e2e/reader_session.h"

namespace reader_e2e {
namespace {

bool has(const std::string& screen, const std::string& text) {
    return screen.find(text) != std::string::npos;
}

std::string times(const std::string& text, int n) {
    std::string result;
    for (int i = 0; i < n; ++i)
        result += text;
    return result;
}

const std::string Wide = "\xe6\xbc\xa2"; // a character two columns wide

class Columns : public Session {};

TEST_F(Columns, WideCharactersAreCutByColumns) {
    settings(24, 40);
    user_vek += "Charset: UTF-8\n";
    inst.write_article("local.test", 1,
                       "From: a@example.org\nSubject: " + times(Wide, 60) +
                           "\nMIME-Version: 1.0\nContent-Type: text/plain; charset=UTF-8\n\nx\n");
    inst.write_article("local.test", 2,
                       "From: b@example.org\nSubject: =?UTF-8?Q?=C3=A4=C3=B6=C3=BC?=\n"
                       " =?UTF-8?B?w6TDtsO8?=\n\ny\n");
    start();
    wait_for(prompt("local.test", 1));
    // 39 columns: "Subject: " and 15 wide characters.
    std::string screen = press("a");
    EXPECT_TRUE(has(screen, BrightCyan + "Subject: " + times(Wide, 15) + "\r\r\n"))
        << testing::PrintToString(screen);
    // 70 columns of the line: 30 wide characters after "Subject: "; the folded Subject
    // whole.
    screen = press("l");
    EXPECT_TRUE(has(screen, Cyan + "      1 " + times(Wide, 30) + KeyColour + "\r\n"))
        << testing::PrintToString(screen);
    EXPECT_TRUE(has(screen, Cyan + "      2 " + times("\xc3\xa4\xc3\xb6\xc3\xbc", 2) + KeyColour))
        << testing::PrintToString(screen);
    EXPECT_EQ(quit(), 0);
}

TEST_F(Columns, BannerLetterInTheCallersSet) {
    const std::pair<const char*, const char*> cases[] = {{"UTF-8", "\xc3\x9f"}, {"CP437", "\xe1"}};
    for (const auto& [charset, letter] : cases) {
        SCOPED_TRACE(charset);
        settings();
        user_vek += std::string("Charset: ") + charset + "\n";
        article(1, "one");
        start();
        mark = 0;
        std::string screen = wait_for(prompt("local.test", 1));
        EXPECT_TRUE(has(screen, "K" + BrightCyan + " [1.00" + letter + "]"))
            << testing::PrintToString(screen);
        EXPECT_EQ(quit(), 0);
    }
}

} // namespace
} // namespace reader_e2e
