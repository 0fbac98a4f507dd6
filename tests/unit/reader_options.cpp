// vek's option words and the settings they make.
#include "posix/os.h"
#include "reader/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks how words beginning with "-" or "/" become the global option values, and which words end
// the process. parse() clears those globals before each run, because they outlive a call and one
// row's values would show up in the next. It then builds a main-style argument array: a program
// name in front and a null pointer behind the last word, which the count leaves out. The pointers
// lead into its own copy of the words, which lives until the call is over.
void parse(std::vector<std::string> words) {
    vek::PortHandle = 0;
    vek::TimeLimitEnd = 0;
    vek::LogLevelOverride = 0;
    vek::UserIdOption.reset();
    words.insert(words.begin(), "vek");
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    vek::parse_options(static_cast<int>(words.size()), argv.data());
}

} // namespace

// Numbers are read up to the first character that doesn't fit, so "-p7x" gives 7 and "-pabc" gives
// 0. When a letter is repeated the last word wins.
TEST(VekOptions, ValuesFollowTheirLetter) {
    struct Case {
        std::vector<std::string> words;
        int port;
        int level;
        const char* user; // nullptr: none
    } cases[] = {
        {{}, 0, 0, nullptr},
        {{"-p12"}, 12, 0, nullptr},
        {{"-p"}, 0, 0, nullptr},
        {{"-pabc"}, 0, 0, nullptr},
        {{"-p7x"}, 7, 0, nullptr},
        {{"/p 5"}, 5, 0, nullptr}, // leading blanks before a number are allowed
        {{"-usysop"}, 0, 0, "sysop"},
        {{"/uJane"}, 0, 0, "Jane"},
        {{"-uone", "-utwo"}, 0, 0, "two"},
        {{"-x7"}, 0, 7, nullptr},
        {{"-x3", "-x-2"}, 0, -2, nullptr},
        {{"-d", "-p9", "-p4"}, 4, 0, nullptr},
        {{"-p4", "-d"}, 4, 0, nullptr},
        {{"-", "/", "-p2"}, 2, 0, nullptr},
    };
    for (const auto& c : cases) {
        parse(c.words);
        std::string shown = c.words.empty() ? "(none)" : c.words.front();
        EXPECT_EQ(vek::PortHandle, c.port) << shown;
        EXPECT_EQ(vek::LogLevelOverride, c.level) << shown;
        EXPECT_EQ(vek::UserIdOption.value_or("<none>"), c.user ? c.user : "<none>") << shown;
        EXPECT_EQ(vek::TimeLimitEnd, 0) << shown;
    }
}

// The clock may tick during the call, so the limit is held between two readings: 30 minutes after
// `before` and 30 minutes after a reading taken afterwards.
TEST(VekOptions, TimeLimitIsTakenFromTheClockWhileReading) {
    os::set_clock_offset(0);
    std::time_t before = os::now();
    parse({"-t30"});
    EXPECT_GE(vek::TimeLimitEnd, before + 30 * 60);
    EXPECT_LE(vek::TimeLimitEnd, os::now() + 30 * 60);

    // Zero minutes means an end at the present time, not the 0 that stands for no limit.
    parse({"-t0"});
    EXPECT_GE(vek::TimeLimitEnd, before);
    EXPECT_LE(vek::TimeLimitEnd, os::now());

    // The clock seam moves the limit with it.
    os::set_clock_offset(3600);
    // `before` was read with no offset, so the shifted hour is added to the one minute.
    parse({"-t1"});
    EXPECT_GE(vek::TimeLimitEnd, before + 3600 + 60);
    os::set_clock_offset(0);
}

TEST(VekOptions, BadWordsEndThroughUsage) {
    // The valid "-p1" in front shows that an earlier good word doesn't save a bad one.
    for (const char* word : {"-P1", "-U1", "sysop", "-?", ""})
        EXPECT_EXIT(parse({"-p1", word}), testing::ExitedWithCode(1), "") << word;
    // "-V" exits with 0 before the word behind it can be refused.
    EXPECT_EXIT(parse({"-p1", "-V", "bad"}), testing::ExitedWithCode(0), "");
}
