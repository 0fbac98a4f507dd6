// Child programs: through the command processor, and started directly from PATH.
#include "common/log.h"
#include "line/system.h"

#include "unit/unit_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// A folder on PATH holding "argdump": it writes each argument it gets on a line of its own,
// in brackets, to the file named by ARGDUMP_OUT, and exits with ARGDUMP_STATUS.
class ChildPrograms : public ::testing::Test {
  protected:
    // PATH is saved before it is changed. The scratch folder goes in front of the old value, so
    // argdump is found there first while true and false still come from the system's folders.
    void SetUp() override {
        dir = scratch_.path();
        script = dir + "/argdump";
        // The temporary stream closes at the end of the statement, so the script is complete and
        // no longer open for writing when it is made executable and run. It prints $0 ahead of the
        // arguments, so the first line of the file is the name it was started under.
        std::ofstream(script) << "#!/bin/sh\n"
                                 "for a in \"$0\" \"$@\"; do printf '[%s]\\n' \"$a\"; done "
                                 "> \"$ARGDUMP_OUT\"\n"
                                 "exit ${ARGDUMP_STATUS:-0}\n";
        ::chmod(script.c_str(), 0755);
        ::setenv("ARGDUMP_OUT", (dir + "/args").c_str(), 1);
        old_path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
        ::setenv("PATH", (dir + ":" + old_path).c_str(), 1);
        set_log_level(10);
    }
    void TearDown() override {
        ::setenv("PATH", old_path.c_str(), 1);
        ::unsetenv("ARGDUMP_STATUS");
        ::unsetenv("COMSPEC");
        set_log_level(10);
    }
    // The whole file in one string, or an empty string if argdump has not written it.
    std::string args() {
        std::ifstream in(dir + "/args");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    unit::ScratchDir scratch_{"vek-system"};
    std::string dir, script, old_path;
};

} // namespace

TEST_F(ChildPrograms, ShellWithoutComspecRunsNothingAndLogsNothing) {
    ::unsetenv("COMSPEC");
    // Level 100 is well above the 30 that the spawn lines need, so an empty capture means nothing
    // was logged, not that it was filtered out.
    set_log_level(100);
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_shell("argdump x"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(fs::exists(dir + "/args"));
}

TEST_F(ChildPrograms, ShellGetsTheWholeCommandAsOneWordAfterDashC) {
    // The processor itself is argdump, so its words can be seen.
    ::setenv("COMSPEC", script.c_str(), 1);
    ::setenv("ARGDUMP_STATUS", "5", 1);
    set_log_level(30);
    testing::internal::CaptureStderr();
    // Double spaces, quotes and the semicolon would be lost or split by any parsing on the way.
    // They arrive as the single word after -c, and the 5 comes back from ARGDUMP_STATUS through
    // the script's exit.
    EXPECT_EQ(run_shell("veked  1 \"my file\"; echo"), 5);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(args(), "[" + script + "]\n[-c]\n[veked  1 \"my file\"; echo]\n");
    EXPECT_NE(err.find("30 "), std::string::npos);
    EXPECT_NE(
        err.find("Spawning \"veked  1 \"my file\"; echo\" with shell of \"" + script + "\"\n"),
        std::string::npos)
        << err;
    EXPECT_NE(err.find("system, "), std::string::npos) << err;
    EXPECT_NE(err.find(": result of spawnl was 5\n"), std::string::npos) << err;

    // Below level 30 the two lines are not written.
    set_log_level(29);
    testing::internal::CaptureStderr();
    run_shell("x");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(ChildPrograms, ShellRunsRealCommandsAndReportsTheirStatus) {
    ::setenv("COMSPEC", "/bin/sh", 1);
    EXPECT_EQ(run_shell("exit 3"), 3);
    // The real shell takes off the double quotes but keeps both spaces between a and b. test -s
    // succeeds only on a file that is not empty, so 0 also shows that the output was written.
    EXPECT_EQ(run_shell("printf '%s' \"a  b\" > " + dir + "/out && test -s " + dir + "/out"), 0);
    std::ifstream in(dir + "/out");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "a  b");
    ::setenv("COMSPEC", (dir + "/no-such-shell").c_str(), 1);
    EXPECT_EQ(run_shell("exit 0"), -1);
}

TEST_F(ChildPrograms, ProgramIsFoundOnPathWithItsWordsSplitAtWhiteSpace) {
    struct Case {
        const char* command;
        const char* words;
    } cases[] = {
        {"argdump -otf /tmp/file", "[-otf]\n[/tmp/file]\n"},
        {"  argdump\t-f/news/1   -usysop\n-p0 ", "[-f/news/1]\n[-usysop]\n[-p0]\n"},
        {"argdump \"a b\" c\"d e\"", "[a b]\n[cd e]\n"},
        {"argdump", ""},
    };
    for (const auto& c : cases) {
        fs::remove(dir + "/args");
        EXPECT_EQ(run_program(c.command), 0) << c.command;
        // The program runs under its own name, found on PATH.
        std::string all = args();
        // An unwritten file would also give an empty word list and pass the last case, so the name
        // line must be there first.
        ASSERT_TRUE(all.starts_with("[")) << c.command;
        EXPECT_EQ(all.substr(all.find('\n') + 1), c.words) << c.command;
    }
}

TEST_F(ChildPrograms, ProgramStatusAndFailures) {
    ::setenv("ARGDUMP_STATUS", "42", 1);
    EXPECT_EQ(run_program("argdump x"), 42);
    EXPECT_EQ(run_program("true"), 0);
    EXPECT_EQ(run_program("false"), 1);
    EXPECT_EQ(run_program("no-such-program-here -x"), -1);
    EXPECT_EQ(run_program(dir + "/no-such-program"), -1);
    EXPECT_EQ(run_program(""), -1);
    EXPECT_EQ(run_program("   "), -1);
    // No shell between: shell words are plain arguments.
    ::unsetenv("ARGDUMP_STATUS");
    // The status is 0 and not 3 because exit and 3 are only words handed to argdump, and $HOME
    // stays unexpanded.
    EXPECT_EQ(run_program("argdump $HOME ; exit 3"), 0);
    std::string all = args();
    EXPECT_EQ(all.substr(all.find('\n') + 1), "[$HOME]\n[;]\n[exit]\n[3]\n");
}
