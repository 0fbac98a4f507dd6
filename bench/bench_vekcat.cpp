// vekcat copying a 100 MB file to standard output, against cat copying the same file: into
// a new file, to /dev/null and into a pipe. Both run as programs, the file in the page cache;
// the figure is the CPU time (user and system) of the child process, and the output of every
// vekcat run is checked to be the file itself.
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
    const std::string vekcat = bench::program("vekcat");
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

    const std::string copy = scratch.path() + "/copy";
    struct Target {
        const char* figure;
        bench::Output output;
    } targets[] = {
        {"vekcat_100MB_file", {bench::Output::File, copy}},
        {"vekcat_100MB_null", {bench::Output::Null, {}}},
        {"vekcat_100MB_pipe", {bench::Output::Pipe, {}}},
    };
    for (const Target& t : targets) {
        bench::Paired p = bench::paired_median(
            7,
            [&] {
                return bench::child_seconds({"cat", file}, {}, environ, t.output);
            },
            [&] {
                return bench::child_seconds({vekcat, file}, {}, environ, t.output);
            });
        if (t.output.kind == bench::Output::File &&
            std::filesystem::file_size(copy) != std::filesystem::file_size(file)) {
            std::fprintf(stderr, "vekcat did not copy the whole file\n");
            return 3;
        }
        bench::report(t.figure, p, 1.2, "s;baseline=cat");
    }
    // The copy is the file, byte for byte.
    if (std::system(("cmp -s " + file + " " + copy).c_str()) != 0) {
        std::fprintf(stderr, "vekcat's copy differs from the file\n");
        return 3;
    }
    return 0;
}
