// Reading articles as a remote caller: header lines, colours, pages, ROT13.
#include "e2e/reader_session.h"

namespace reader_e2e {
namespace {

class Display : public Session {};

std::string numbered_lines(int from, int to) {
    std::string text;
    for (int i = from; i <= to; ++i)
        text += "line " + std::to_string(i) + "\n";
    return text;
}

bool has(const std::string& screen, const std::string& text) {
    return screen.find(text) != std::string::npos;
}

TEST_F(Display, StartsAtThePromptAndQuits) {
    article(1, "first");
    article(2, "second");
    start();
    std::string screen = wait_for(prompt("local.test", 1));
    EXPECT_TRUE(has(screen, "Press \"" + BrightCyan + "?" + Cyan + "\" for help"));
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(join_file(), "local.test 1 \n");
}

TEST_F(Display, HeaderLinesHiddenShownAndColoured) {
    inst.write_article("local.test", 5,
                       "Path: a!b\n"
                       "From: joe@example.org\n"
                       "Newsgroups: local.test\n"
                       "Subject: Hello there\n"
                       "\tand more subject\n"
                       "message-id: <1@x>\n"
                       "path: small letters\n"
                       "Date: today\n"
                       "References: <0@x>\n"
                       "Xref: x local.test:5\n"
                       "X-Newsreader: y\n"
                       "NNTP-Posting-Host: z\n"
                       "\n"
                       "> quoted by the five-character rule\n"
                       "bob> also quoted\n"
                       "<tag> not quoted\n"
                       "plain text\n");
    start();
    wait_for(prompt("local.test", 5));
    std::string screen = press("a");
    EXPECT_TRUE(has(screen, "\x1b[2J\x1b[H" + BrightYellow + "From: joe@example.org\r\n\r" + Cyan +
                                "Newsgroups: local.test\r\n\r" + BrightCyan +
                                "Subject: Hello there\r\n\r" + Cyan + "path: small letters\r\n\r" +
                                Cyan + "Date: today\r\n\r" + White + "\r\n\r"));
    EXPECT_TRUE(has(screen, Green + "> quoted by the five-character rule\r\n\r" + Green +
                                "bob> also quoted\r\n\r" + White + "<tag> not quoted\r\n\r" +
                                White + "plain text\r\n\r"));
    for (const char* hidden : {"and more subject", "message-id", "Path: a!b", "References", "Xref",
                               "X-Newsreader", "NNTP"})
        EXPECT_FALSE(has(screen, hidden)) << hidden;
    EXPECT_TRUE(has(screen, prompt("local.test", 5, 100)));

    // v shows every header line, continuation lines included, and v again hides them.
    screen = press("v");
    for (const char* shown : {"\tand more subject", "message-id: <1@x>", "Path: a!b", "Xref"})
        EXPECT_TRUE(has(screen, shown)) << shown;
    screen = press("v");
    EXPECT_FALSE(has(screen, "Xref"));
    EXPECT_EQ(quit(), 0);
}

TEST_F(Display, LongHeaderLinesAreCutAtCols) {
    settings(24, 40);
    article(1, std::string(45, 's'), numbered_lines(1, 2));
    start();
    wait_for(prompt("local.test", 1));
    std::string screen = press("a");
    // 39 characters, then CR LF; the body lines are not cut.
    EXPECT_TRUE(has(screen, "Subject: " + std::string(30, 's') + "\r\r\n\r" + Cyan + "Date"));
    EXPECT_EQ(quit(), 0);
}

TEST_F(Display, BodyPausesAtRowsWithPercentage) {
    settings(10);
    const std::string body = numbered_lines(1, 14);
    article(1, "long", body);
    article(2, "next", "Next body.\n");
    start();
    wait_for(prompt("local.test", 1));
    // Clear screen counts 1, four header lines, the empty line and four body lines: 10.
    std::string screen = press("a");
    const std::string text = harness::read_file(inst.group_dir("local.test") + "/1");
    auto percent_before = [&](const char* line) {
        return static_cast<int>(static_cast<long>(text.find(line)) * 100 /
                                static_cast<long>(text.size()));
    };
    EXPECT_TRUE(has(screen, "line 4\r\n\r" + prompt("local.test", 1, percent_before("line 5"))));
    EXPECT_FALSE(has(screen, "line 5"));
    // Enter: the prompt line is cleared and eight more lines fill the page.
    screen = press("\r");
    EXPECT_TRUE(has(screen, "\r\x1b[K" + White + "line 5"));
    EXPECT_TRUE(has(screen, "line 12\r\n\r" + prompt("local.test", 1, percent_before("line 13"))));
    EXPECT_FALSE(has(screen, "line 13"));
    // The rest, and the end of the article with 100%.
    screen = press(" ");
    EXPECT_TRUE(has(screen, "line 14\r\n\r" + prompt("local.test", 1, 100)));
    // Enter at the end goes on to the next article.
    screen = press("\r");
    EXPECT_TRUE(has(screen, "Subject: next"));
    EXPECT_TRUE(has(screen, prompt("local.test", 2, 100)));
    EXPECT_EQ(quit(), 0);
}

// Lines longer than one read: a body line goes out whole and counts the screen lines it
// takes; the later pieces of a long hidden header line stay hidden with it, and a header line
// that ends right at the read size does not end the header.
TEST_F(Display, LongLinesShownWholeAndCountedForPaging) {
    settings(10);
    std::string wide;
    for (int i = 0; wide.size() < 600; ++i)
        wide += "piece" + std::to_string(i % 10) + "....";
    std::string references = "References:";
    for (int i = 0; references.size() < 600; ++i)
        references += " <" + std::to_string(i) + "@tail.example>";
    const std::string padding = "X-Pad: " + std::string(247, 'p'); // 254 characters
    const std::string text = "From: joe@example.org\nNewsgroups: local.test\nSubject: wide\n" +
                             references + "\n" + padding + "\nDate: today\n\n" + wide + "\nafter\n";
    inst.write_article("local.test", 1, text);
    start();
    wait_for(prompt("local.test", 1));
    std::string screen = press("a");
    // Clear screen 1, four header lines, the empty line: 6; the 600 characters take 8 lines
    // of 80 columns: 14, so the page is full right after the wide line.
    const int percent = static_cast<int>(static_cast<long>(text.find("after")) * 100 /
                                         static_cast<long>(text.size()));
    EXPECT_TRUE(has(screen, Cyan + "Date: today\r\n\r" + White + "\r\n\r" + White + wide +
                                "\r\n\r" + prompt("local.test", 1, percent)))
        << screen;
    EXPECT_FALSE(has(screen, "tail.example"));
    EXPECT_FALSE(has(screen, "ppp"));
    // With all header lines shown, the long ones are shown whole as well.
    screen = press("v");
    EXPECT_TRUE(has(screen, Cyan + references + "\r\n\r" + Cyan + padding + "\r\n\r" + Cyan +
                                "Date: today"));
    EXPECT_EQ(quit(), 0);
}

TEST_F(Display, ArticleEndingRightAfterAPauseGoesOnWithoutPrompt) {
    settings(10);
    article(1, "exactly one page", numbered_lines(1, 4));
    article(2, "the next one");
    start();
    wait_for(prompt("local.test", 1));
    std::string screen = press("a");
    EXPECT_TRUE(has(screen, "line 4\r\n\r" + prompt("local.test", 1, 100)));
    screen = press("\r");
    EXPECT_TRUE(has(screen, "Subject: the next one"));
    EXPECT_EQ(screen.find(prompt("local.test", 1, 100)), std::string::npos);
    EXPECT_EQ(quit(), 0);
}

TEST_F(Display, DigitAtAPauseStartsTheNumberEntry) {
    settings(10);
    article(1, "long", numbered_lines(1, 30));
    article(2, "two");
    article(20, "twenty");
    start();
    wait_for(prompt("local.test", 1));
    press("a");
    std::string screen = press("20\r");
    EXPECT_TRUE(has(screen, "Subject: twenty"));
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(join_file(), "local.test 20 \n");
}

TEST_F(Display, Rot13ForOneArticle) {
    article(1, "Fcbvyre", "Gur raq.\n");
    article(2, "Plain", "Not encoded.\n");
    start();
    wait_for(prompt("local.test", 1));
    std::string screen = press("*");
    EXPECT_TRUE(has(screen, BrightCyan + "Fhowrpg: Spoiler"));
    EXPECT_TRUE(has(screen, "The end."));
    EXPECT_TRUE(has(screen, "Sebz: Wbr")); // every header line is turned
    screen = press("\r");
    EXPECT_TRUE(has(screen, "Subject: Plain"));
    EXPECT_TRUE(has(screen, "Not encoded."));
    screen = press("a");
    EXPECT_TRUE(has(screen, "Subject: Plain"));
    EXPECT_EQ(quit(), 0);
}

TEST_F(Display, ArticleThatCannotBeOpenedIsSkipped) {
    article(1, "one");
    article(2, "two");
    article(3, "three");
    start();
    wait_for(prompt("local.test", 1));
    std::remove((inst.group_dir("local.test") + "/2").c_str());
    std::string screen = press("\r");
    EXPECT_TRUE(has(screen, "Subject: three"));
    EXPECT_FALSE(has(screen, "Subject: two"));
    EXPECT_EQ(quit(), 0);
    bool logged = false;
    for (const std::string& line : harness::split_lines(inst.read_log()))
        if (has(line, "Unable to open message 2, skipping to next message..."))
            logged = line.rfind("00 ", 0) == 0;
    EXPECT_TRUE(logged) << inst.read_log();
}

TEST_F(Display, PromptAfterHeaderWhenAsked) {
    settings(24, 80, "local.test", 1);
    article(1, "one", "The body.\n");
    article(2, "two");
    start();
    wait_for(prompt("local.test", 1));
    std::string screen = press("a");
    EXPECT_TRUE(has(screen, "Subject: one"));
    EXPECT_TRUE(has(screen, prompt("local.test", 1, 0)));
    EXPECT_FALSE(has(screen, "The body."));
    screen = press(" ");
    EXPECT_TRUE(has(screen, "The body."));
    // Any other key after the header is carried out as a command.
    press("a");
    screen = press("n");
    EXPECT_TRUE(has(screen, "Subject: two"));
    EXPECT_EQ(quit(), 0);
}

} // namespace
} // namespace reader_e2e
