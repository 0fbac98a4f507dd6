// Subject and From listings, the search pattern and searches, as a remote caller sees them.
#include "e2e/reader_session.h"

namespace reader_e2e {
namespace {

class Listing : public Session {
  protected:
    // "      7 text" as a listing line reaches the caller.
    static std::string row(long number, const std::string& text) {
        char num[16];
        std::snprintf(num, sizeof num, "%7ld ", number);
        return Cyan + num + text + KeyColour + "\r\n";
    }
    void articles(int count) {
        for (int i = 1; i <= count; ++i)
            article(i, "subject " + std::to_string(i));
    }
    void remove_articles(int count) {
        for (int i = 1; i <= count; ++i)
            std::remove((inst.group_dir("local.test") + "/" + std::to_string(i)).c_str());
    }
};

// The pattern entry line has no prompt: it ends with the cursor moved to its field.
const std::string PatternLine = "\r\x1b[9C";

bool has(const std::string& screen, const std::string& text) {
    return screen.find(text) != std::string::npos;
}

TEST_F(Listing, PagesFromTheCurrentPosition) {
    settings(5);
    articles(9);
    start("local.test 3 \n");
    wait_for(prompt("local.test", 3, 25));
    // The count starts at 1: four lines fill a page of five rows.
    std::string screen = press("l");
    EXPECT_TRUE(has(screen, row(3, "subject 3") + row(4, "subject 4") + row(5, "subject 5") +
                                row(6, "subject 6") + prompt("local.test", 3, 62)));
    EXPECT_FALSE(has(screen, "subject 2"));
    EXPECT_FALSE(has(screen, "subject 7"));
    screen = press("\r");
    EXPECT_TRUE(has(screen, "\r\x1b[K" + row(7, "subject 7")));
    EXPECT_TRUE(has(screen, row(9, "subject 9") + prompt("local.test", 3, 100)));
    // l at the end lists again from the current position; n at a pause ends the listing and
    // is carried out: the next article.
    screen = press("l");
    EXPECT_TRUE(has(screen, row(3, "subject 3")));
    screen = press("n");
    EXPECT_TRUE(has(screen, "Subject: subject 4"));
    EXPECT_EQ(quit(), 0);
}

TEST_F(Listing, SpaceAndLGoOnAtAPause) {
    settings(3);
    articles(6);
    start();
    wait_for(prompt("local.test", 1));
    press("l");
    std::string screen = press(" ");
    EXPECT_TRUE(has(screen, row(3, "subject 3") + row(4, "subject 4")));
    screen = press("l");
    EXPECT_TRUE(has(screen, row(5, "subject 5") + row(6, "subject 6")));
    EXPECT_EQ(quit(), 0);
}

TEST_F(Listing, FromAndSubjectLinesAndTheCut) {
    const std::string long_subject(80, 'x');
    article(1, long_subject, "b\n", "local.test", "joe@example.org (Joe Bloggs)");
    article(2, "two", "b\n", "local.test", "Joe Bloggs <joe@example.org>");
    article(3, "three", "b\n", "local.test", "joe@example.org");
    inst.write_article("local.test", 4, "Subject: no author\n\nbody\n");
    start();
    wait_for(prompt("local.test", 1));
    std::string screen = press("l");
    EXPECT_TRUE(has(screen, row(1, std::string(61, 'x'))));
    EXPECT_TRUE(has(screen, row(4, "no author")));
    screen = press("f");
    EXPECT_TRUE(has(screen, "\r\n" + Cyan + "Header listing set to \"From\" "));
    screen = press("l");
    EXPECT_TRUE(has(screen, row(1, "joe@example.org (Joe Bloggs)") +
                                row(2, "Joe Bloggs <joe@example.org>") + row(3, "joe@example.org") +
                                row(4, "")));
    screen = press("s");
    EXPECT_TRUE(has(screen, "Header listing set to \"Subject\" "));
    screen = press("l");
    EXPECT_TRUE(has(screen, row(2, "two")));
    EXPECT_EQ(quit(), 0);
}

TEST_F(Listing, SecondListingOpensNoArticle) {
    articles(5);
    start();
    wait_for(prompt("local.test", 1));
    press("l");
    remove_articles(5);
    std::string screen = press("l");
    for (int i = 1; i <= 5; ++i)
        EXPECT_TRUE(has(screen, row(i, "subject " + std::to_string(i)))) << i;
    EXPECT_EQ(quit(), 0);
}

TEST_F(Listing, PatternFromTheCurrentSubject) {
    article(1, "Re: Problems with the new serial driver");
    article(2, "Problems with the new serial driver again");
    article(3, "something else");
    start();
    wait_for(prompt("local.test", 1));
    press("a"); // the display keeps the Subject line for the default
    const std::string offered = "\r\n" + BrightYellow + "Pattern:" + KeyColour +
                                " Subject: *Problems with the ne*\r\x1b[9C";
    // Enter takes the default.
    std::string screen = press("#", PatternLine);
    EXPECT_TRUE(has(screen, offered)) << testing::PrintToString(screen);
    screen = press("\r");
    EXPECT_TRUE(has(screen, "Mark at message 1, positioned at 1"));
    EXPECT_TRUE(has(screen, "Pattern set to \"Subject: *Problems with the ne*\""));
    // The listing shows matching articles only.
    screen = press("l");
    EXPECT_TRUE(has(screen, row(1, "Re: Problems with the new serial driver") +
                                row(2, "Problems with the new serial driver again") +
                                prompt("local.test", 1, 100)));
    // # clears the pattern; another key starts editing the default.
    press("#", PatternLine);
    screen = press("#");
    EXPECT_TRUE(has(screen, "Pattern set to \"\""));
    press("#", PatternLine);
    screen = press(std::string(31, '\x7f') + "Subject: *else*\r");
    EXPECT_TRUE(has(screen, "Pattern set to \"Subject: *else*\""));
    screen = press("\r");
    EXPECT_TRUE(has(screen, "Subject: something else"));
    EXPECT_EQ(quit(), 0);
}

TEST_F(Listing, SearchesBothWaysAndContinuousMode) {
    article(1, "apple one");
    article(2, "pear");
    article(3, "apple two");
    article(4, "pear again");
    article(5, "apple three");
    article(6, "pear at the end");
    start();
    wait_for(prompt("local.test", 1));
    press("#", PatternLine);
    press(std::string(31, '\x7f') + "Subject: apple*\r");
    std::string screen = press("\r");
    EXPECT_TRUE(has(screen, "Subject: apple two"));
    screen = press("\r");
    EXPECT_TRUE(has(screen, "Subject: apple three"));
    screen = press("b");
    EXPECT_TRUE(has(screen, "Subject: apple two"));
    screen = press("b");
    EXPECT_TRUE(has(screen, "Subject: apple one"));
    screen = press("b");
    EXPECT_TRUE(has(screen, "\r\n" + BrightRed + "No prior matching messages" + Cyan));
    // Continuous mode: one article after the other without prompts, until no more match.
    screen = press("=");
    EXPECT_TRUE(has(screen, "Subject: apple one"));
    EXPECT_TRUE(has(screen, "\r\n---- ---- ---- ---- ---- ----\r\n"));
    EXPECT_TRUE(has(screen, "Subject: apple two"));
    EXPECT_TRUE(has(screen, "Subject: apple three"));
    EXPECT_FALSE(has(screen, "Subject: pear"));
    EXPECT_TRUE(has(screen, BrightRed + "No more matching messages" + Cyan));
    EXPECT_EQ(screen.find("%>"), screen.rfind("%>")); // one prompt, at the end
    // The mode has ended: the next article waits for a key again.
    screen = press("b");
    EXPECT_TRUE(has(screen, "Subject: apple two"));
    EXPECT_TRUE(has(screen, prompt("local.test", 3, 100)));
    EXPECT_EQ(quit(), 0);
}

TEST_F(Listing, FromSearchCachesTheSubjectsItMeets) {
    for (int i = 1; i <= 4; ++i) {
        std::string from = i == 1 ? "smith@example.org" : "jones@example.org";
        inst.write_article("local.test", i,
                           "Subject: topic " + std::to_string(i) + "\nFrom: " + from +
                               "\n\nbody\n");
    }
    start("local.test 4 \n");
    wait_for(prompt("local.test", 4, 100));
    press("#", PatternLine);
    press(std::string(31, '\x7f') + "From: *SMITH*\r");
    std::string screen = press("b");
    EXPECT_TRUE(has(screen, "topic 1"));
    // Every article read on the way keeps its Subject line: the files are no longer needed.
    remove_articles(4);
    press("#", PatternLine);
    press("#");
    screen = press("l");
    EXPECT_TRUE(
        has(screen, row(1, "topic 1") + row(2, "topic 2") + row(3, "topic 3") + row(4, "topic 4")));
    EXPECT_EQ(quit(), 0);
}

} // namespace
} // namespace reader_e2e
