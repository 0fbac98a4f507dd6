// The reader's commands, the number entry, groups, the prompt, help and the time limit, as a
// remote caller types them.
#include "e2e/reader_session.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace reader_e2e {
namespace {

class Loop : public Session {
  protected:
    void articles(const std::vector<long>& numbers, const std::string& group = "local.test") {
        for (long n : numbers)
            article(n, "article " + std::to_string(n), "Body of " + std::to_string(n) + ".\n",
                    group);
    }
};

bool has(const std::string& screen, const std::string& text) {
    return screen.find(text) != std::string::npos;
}

std::string unknown(char key) {
    return "\r\n" + BrightRed + "Unknown command " + BrightCyan + std::string(1, key) + Cyan;
}

TEST_F(Loop, MovingThroughTheGroup) {
    articles({1, 2, 3, 4});
    start();
    wait_for(prompt("local.test", 1));
    // The first pass shows the prompt; Enter, space, line feed and n go on.
    EXPECT_TRUE(has(press("\r"), "Subject: article 2"));
    EXPECT_TRUE(has(press(" "), "Subject: article 3"));
    EXPECT_TRUE(has(press("b"), "Subject: article 2"));
    EXPECT_TRUE(has(press("B"), "Subject: article 1"));
    // b at the first article: the prompt, nothing shown.
    std::string screen = press("b");
    EXPECT_FALSE(has(screen, "Subject:"));
    EXPECT_TRUE(has(screen, prompt("local.test", 1, 0)));
    EXPECT_TRUE(has(press("\n"), "Subject: article 2"));
    EXPECT_TRUE(has(press("n"), "Subject: article 3"));
    EXPECT_TRUE(has(press("a"), "Subject: article 3"));
    EXPECT_TRUE(has(press("A"), "Subject: article 3"));
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(join_file(), "local.test 3 \n");
}

TEST_F(Loop, CapitalLettersOfEitherCaseCommands) {
    articles({1, 2, 3});
    articles({7}, "other.group");
    start("local.test 2 \nother.group 0 \n");
    wait_for(prompt("local.test", 2, 50));
    EXPECT_TRUE(has(press("V"), "Message-ID:"));
    EXPECT_FALSE(has(press("V"), "Message-ID:"));
    EXPECT_TRUE(has(press("F"), "Header listing set to \"From\""));
    EXPECT_TRUE(has(press("S"), "Header listing set to \"Subject\""));
    EXPECT_TRUE(has(press("X"), prompt("other.group", 7, 0)));
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(join_file(), "local.test 3 \nother.group 7 \n");
}

TEST_F(Loop, KeysThatAreNoCommands) {
    articles({1, 2});
    start();
    wait_for(prompt("local.test", 1));
    for (char key : {'0', 'N', 'z', '!'}) {
        std::string screen = press(std::string(1, key));
        EXPECT_TRUE(has(screen, unknown(key))) << key;
        EXPECT_FALSE(has(screen, "Subject:")) << key;
    }
    EXPECT_EQ(quit(), 0);
    EXPECT_TRUE(has(inst.read_log(), "Invalid key \"N\" pressed (0x4e)"));
}

// A cursor or function key at the prompt is one unknown key: its "[", "O", letter or "~" is
// never carried out as a command of its own ("[" would change the group, "A" show again).
TEST_F(Loop, VtKeyAtThePromptIsOneKey) {
    articles({1, 2});
    articles({7}, "other.group");
    start("local.test 1 \nother.group 0 \n");
    wait_for(prompt("local.test", 1));
    for (const char* keys : {"\x1b[A", "\x1bOB", "\x1b[5~", "\x1b[3~", "\x1b[1;5D"}) {
        std::string screen = press(keys);
        EXPECT_TRUE(has(screen, "Unknown command " + BrightCyan + " " + Cyan)) << keys + 1;
        EXPECT_EQ(screen.find("Unknown command"), screen.rfind("Unknown command")) << keys + 1;
        EXPECT_FALSE(has(screen, "Subject:")) << keys + 1;
        EXPECT_TRUE(has(screen, prompt("local.test", 1))) << keys + 1;
    }
    EXPECT_EQ(quit(), 0);
}

TEST_F(Loop, NumberEntry) {
    articles({100, 120, 151, 160});
    start();
    wait_for(prompt("local.test", 100));
    // 150 is missing: the next higher article.
    std::string screen = press("150\r");
    EXPECT_TRUE(has(screen, "\x08 \x08"
                            "150"));
    EXPECT_TRUE(has(screen, "Subject: article 151"));
    // Above the last article: the last one.
    EXPECT_TRUE(has(press("999\r"), "Subject: article 160"));
    // All digits erased: 0, the first article.
    EXPECT_TRUE(has(press("12\x08\x08\r"), "Subject: article 100"));
    EXPECT_TRUE(has(press("120\r"), "Subject: article 120"));
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(join_file(), "local.test 120 \n");
}

TEST_F(Loop, MarkAndExchange) {
    articles({1, 2, 3, 4});
    start("local.test 2 \n");
    wait_for(prompt("local.test", 2, 33));
    // @ twice comes back to the start.
    std::string screen = press("@");
    EXPECT_TRUE(has(screen, "Mark at message 2, positioned at 1"));
    screen = press("@");
    EXPECT_TRUE(has(screen, "Mark at message 1, positioned at 2"));
    // # sets the mark; moving on and @ return to the article where the pattern was set.
    press("a");
    press("#", "\r\x1b[9C");
    press("#");
    press("\r");
    press("\r");
    screen = press("@");
    EXPECT_TRUE(has(screen, "Mark at message 4, positioned at 2"));
    EXPECT_TRUE(has(press("a"), "Subject: article 2"));
    EXPECT_EQ(quit(), 0);
}

TEST_F(Loop, GroupChangesAndTheJoinFile) {
    articles({1, 2, 3});
    articles({5, 6}, "other.group");
    articles({9}, "third.group");
    start("local.test 2 \nother.group 6 \nthird.group 0 \n");
    wait_for(prompt("local.test", 2, 50));
    // Enter at the last article records it and moves to the next joined group.
    press("\r");
    std::string screen = press("\r");
    EXPECT_TRUE(has(screen, BrightRed + "Changed to newsgroup other.group"));
    EXPECT_TRUE(has(screen, prompt("other.group", 6, 100)));
    // x marks the group read and moves on; + ] - [ step both ways, wrapping around.
    screen = press("x");
    EXPECT_TRUE(has(screen, prompt("third.group", 9, 0)));
    EXPECT_TRUE(has(press("+"), prompt("local.test", 3, 100)));
    EXPECT_TRUE(has(press("]"), prompt("other.group", 6, 100)));
    EXPECT_TRUE(has(press("-"), prompt("local.test", 3, 100)));
    EXPECT_TRUE(has(press("["), prompt("third.group", 9, 0)));
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(join_file(), "local.test 3 \nother.group 6 \nthird.group 9 \n");
}

TEST_F(Loop, EmptyGroup) {
    articles({4, 5});
    inst.write_article("empty.group", 1, "x");
    std::remove((inst.group_dir("empty.group") + "/1").c_str());
    settings(24, 80, "empty.group");
    start("empty.group 0 \nlocal.test 4 \n");
    std::string screen = wait_for(prompt("empty.group", 0));
    EXPECT_TRUE(has(screen, "No messages in this area."));
    // A search pattern: every command that stays here searches both ways.
    press("#", "\r\x1b[9C");
    screen = press("Subject: x*\r");
    EXPECT_TRUE(has(screen, "No more matching messages"));
    EXPECT_TRUE(has(screen, "No prior matching messages"));
    screen = press("z");
    EXPECT_TRUE(has(screen, "No more matching messages"));
    press("#", "\r\x1b[9C");
    screen = press("#");
    EXPECT_FALSE(has(screen, "matching messages"));
    // Enter moves on to the next joined group; the empty one keeps 0.
    screen = press("\r");
    EXPECT_TRUE(has(screen, prompt("local.test", 4, 0)));
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(join_file(), "empty.group 0 \nlocal.test 4 \n");
}

TEST_F(Loop, QuitSaysSoAndEndsWithZero) {
    articles({1});
    start();
    wait_for(prompt("local.test", 1));
    caller->send("Q");
    EXPECT_TRUE(caller->read_until("\r\n" + Cyan + "Exiting...\r\n", 10, mark));
    EXPECT_EQ(caller->finish().status, 0);
}

TEST_F(Loop, HelpScreensFromThePrompt) {
    harness::write_file(inst.help_dir + "/VEK.BBS", "First help screen.\r\n");
    harness::write_file(inst.help_dir + "/VEKX.BBS", "More help.\r\n");
    articles({1});
    start();
    wait_for(prompt("local.test", 1));
    std::string screen = press("?");
    EXPECT_TRUE(has(screen, "First help screen.\r\n" + prompt("local.test", 1)));
    screen = press("?");
    EXPECT_TRUE(has(screen, "More help."));
    screen = press("?");
    EXPECT_TRUE(has(screen, "More help."));
    EXPECT_TRUE(has(press("a"), "Subject: article 1"));
    std::remove((inst.help_dir + "/VEK.BBS").c_str());
    screen = press("?");
    EXPECT_TRUE(has(screen, BrightRed + "Help file missing" + Cyan));
    EXPECT_EQ(quit(), 0);
}

TEST_F(Loop, TimeLimitWarnsTwiceThenEndsAtTheThirdPrompt) {
    articles({1, 2, 3});
    start("local.test 0 \n", {"-t0"});
    std::string screen = wait_for(prompt("local.test", 1));
    const std::time_t first_prompt = std::time(nullptr);
    EXPECT_TRUE(has(screen, White + "FIVE MINUTES LEFT\r\n"));
    screen = press("z");
    EXPECT_TRUE(has(screen, BrightRed + "\x1b[5mTWO MINUTES LEFT" + Cyan + "\r\n"));
    // The limit ended when the run started; the next prompt built a second later ends it.
    while (std::time(nullptr) <= first_prompt)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    caller->send("z");
    harness::RunResult result = caller->finish();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(caller->received().find("%>" + KeyColour, mark), std::string::npos);
    EXPECT_TRUE(has(inst.read_log(), "Five minute warning given"));
    EXPECT_TRUE(has(inst.read_log(), "Two minute warning given"));
    EXPECT_TRUE(has(inst.read_log(), "Time limit"));
}

TEST_F(Loop, LimitAlreadyOverStillWarnsTwiceFirst) {
    // A limit that ended a minute ago: still two warnings before the end.
    articles({1, 2, 3});
    start("local.test 0 \n", {"-t-1"});
    EXPECT_TRUE(has(wait_for(prompt("local.test", 1)), "FIVE MINUTES LEFT"));
    EXPECT_TRUE(has(press("z"), "TWO MINUTES LEFT"));
    caller->send("z");
    harness::RunResult result = caller->finish();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(caller->received().find("%>" + KeyColour, mark), std::string::npos);
    EXPECT_TRUE(has(inst.read_log(), "Time limit"));
    EXPECT_TRUE(has(inst.read_log(), "Exiting with errorlevel 1"));
}

} // namespace
} // namespace reader_e2e
