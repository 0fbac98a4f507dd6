// Helpers for the benchmark programs.
//
// Each program prints one line per figure:
//   FIGURE <name> value=<v> baseline=<b> ratio=<v/b> limit=<max ratio> unit=<unit>
// where the baseline is either measured in the same run (a plain loop doing the same work)
// or a fixed budget. scripts/bench.sh collects these lines from every bench program.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace bench {

// CPU time of the process (user and system) in seconds. The machine is shared, so CPU time
// says more than wall-clock time about the code itself.
inline double cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The smallest CPU time of several runs of f, in seconds.
template <typename F> double best_seconds(int runs, F&& f) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        double start = cpu_seconds();
        f();
        double took = cpu_seconds() - start;
        if (took < best)
            best = took;
    }
    return best;
}

inline void report(const char* figure, double value, double baseline, double limit,
                   const char* unit) {
    std::printf("FIGURE %s value=%.6g baseline=%.6g ratio=%.3f limit=%.3f unit=%s\n", figure, value,
                baseline, value / baseline, limit, unit);
    std::fflush(stdout);
}

// A fresh scratch directory below TMPDIR (or /tmp), removed when it goes out of scope.
class ScratchDir {
  public:
    explicit ScratchDir(const char* tag) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + tag + "XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::exit(2);
        }
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// The folder of the built programs: the benchmarks live in <build>/bench, the programs in
// <build>/bin.
inline std::string program_dir() {
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return "bin";
    std::string path(exe, static_cast<size_t>(n));
    path = path.substr(0, path.rfind('/'));
    return path.substr(0, path.rfind('/')) + "/bin";
}

// Runs argv (from PATH) with standard output and standard error to /dev/null, standard input
// from input_file when one is given, and returns the child's CPU seconds (user and system).
// A child that cannot be started or fails ends the benchmark.
inline double child_seconds(const std::vector<std::string>& argv,
                            const std::string& input_file = {}, char** env = environ) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!input_file.empty())
        posix_spawn_file_actions_addopen(&actions, 0, input_file.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env) != 0) {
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
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace bench
