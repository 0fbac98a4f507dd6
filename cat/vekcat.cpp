// vekcat: copies one file to standard output exactly as it is, byte for byte.
// It stands alone: no configuration, no log, nothing shared with the door programs but the
// operating-system layer, which copies the bytes.
#include "posix/os.h"

#include <cstdio>

namespace {

constexpr int VersionMinor = 0;

void show_usage() {
    std::fprintf(stderr, "VekCat [1.%02d]\n\n", VersionMinor);
    std::fputs("Usage: vekcat <filename>\n\n", stderr);
    std::fputs("The file will be copied exactly as-is to stdout.  No conversion of\n", stderr);
    std::fputs("tabs or end-of-line characters is done.\n", stderr);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("Incorrect command line arguments\n\n", stderr);
        show_usage();
        return 1;
    }

    // POSIX streams never translate line ends, so "binary" is the same as text here.
    std::FILE* in = std::fopen(argv[1], "rb");
    if (!in)
        return 0; // a file that cannot be opened gives no output at all

    // The copy reads to the end of the file; the kernel moves the bytes where it can, so no
    // buffer of this program holds them. A read or write error ends the copy early, as the
    // end of the file would.
    std::fflush(stdout);
    os::copy_to_end(fileno(in), fileno(stdout));

    std::fclose(in);
    return 0;
}
