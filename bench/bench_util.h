// Helpers for the benchmark programs.
//
// Each program prints one line per figure:
//   FIGURE <name> value=<v> baseline=<b> ratio=<v/b> limit=<max ratio> unit=<unit>
// where the baseline is either measured in the same run (a plain loop doing the same work)
// or a fixed budget. scripts/bench.sh collects these lines from every bench program.
#pragma once

#include <algorithm>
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

// Sends the screen to /dev/null while f runs.
template <typename F> void without_screen(F&& f) {
    std::fflush(stdout);
    int saved = dup(1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
    f();
    dup2(saved, 1);
    close(saved);
}

// CPU time of the process (user and system) in seconds. The machine is shared, so CPU time
// says more than wall-clock time about the code itself.
inline double cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The CPU time of one run of f, in seconds.
template <typename F> double seconds_of(F&& f) {
    double start = cpu_seconds();
    f();
    return cpu_seconds() - start;
}

inline double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// A figure measured in pairs: in each round the baseline runs, then the program, so that a
// change of the machine's load meets both alike. value and baseline are the medians of their
// runs; ratio is the median of the rounds' own ratios, so that one noisy round can neither
// pass nor fail the figure.
struct Paired {
    double value = 0, baseline = 0, ratio = 0;
};

// baseline and program each run once per round and return the seconds they took.
template <typename B, typename P> Paired paired_median(int rounds, B&& baseline, P&& program) {
    std::vector<double> base, prog, ratios;
    for (int round = 0; round < rounds; ++round) {
        double b = baseline();
        double p = program();
        base.push_back(b);
        prog.push_back(p);
        // A baseline too short for the clock to see counts as one microsecond.
        ratios.push_back(p / std::max(b, 1e-6));
    }
    return {median(prog), median(base), median(ratios)};
}

inline void report(const char* figure, double value, double baseline, double ratio, double limit,
                   const char* unit) {
    std::printf("FIGURE %s value=%.6g baseline=%.6g ratio=%.3f limit=%.3f unit=%s\n", figure, value,
                baseline, ratio, limit, unit);
    std::fflush(stdout);
}

inline void report(const char* figure, double value, double baseline, double limit,
                   const char* unit) {
    report(figure, value, baseline, value / baseline, limit, unit);
}

inline void report(const char* figure, const Paired& p, double limit, const char* unit) {
    report(figure, p.value, p.baseline, p.ratio, limit, unit);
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

// A built program by name; ends the benchmark when it is not there.
inline std::string program(const char* name) {
    std::string path = program_dir() + "/" + name;
    if (access(path.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "%s is not built\n", path.c_str());
        std::exit(2);
    }
    return path;
}

inline void write_text(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        std::perror(path.c_str());
        std::exit(2);
    }
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

// A small installation below root for the caller "bench" reading bench.group: the news tree,
// the caller's folder, a control file (the common lines and the given ones), the newsgroup
// list, and the environment the programs start with.
struct Installation {
    std::string root, group_dir, user_dir;
    std::vector<std::string> env_text;
    std::vector<char*> env;

    Installation(const std::string& at, const std::string& control_lines, const std::string& groups)
        : root(at), group_dir(at + "/news/bench/group"),
          user_dir(at + "/users/bench"), env_text{"VEKDIR=" + at, "PATH=/usr/bin:/bin", "TZ=UTC"} {
        std::filesystem::create_directories(group_dir);
        std::filesystem::create_directories(user_dir);
        write_text(root + "/Vek.Ctl", "UserBase: " + root + "/users\nNewsBase: " + root +
                                          "/news\nNewsList: groups\nListFormat: VEK\n"
                                          "Domain: bench.test\nSiteName: bench\n" +
                                          control_lines);
        write_text(root + "/groups", groups);
        for (std::string& e : env_text)
            env.push_back(e.data());
        env.push_back(nullptr);
    }
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;
};

// Where a child's standard output goes: /dev/null, a file (created anew), or a pipe that
// this process drains.
struct Output {
    enum Kind { Null, File, Pipe } kind = Null;
    std::string path;
};

// Runs argv (from PATH) with standard output as given and standard error to /dev/null,
// standard input from input_file when one is given, and returns the child's CPU seconds (user
// and system), and its largest resident size in KiB through max_rss_kb. A child that cannot be
// started or fails ends the benchmark.
inline double child_seconds(const std::vector<std::string>& argv,
                            const std::string& input_file = {}, char** env = environ,
                            const Output& output = {}, long* max_rss_kb = nullptr) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!input_file.empty())
        posix_spawn_file_actions_addopen(&actions, 0, input_file.c_str(), O_RDONLY, 0);
    int pipe_ends[2] = {-1, -1};
    if (output.kind == Output::Pipe) {
        if (pipe(pipe_ends) != 0) {
            std::perror("pipe");
            std::exit(2);
        }
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
        posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
    } else if (output.kind == Output::File) {
        posix_spawn_file_actions_addopen(&actions, 1, output.path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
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
    if (output.kind == Output::Pipe) {
        close(pipe_ends[1]);
        static char drain[1 << 16];
        while (read(pipe_ends[0], drain, sizeof drain) > 0) {
        }
        close(pipe_ends[0]);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", args[0]);
        std::exit(3);
    }
    if (max_rss_kb)
        *max_rss_kb = usage.ru_maxrss;
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace bench
