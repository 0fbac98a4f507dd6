// vekcat copying a 100 MB file to standard output, against cat copying the same file. Both
// run as programs, their output to /dev/null, the file in the page cache; the figure is the
// CPU time (user and system) of the child process. vekcat reads and writes through its
// designed 8192-byte buffer (and standard output's stdio buffer splits each block in two
// writes); cat reads and writes 128 KiB at a time. That costs vekcat several times cat's
// system time: the limit below allows for it.
#include "bench_util.h"

#include <algorithm>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr size_t FileBytes = 100u * 1024 * 1024;

// The folder of the built programs: the benchmarks live in <build>/bench, the programs in
// <build>/bin.
std::string program_dir() {
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return "bin";
    std::string path(exe, static_cast<size_t>(n));
    path = path.substr(0, path.rfind('/'));
    return path.substr(0, path.rfind('/')) + "/bin";
}

// Runs argv with standard output to /dev/null and returns the child's CPU seconds.
double child_seconds(const std::vector<std::string>& argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
        std::perror(args[0]);
        std::exit(2);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", args[0]);
        std::exit(3);
    }
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

int main() {
    const std::string vekcat = program_dir() + "/vekcat";
    if (access(vekcat.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "%s is not built\n", vekcat.c_str());
        return 2;
    }
    bench::ScratchDir scratch("vekbenchcat");
    const std::string file = scratch.path() + "/big";
    {
        // Every byte value, line ends and tabs included.
        std::vector<char> block(1 << 20);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>((i * 131 + i / 977) & 0xFF);
        std::FILE* f = std::fopen(file.c_str(), "wb");
        if (!f)
            return 2;
        for (size_t written = 0; written < FileBytes; written += block.size())
            std::fwrite(block.data(), 1, block.size(), f);
        std::fclose(f);
    }
    // Read once so that both copies read from the page cache.
    child_seconds({"cat", file});

    double baseline = 1e30, measured = 1e30;
    for (int round = 0; round < 5; ++round) {
        baseline = std::min(baseline, child_seconds({"cat", file}));
        measured = std::min(measured, child_seconds({vekcat, file}));
    }
    bench::report("vekcat_100MB", measured, baseline, 6.0, "s;baseline=cat");
    return 0;
}
