// vekcat: copies one file to standard output exactly as it is, byte for byte.
// It stands alone: no configuration, no log, nothing shared with the door programs.
#include <cstdio>
#include <vector>

namespace {

constexpr int VersionMinor = 0;
constexpr size_t CopyBufferSize = 8192;

void show_usage() {
    std::fprintf(stderr, "VekCat [1.%02d]\n\n", VersionMinor);
    std::fputs("Usage: vekcat <filename>\n\n", stderr);
    std::fputs("The file will be copied exactly as-is to stdout.  No conversion of\n", stderr);
    std::fputs("tabs or end-of-line characters is done.\n", stderr);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<char> buffer(CopyBufferSize);

    if (argc != 2) {
        std::fputs("Incorrect command line arguments\n\n", stderr);
        show_usage();
        return 1;
    }

    // POSIX streams never translate line ends, so "binary" is the same as text here.
    std::FILE* in = std::fopen(argv[1], "rb");
    if (!in)
        return 0; // a file that cannot be opened gives no output at all

    // The copy buffer is the only buffer: each block is one read and one write.
    std::setvbuf(in, nullptr, _IONBF, 0);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0)
        std::fwrite(buffer.data(), 1, n, stdout);

    std::fclose(in);
    std::fflush(stdout);
    return 0;
}
