// The log: line format, level filter, flush rule, file name and standard error.
#include "common/log.h"

#include "unit/unit_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

namespace fs = std::filesystem;

namespace {

// The log functions take no handle, so the open log, its level and TASK belong to the whole
// process. SetUp and TearDown both put them back, which keeps one test's log from leaking into the
// next.
class Log : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = scratch_.path();
        file = dir + "/news.log";
        ::unsetenv("TASK");
        close_log();
        set_log_level(10);
    }
    // Runs before the members are destroyed, so the log is closed while the scratch directory
    // still exists.
    void TearDown() override {
        close_log();
        set_log_level(10);
        ::unsetenv("TASK");
    }
    std::string contents() const { return contents_of(file); }
    // Static and given a path because one test reads a file other than the fixture's own. A
    // missing file gives an empty string.
    static std::string contents_of(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    unit::ScratchDir scratch_{"vek-log"};
    std::string dir, file;
};

const std::regex Stamp("[0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{2} (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|"
                       "Oct|Nov|Dec) ");

} // namespace

TEST_F(Log, LineFormatOnStandardErrorWithoutALog) {
    EXPECT_EQ(get_log_level(), 10) << "the initial level";
    testing::internal::CaptureStderr();
    log_message(5, "Read %d joined groups", 12);
    // "%05.1f" pads 2.5 with zeros to five characters, "002.5", and 255 in hexadecimal is "ff".
    log_message(10, "%s, %d [%05.1f] %c %x", "vek", 42, 2.5, 'z', 255);
    // Level 11 is above the 10 in force. The pattern below has to match the captured text from end
    // to end, so this line would break the match if it were written.
    log_message(11, "dropped");
    // The log adds its own line end even after one in the message, so an empty line follows in the
    // expected text.
    log_message(0, "ends in a line end\n");
    std::string err = testing::internal::GetCapturedStderr();
    std::regex expected(std::string("05 ") + "[0-9:]{8} [0-9]{2} [A-Z][a-z]{2} " +
                        "Read 12 joined groups\n" + "10 [0-9:]{8} [0-9]{2} [A-Z][a-z]{2} " +
                        "vek, 42 \\[002\\.5\\] z ff\n" + "00 [0-9:]{8} [0-9]{2} [A-Z][a-z]{2} " +
                        "ends in a line end\n\n");
    EXPECT_TRUE(std::regex_match(err, expected)) << err;
    // The time is the local time with English month names.
    std::smatch m;
    // The pattern above accepts any capital and two small letters as a month; this search insists
    // on an English month name.
    ASSERT_TRUE(std::regex_search(err, m, Stamp));
}

TEST_F(Log, LevelFilterAndFlushRule) {
    // A line is written if its level is not above the one in force, and it reaches the file at
    // once if its level is at most half of that, rounded down. With 5 in force the half is 2, so
    // level 2 is flushed, level 3 waits and level 6 would be dropped.
    struct Case {
        int in_force;
        int level;
        bool written;
        bool at_once;
    } cases[] = {
        {4, 0, true, true},  {4, 1, true, true},   {4, 2, true, true},  {4, 3, true, false},
        {4, 4, true, false}, {4, 5, false, false}, {5, 2, true, true},  {5, 3, true, false},
        {0, 0, true, true},  {0, 1, false, false}, {10, 5, true, true}, {10, 6, true, false},
        {1, 0, true, true},  {1, 1, true, false},
    };
    for (const auto& c : cases) {
        // The log appends to an existing file, so without the removal a line from the previous row
        // would still be there to confuse the checks.
        fs::remove(file);
        open_log(file.c_str());
        set_log_level(c.in_force);
        log_message(c.level, "line at level %d", c.level);
        std::string suffix = "line at level " + std::to_string(c.level) + "\n";
        // Read while the log is still open, so only flushed text is visible. The second read,
        // after close_log, shows the held-back line too.
        std::string now = contents();
        EXPECT_EQ(now.ends_with(suffix), c.written && c.at_once)
            << "level " << c.level << " in force " << c.in_force;
        close_log();
        std::string later = contents();
        EXPECT_EQ(later.ends_with(suffix), c.written)
            << "level " << c.level << " in force " << c.in_force;
        if (c.written) {
            char head[8];
            std::snprintf(head, sizeof head, "%02d ", c.level);
            // The file holds this one line only, so the start of the file is the start of the
            // line: level 4 gives "04 ".
            EXPECT_TRUE(later.starts_with(head)) << later;
        }
    }
}

TEST_F(Log, FileIsAppendedInWholeLines) {
    std::ofstream(file) << "earlier line\n";
    open_log(file.c_str());
    // Half of 4 is 2, so level 3 is held back and level 1 is flushed.
    set_log_level(4);
    log_message(3, "held back");
    log_message(1, "important");
    // There is no close_log before this read; what it finds got there by the flush alone.
    std::string now = contents();
    // The flush of the important line takes the held-back line with it, in order.
    EXPECT_TRUE(now.starts_with("earlier line\n03 ")) << now;
    EXPECT_NE(now.find(" held back\n01 "), std::string::npos) << now;
    EXPECT_TRUE(now.ends_with(" important\n")) << now;
}

TEST_F(Log, AfterCloseLinesGoToStandardError) {
    open_log(file.c_str());
    log_message(1, "into the file");
    close_log();
    testing::internal::CaptureStderr();
    log_message(9, "%s, %d", "vek", 7);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(err.starts_with("09 ") && err.ends_with(" vek, 7\n")) << err;
    EXPECT_EQ(contents().find("vek, 7"), std::string::npos);

    // A log that cannot be opened leaves the lines on standard error, without a message.
    testing::internal::CaptureStderr();
    // open_log does not make the missing folders, and its failure shows only in where later lines
    // go.
    open_log((dir + "/no/such/folder/x.log").c_str());
    std::string quiet = testing::internal::GetCapturedStderr();
    EXPECT_EQ(quiet, "");
    // GetCapturedStderr ended the previous capture, so a new one is needed for the next line.
    testing::internal::CaptureStderr();
    log_message(0, "still here");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("still here"), std::string::npos);
}

TEST_F(Log, TaskNumberReplacesTheFirstHash) {
    // An unset and an empty TASK both just remove the hash. Only the first hash counts, so "#a#b#"
    // with task 12 becomes "12a#b#", and a name without one stays as it is.
    struct Case {
        const char* task; // nullptr: unset
        const char* name;
        const char* expected;
    } cases[] = {
        {"7", "/log/news#.log", "/log/news7.log"}, {nullptr, "/log/news#.log", "/log/news.log"},
        {"", "/log/news#.log", "/log/news.log"},   {"12", "#a#b#", "12a#b#"},
        {"3", "/log/plain.log", "/log/plain.log"},
    };
    for (const auto& c : cases) {
        if (c.task)
            ::setenv("TASK", c.task, 1);
        else
            ::unsetenv("TASK");
        EXPECT_EQ(log_file_name(c.name), c.expected)
            << c.name << " TASK " << (c.task ? c.task : "unset");
    }
    ::setenv("TASK", "7", 1);
    // The name is passed with its hash, because open_log does the replacement itself.
    open_log((dir + "/news#.log").c_str());
    log_message(0, "node seven");
    close_log();
    EXPECT_NE(contents_of(dir + "/news7.log").find("node seven"), std::string::npos);
}

// Level 9 with 10 in force is above the half, 5, so the line is still held back when std::exit is
// called and must reach the file during the exit. The child process writes it and the parent reads
// it afterwards.
TEST_F(Log, HeldBackLinesReachTheFileWhenTheProcessEnds) {
    // A fatal set-up failure ends the process without close_log.
    EXPECT_EXIT(
        {
            open_log(file.c_str());
            set_log_level(10);
            log_message(9, "chatty line before a fatal end");
            std::exit(1);
        },
        testing::ExitedWithCode(1), "");
    EXPECT_NE(contents().find(" chatty line before a fatal end\n"), std::string::npos)
        << contents();
}
