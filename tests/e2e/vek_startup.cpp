// vek's start-up, command line and exit, run as the real program on a door installation.
#include "harness/harness.h"

#include <gtest/gtest.h>

#include <regex>

using harness::Installation;
using harness::RunResult;

namespace {

const std::string Banner = "VEK [1.00\xE1]\n";
const std::string UsageText =
    "\nUSAGE: vek {options}\n\n"
    "  Options\n"
    "   -p<handle>    The comm port handle to use for I/O (default stdin/stdout).\n"
    "   -u<user-ID>   The user ID to use for retrieving current settings.\n"
    "\n"
    "VEK allows you to display messages in Usenet one message per file format.\n"
    "\n";
// The keys a caller would type to leave at once.
const std::string Quit = "q";

// The BBS names the caller in MUSER when no -u is given.
RunResult vek(const Installation& inst, const std::vector<std::string>& args,
              harness::Environment env = {}) {
    env.emplace("MUSER", Installation::DefaultUser);
    return inst.run("vek", args, Quit, env);
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace

TEST(VekStartup, NormalRunShowsTheVersionLogsAndEndsWithErrorlevelZero) {
    Installation inst;
    RunResult r = vek(inst, {});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.substr(0, Banner.size()), Banner);
    // finish leaves the screen in white.
    EXPECT_TRUE(r.out.ends_with("\x1b[0;40;37m")) << r.out;

    std::string log = inst.read_log();
    std::regex first_line(
        "^01 [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{2} [A-Z][a-z]{2} VEK \\[1\\.00\xE1\\]\n");
    EXPECT_TRUE(std::regex_search(log, first_line)) << log;
    EXPECT_TRUE(contains(log, " Log level set to 10\n")) << log;
    EXPECT_TRUE(log.ends_with(" Exiting with errorlevel 0\n\n")) << log;
}

TEST(VekStartup, BadCommandLinesGiveTheUsageAndErrorlevelOne) {
    Installation inst;
    const std::vector<std::vector<std::string>> cases = {
        {"-P3"}, {"-Usysop"}, {"sysop"}, {"-p0", "u"}, {"-q"}, {"-x5", "-Z", "-V"}, {""},
    };
    for (const auto& args : cases) {
        RunResult r = vek(inst, args);
        std::string shown = args.empty() ? "" : args.front();
        EXPECT_EQ(r.status, 1) << shown;
        EXPECT_EQ(r.out, Banner + UsageText) << shown;
        EXPECT_EQ(r.err, "") << shown;
    }
    // Nothing is logged and nothing of the caller's is touched.
    EXPECT_FALSE(harness::file_exists(inst.log_path()));
    EXPECT_EQ(harness::read_file(inst.user_dir() + "/User.Vek"), Installation::default_user_vek());
}

TEST(VekStartup, GoodOptionsRunNormally) {
    Installation inst;
    const std::vector<std::vector<std::string>> cases = {
        {"-p0"},
        {"-pabc"},
        {"-usysop"},
        {"/usysop"},
        {"-t30"},
        {"-t0"},
        {"-d", "/some/dir"},
        {"-d"},
        {"-", "/"},
        {"-x3", "-x12"},
        {"/p0", "/t60", "-d", "x", "-usysop"},
    };
    for (const auto& args : cases) {
        RunResult r = vek(inst, args);
        EXPECT_EQ(r.status, 0) << args.front() << "\n" << r.out << r.err;
        EXPECT_FALSE(contains(r.out, "USAGE")) << args.front();
    }
}

TEST(VekStartup, LogLevelOptionNeedsALogFile) {
    Installation inst;
    inst.set_control("LogLevel", "4");
    RunResult r = vek(inst, {"-x3", "-x7"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(contains(inst.read_log(), " Log level set to 7\n")) << inst.read_log();

    // Without a LogFile nothing is opened and -x changes nothing: the lines of a run go to
    // standard error at the initial level.
    Installation bare;
    bare.remove_control("LogFile");
    r = vek(bare, {"-x1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(harness::file_exists(bare.log_path()));
    EXPECT_FALSE(contains(r.err, "Log level set")) << r.err;
    EXPECT_TRUE(contains(r.err, " Exiting with errorlevel 0\n\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "09 ")) << "level-9 traces are kept at the initial level";
}

TEST(VekStartup, VersionOptionShowsTheBuildDateAfterEarlierOptions) {
    Installation inst;
    std::regex build_date(
        "Compiled on [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} at [0-9]{2}:[0-9]{2}:[0-9]{2}");
    for (const auto& args : {std::vector<std::string>{"-V"},
                             std::vector<std::string>{"-p0", "-x3", "-V", "-Z", "word"}}) {
        RunResult r = vek(inst, args);
        EXPECT_EQ(r.status, 0);
        ASSERT_TRUE(r.out.starts_with(Banner)) << r.out;
        EXPECT_TRUE(std::regex_match(r.out.substr(Banner.size()), build_date)) << r.out;
    }
    // A bad word before -V is still read.
    RunResult r = vek(inst, {"-Z", "-V"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, Banner + UsageText);
}

TEST(VekStartup, MissingNewsBaseEndsWithErrorlevelThree) {
    Installation inst;
    inst.remove_control("NewsBase");
    RunResult r = vek(inst, {});
    EXPECT_EQ(r.status, 3);
    // The log is not open yet: the level-0 line goes to standard error.
    std::regex line("(^|\n)00 [0-9:]{8} [0-9]{2} [A-Z][a-z]{2} Required parameter \"NewsBase\" "
                    "not specified in VEK control file\n");
    EXPECT_TRUE(std::regex_search(r.err, line)) << r.err;
    EXPECT_TRUE(contains(r.err, " Exiting with errorlevel 3\n")) << r.err;
    EXPECT_EQ(r.out, Banner + "\x1b[0;40;37m");
    EXPECT_FALSE(harness::file_exists(inst.log_path()));
    EXPECT_EQ(harness::read_file(inst.user_dir() + "/User.Vek"), Installation::default_user_vek());
}

TEST(VekStartup, MissingControlFileEndsWithErrorlevelOne) {
    Installation inst;
    std::remove(inst.control_path().c_str());
    RunResult r = vek(inst, {});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, Banner + "Unable to load system control file " + inst.control_path() + "\n");

    // Without VEKDIR the control file is looked for in the current folder.
    r = vek(inst, {}, {{"VEKDIR", std::nullopt}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, Banner + "Unable to load system control file ./Vek.Ctl\n");

    // ... and found there.
    inst.write_control();
    harness::write_file(inst.root + "/Vek.Ctl", harness::read_file(inst.control_path()));
    std::remove(inst.control_path().c_str());
    r = vek(inst, {}, {{"VEKDIR", std::nullopt}});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(contains(inst.read_log(), " Exiting with errorlevel 0\n"));
}

TEST(VekStartup, FinishSavesTheCallersFilesAndLeavesTheScreenWhite) {
    Installation inst;
    inst.write_article(Installation::DefaultGroup, 1,
                       Installation::article(Installation::DefaultGroup, "Hi", "a@b", "body\n"));
    RunResult r = vek(inst, {"-usysop"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(r.out.ends_with("\x1b[0;40;37m"));
    EXPECT_EQ(harness::read_file(inst.user_dir() + "/User.Bak"), Installation::default_user_vek());
    EXPECT_TRUE(contains(harness::read_file(inst.user_dir() + "/User.Vek"), "\nLastUsed: "));
    // The traces after the log is closed go to standard error.
    EXPECT_TRUE(std::regex_search(r.err, std::regex("^09 [0-9:]{8} [0-9]{2} [A-Z][a-z]{2} vek, "
                                                    "[0-9]+\n09 [^\n]* vek, [0-9]+\n$")))
        << r.err;

    // End of input on the console is a lost carrier: nothing more goes to the screen, the
    // caller's files are still saved.
    Installation lost;
    RunResult r2 = lost.run("vek", {"-usysop"}, "");
    EXPECT_EQ(r2.status, 2);
    EXPECT_FALSE(r2.out.ends_with("\x1b[0;40;37m"));
    EXPECT_TRUE(harness::file_exists(lost.user_dir() + "/User.Bak"));
    EXPECT_TRUE(contains(lost.read_log(), " Exiting with errorlevel 2\n\n"));
}

TEST(VekStartup, MissingNewsListIsLoggedAndReadAgain) {
    // The example installation's NewsList names "Groups", which is not there; g needs the
    // table.
    Installation inst;
    RunResult r = inst.run("vek", {"-usysop"}, "gq");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::string log = inst.read_log();
    const std::string missing =
        "Unable to read newsgroup list " + inst.vekdir + "/Groups: No such file or directory";
    EXPECT_TRUE(std::regex_search(log, std::regex("\n00 [^\n]*" + missing + " - trying again\n")))
        << log;
    EXPECT_TRUE(contains(log, missing + " - going on without it\n")) << log;
}
