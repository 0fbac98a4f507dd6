// vekcat copies one file to standard output unchanged.
#include "harness/harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using harness::Installation;
using harness::RunOptions;
using harness::RunResult;

namespace {

RunResult vekcat(const std::vector<std::string>& args) {
    RunOptions options;
    options.args = args;
    options.env = {{"PATH", "/usr/bin:/bin"}};
    return harness::run_program("vekcat", options);
}

std::string all_bytes() {
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    return bytes;
}

// A few megabytes that are no multiple of any buffer or page size.
std::string large_bytes() {
    std::string bytes(3 * 1024 * 1024 + 4099, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 977) & 0xFF);
    return bytes;
}

} // namespace

// The copy takes the kernel's way where the output allows it and reads and writes where it
// does not: every kind of output gets the same bytes.
TEST(Vekcat, EveryKindOfOutputGetsTheSameBytes) {
    Installation inst;
    const std::string input = inst.root + "/input";
    const std::string bytes = large_bytes();
    harness::write_file(input, bytes);

    // Into a pipe (the harness reads standard output through one).
    RunResult piped = vekcat({input});
    EXPECT_EQ(piped.status, 0);
    EXPECT_TRUE(piped.out == bytes) << piped.out.size() << " bytes through a pipe";

    // Into a new file, and appended to a file that already holds text.
    struct Target {
        const char* what;
        int flags;
        std::string before;
    } targets[] = {
        {"a new file", O_WRONLY | O_CREAT | O_TRUNC, ""},
        {"a file opened for appending", O_WRONLY | O_CREAT | O_APPEND, "kept\n"},
    };
    for (const auto& t : targets) {
        const std::string output = inst.root + "/output";
        harness::write_file(output, t.before);
        int fd = open(output.c_str(), t.flags, 0644);
        ASSERT_GE(fd, 0);
        RunOptions options;
        options.args = {input};
        options.env = {{"PATH", "/usr/bin:/bin"}};
        options.inherit = {{fd, 1}};
        RunResult r = harness::run_program("vekcat", options);
        close(fd);
        EXPECT_EQ(r.status, 0) << t.what;
        EXPECT_TRUE(harness::read_file(output) == t.before + bytes) << t.what;
    }

    // A file that says it is empty but is not (as those of /proc do) is still read to its end.
    RunResult proc = vekcat({"/proc/self/status"});
    EXPECT_NE(proc.out.find("Name:"), std::string::npos);
}

TEST(Vekcat, CopiesFilesByteForByte) {
    Installation inst;
    std::string eight_k(8192, 'x');
    eight_k[8191] = '\n';
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"exactly one buffer", eight_k},
        {"one buffer and a byte", eight_k + "y"},
        {"line ends, tabs, 0x1A and high bytes", "a\r\nb\rc\n\td\x1a\xe1\xff\x80 end\r"},
        {"every byte value, several times", all_bytes() + all_bytes() + std::string(9000, '\0')},
    };
    for (const auto& c : cases) {
        std::string path = inst.root + "/input";
        harness::write_file(path, c.bytes);
        RunResult r = vekcat({path});
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_TRUE(r.out == c.bytes)
            << c.what << ": " << r.out.size() << " bytes copied of " << c.bytes.size();
        EXPECT_EQ(r.err, "") << c.what;
    }
}

TEST(Vekcat, WrongArgumentCountGivesUsageOnStandardError) {
    const std::string expected = "Incorrect command line arguments\n\n"
                                 "VekCat [1.00]\n\n"
                                 "Usage: vekcat <filename>\n\n"
                                 "The file will be copied exactly as-is to stdout.  No "
                                 "conversion of\n"
                                 "tabs or end-of-line characters is done.\n";
    for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"a", "b"}}) {
        RunResult r = vekcat(args);
        EXPECT_EQ(r.status, 1) << args.size() << " arguments";
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, expected);
    }
}

TEST(Vekcat, MissingFileEndsQuietlyWithStatusZero) {
    Installation inst;
    RunResult r = vekcat({inst.root + "/no-such-file"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}
