// vekcat copying a 100 MB file to standard output, against cat copying the same file. Both
// run as programs, their output to /dev/null, the file in the page cache; the figure is the
// CPU time (user and system) of the child process. vekcat reads and writes through its
// designed 8192-byte buffer, one read and one write per block; cat reads and writes 128 KiB
// at a time. That costs vekcat several times cat's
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

namespace {

constexpr size_t FileBytes = 100u * 1024 * 1024;

} // namespace

int main() {
    const std::string vekcat = bench::program_dir() + "/vekcat";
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
    bench::child_seconds({"cat", file});

    double baseline = 1e30, measured = 1e30;
    for (int round = 0; round < 5; ++round) {
        baseline = std::min(baseline, bench::child_seconds({"cat", file}));
        measured = std::min(measured, bench::child_seconds({vekcat, file}));
    }
    bench::report("vekcat_100MB", measured, baseline, 6.0, "s;baseline=cat");
    return 0;
}
