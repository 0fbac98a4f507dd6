// Small helpers shared by unit tests.
#pragma once

#include "common/control.h"
#include "news/groups.h"
#include "news/join.h"
#include "line/keys.h"
#include "common/log.h"
#include "line/port.h"
#include "common/user.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace unit {

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

using vektest::ScratchDir;

// Puts the process-wide records of the shared code back as a new process has them: control
// file, caller, group table, join list, port, screen line count; the log closed and at
// `log_level` (10 as at start; -1: nothing is logged). The tests of a program share one process
// when the binary is run by hand, so a test that uses these records starts from here.
inline void reset_records(int log_level = 10) {
    Sys = SystemControl{};
    User = UserRecord{};
    UserLoaded = false;
    Groups = GroupTable{};
    jl.clear();
    Port = PortSettings{};
    LineCount = 0;
    close_log();
    set_log_level(log_level);
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// For tests that redirect standard output while they run: failures are told on standard
// error too. Include this header and call show_failures_on_stderr() at namespace scope; the
// listener is added once however many files of a binary call it.
struct FailuresToStderr : ::testing::EmptyTestEventListener {
    void OnTestPartResult(const ::testing::TestPartResult& result) override {
        if (result.failed())
            std::fprintf(stderr, "%s:%d: %s\n", result.file_name() ? result.file_name() : "?",
                         result.line_number(), result.summary());
    }
};

inline bool show_failures_on_stderr() {
    static const bool appended = [] {
        ::testing::UnitTest::GetInstance()->listeners().Append(new FailuresToStderr);
        return true;
    }();
    return appended;
}

} // namespace unit
