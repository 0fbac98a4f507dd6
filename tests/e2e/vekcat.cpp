// vekcat copies one file to standard output unchanged.
#include "harness/harness.h"

#include <gtest/gtest.h>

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

} // namespace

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
