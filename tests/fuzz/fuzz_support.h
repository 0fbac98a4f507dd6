// Shared by the fuzz targets: a scratch directory per process, file helpers, a property
// check that stops the run with a message, and the door programs' exits turned into
// exceptions so that a target can go on after a run that would have ended the program.
#pragma once

#include "common/exit.h"
#include "common/log.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fuzz {

struct ProgramExit {
    int errorlevel;
};

inline void throw_exit(int errorlevel) {
    throw ProgramExit{errorlevel};
}

// A directory for this process, removed when it ends.
inline const std::string& scratch() {
    // Never destroyed, so that it is still there when the exit handler removes the directory.
    static const std::string* dir = [] {
        // In memory when the machine offers it: the rewrites flush to disk, which would make
        // each run slow.
        std::filesystem::path base = ::access("/dev/shm", W_OK) == 0
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
        std::string pattern = (base / "vek-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        std::atexit([] { std::filesystem::remove_all(scratch()); });
        return new std::string(pattern);
    }();
    return *dir;
}

inline void write_file(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A property that does not hold: the input is reported as a finding.
inline void check(bool holds, const char* property) {
    if (!holds) {
        std::fprintf(stderr, "property does not hold: %s\n", property);
        std::abort();
    }
}

// Once per process: no log, no shell, exits as exceptions, the local screen on /dev/null.
inline void setup_process() {
    static bool done = [] {
        set_log_level(-1);
        ::unsetenv("COMSPEC");
        ::unsetenv("MUSER");
        ::unsetenv("TASK");
        set_exit_routine(throw_exit);
        int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, 1);
            ::close(null);
        }
        return true;
    }();
    (void)done;
}

// The caller's keys at the local console: standard input reads these bytes, then its end.
inline void console_keys(const std::string& keys) {
    int fds[2];
    if (::pipe(fds) != 0)
        std::abort();
    // Keys are kept short enough to fit the pipe, so the write never blocks.
    std::string sent = keys.substr(0, 4096);
    if (!sent.empty() && ::write(fds[1], sent.data(), sent.size()) < 0)
        std::abort();
    ::close(fds[1]);
    ::dup2(fds[0], 0);
    ::close(fds[0]);
    std::clearerr(stdin);
}

// Closes every descriptor open on a file of the scratch directory (left open by a run that
// ended through its exit routine).
inline void close_files_in_scratch() {
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
        if (!error && target.string().starts_with(scratch()))
            ::close(std::stoi(entry.path().filename().string()));
    }
}

} // namespace fuzz
