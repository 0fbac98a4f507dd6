// Helpers for the benchmark programs.
//
// Each program prints one line per figure:
//   FIGURE <name> value=<v> baseline=<b> ratio=<v/b> limit=<max ratio> unit=<unit>
// where the baseline is either measured in the same run (a plain loop doing the same work)
// or a fixed budget. scripts/bench.sh collects these lines from every bench program.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <time.h>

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

} // namespace bench
