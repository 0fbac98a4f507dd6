// The prompt template and the time limit.
#include "common/user.h"
#include "posix/os.h"
#include "reader/msglist.h"
#include "reader/options.h"
#include "reader/prompt.h"
#include "unit/reader_terminal.h"

#include <gtest/gtest.h>

namespace {

// Checks the text that expand_prompt() makes from a template, the visible length it leaves in
// PromptLength, and the time warnings it writes to the screen. The fixture sets the caller and
// group that the codes draw on, and expand() stores a template, runs it under a captured console
// and hands back both outputs. WarningsGiven carries over from one expansion to the next, so the
// warning tests depend on the order of their calls. Lists made here have two zero entries behind
// the last number that `count` leaves out.
MessageList make_list(std::vector<uint32_t> numbers) {
    MessageList list;
    list.count = static_cast<int32_t>(numbers.size());
    list.number = numbers;
    list.number.push_back(0);
    list.number.push_back(0);
    list.subject.resize(list.number.size());
    return list;
}

class PromptTest : public ::testing::Test {
  protected:
    // unit::reset_records() doesn't touch the time limit, the warning count or the clock offset,
    // so they are set here, or an earlier test's limit could bring warnings into this one.
    void SetUp() override {
        unit::reset_records();
        User.NewsGroup = "comp.os.os2";
        User.CurrentDir = "/news/comp/os/os2";
        User.CurrentMessage = 120;
        vek::TimeLimitEnd = 0;
        WarningsGiven = 0;
        os::set_clock_offset(0);
    }
    // Tests outside this fixture may run later in the same process and must not meet a limit left
    // over from here.
    void TearDown() override { vek::TimeLimitEnd = 0; }

    // Expands the template, returning the text and what reached the screen.
    std::string expand(const std::string& tmpl, const MessageList& list, int percent = 0,
                       std::string* screen = nullptr) {
        User.Prompt = tmpl;
        Terminal terminal;
        std::string text = expand_prompt(percent, &list);
        std::string shown = terminal.screen();
        if (screen)
            *screen = shown;
        return text;
    }

    // Puts the end of the time limit `left` seconds from now.
    void seconds_left(long left) { vek::TimeLimitEnd = os::now() + left; }
};

// `length` counts visible characters, not bytes: a 7-byte colour sequence before "comp.os.os2"
// leaves it at 11.
struct Expansion {
    const char* tmpl;
    std::string text;
    int length;
};

// With messages 100 to 150 and 120 current, %h is the highest, %l the lowest and %r the difference
// 150 - 120 = 30. Unknown codes and a lone "%" at the end vanish, and %t without a limit gives 99.
TEST_F(PromptTest, CodesExpandAndEscapesDoNotCount) {
    const Expansion cases[] = {
        {"%g:%n", "comp.os.os2:120", 15},
        {"%e[1;33m%g", "\x1b[1;33mcomp.os.os2", 11},
        {"%e[1;33m%g%e[0m>", "\x1b[1;33mcomp.os.os2\x1b[0m>", 12},
        {"%h %l %r %p%%", "150 100 30 42%", 14},
        {"[%d]", "[/news/comp/os/os2]", 19},
        {"a%xb%Qc", "abc", 3},
        {"%t min", "99 min", 6},
        {"end%", "end", 3},
        {"", "", 0},
    };
    MessageList list = make_list({100, 120, 150});
    for (const auto& c : cases) {
        std::string screen;
        EXPECT_EQ(expand(c.tmpl, list, 42, &screen), c.text) << c.tmpl;
        EXPECT_EQ(PromptLength, c.length) << c.tmpl;
        EXPECT_EQ(screen, "") << c.tmpl; // no limit: never a warning
    }
}

// Highest and lowest are both 0 in an empty list, so %r becomes 0 - 120.
TEST_F(PromptTest, EmptyListAndNoTemplate) {
    MessageList empty = make_list({});
    EXPECT_EQ(expand("%h/%l/%r", empty), "0/0/-120");
    // The expansion before left a length of its own, so the 0 below shows that PromptLength is
    // written even without a template.
    User.Prompt.reset();
    Terminal terminal;
    std::string text = expand_prompt(0, &empty);
    terminal.screen();
    EXPECT_EQ(text, "");
    EXPECT_EQ(PromptLength, 0);
}

// The cut is at 127 bytes with escape bytes included, while PromptLength leaves them out: 120 + 4
// + 3 bytes make 127, of which 123 are visible.
TEST_F(PromptTest, LongPromptIsCutOutsideEscapeSequences) {
    MessageList list = make_list({1});
    EXPECT_EQ(expand(std::string(130, 'a'), list), std::string(127, 'a'));
    EXPECT_EQ(PromptLength, 127);

    // A sequence that the cut would split is left out whole.
    EXPECT_EQ(expand(std::string(125, 'a') + "%e[1;33mX", list), std::string(125, 'a'));
    // The 7-byte sequence would run from 125 to 132. The X behind it is dropped as well, though
    // two bytes were still free.
    EXPECT_EQ(PromptLength, 125);

    // A closed sequence before the cut stays, and does not count.
    EXPECT_EQ(expand(std::string(120, 'a') + "%e[1m" + std::string(10, 'b'), list),
              std::string(120, 'a') + "\x1b[1m" + "bbb");
    EXPECT_EQ(PromptLength, 123);
}

// Minutes are cut toward zero, so 30 seconds past the end is still 0 and 90 seconds past is -1.
TEST_F(PromptTest, MinutesLeft) {
    MessageList list = make_list({1});
    const std::pair<long, std::string> cases[] = {
        {150, "2"}, {-30, "0"}, {-90, "-1"}, {3600, "60"}};
    for (const auto& [left, minutes] : cases) {
        // Set again for each row, because an expired row gives the second warning and the next
        // expired one would then end the process.
        WarningsGiven = 1; // past the first warning, so the end is never due here
        seconds_left(left);
        EXPECT_EQ(expand("%t", list), minutes) << left;
    }
}

// The rows build on each other: 299 gives the first warning, 250 stays silent because that one has
// been given, and 100 gives the second.
TEST_F(PromptTest, WarningsAndTheEndOneStepPerPrompt) {
    MessageList list = make_list({1});
    const std::pair<long, const char*> steps[] = {
        {301, ""},
        {299, "\x1b[0;40;37mFIVE MINUTES LEFT\r\n"},
        {250, ""},
        {100, "\x1b[1;40;31m\x1b[5mTWO MINUTES LEFT\x1b[0;40;36m\r\n"},
    };
    for (const auto& [left, warning] : steps) {
        seconds_left(left);
        std::string screen;
        expand("%t", list, 0, &screen);
        EXPECT_EQ(screen, warning) << left;
    }
    EXPECT_EQ(WarningsGiven, 2);
    seconds_left(-1);
    EXPECT_EXIT(expand("%t", list), ::testing::ExitedWithCode(1), "");
}

// The time is up from the start, yet each expansion takes just one step: first warning, second
// warning, exit. The empty template shows that the check doesn't depend on %t.
TEST_F(PromptTest, LateFirstPromptStillNeedsThreePromptsToEnd) {
    MessageList list = make_list({1});
    seconds_left(-100);
    std::string screen;
    expand("", list, 0, &screen);
    EXPECT_NE(screen.find("FIVE MINUTES LEFT"), std::string::npos);
    expand("", list, 0, &screen);
    EXPECT_NE(screen.find("TWO MINUTES LEFT"), std::string::npos);
    EXPECT_EXIT(expand("", list), ::testing::ExitedWithCode(1), "");
}

} // namespace
