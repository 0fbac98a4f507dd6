// Small helpers shared by unit tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <stdlib.h>
#include <string>

namespace unit {

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A fresh, empty directory for one test below the temporary directory; the test removes it.
inline std::filesystem::path make_scratch_dir(const std::string& tag) {
    std::string pattern = (std::filesystem::temp_directory_path() / (tag + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a directory like " + pattern);
    return pattern;
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// For tests that redirect standard output while they run: failures are told on standard
// error too. Include this header and call show_failures_on_stderr() once (at namespace scope).
struct FailuresToStderr : ::testing::EmptyTestEventListener {
    void OnTestPartResult(const ::testing::TestPartResult& result) override {
        if (result.failed())
            std::fprintf(stderr, "%s:%d: %s\n", result.file_name() ? result.file_name() : "?",
                         result.line_number(), result.summary());
    }
};

inline bool show_failures_on_stderr() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FailuresToStderr);
    return true;
}

} // namespace unit
