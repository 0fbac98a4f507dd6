// The caller's line with the real reader: a remote caller on a socket or a pseudo-terminal,
// hanging up at different moments, and the sysop's console on a pseudo-terminal or a pipe.
#include "harness/caller.h"
#include "harness/harness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

using harness::ConsoleCaller;
using harness::Installation;
using harness::LineType;
using harness::RemoteCaller;
using harness::RunResult;

namespace {

const std::string Banner = "VEK [1.00\xE1]\n";
const std::string White = "\x1b[0;40;37m";
// The caller's prompt as it reaches the screen, up to the colour of the typed key.
const std::string Prompt = "Command? \x1b[1;40;32m";
const std::string UserVek = "ShortName: sysop\nFullName: Sys Op\nRows: 24\nCols: 80\n"
                            "Hotkeys: 1\nMoreAfterHeader: 0\nPrompt: Command? \n"
                            "NewsGroup: local.test\n";

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Every LF that reached the caller came as CR LF.
bool lf_as_crlf(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            return false;
    return true;
}

class CallerLine : public ::testing::Test {
  protected:
    void SetUp() override { inst.add_user(Installation::DefaultUser, UserVek, "local.test 0 \n"); }

    std::string user_file(const char* name) { return inst.user_dir() + "/" + name; }

    // The settings were saved at the end of the run: the backup holds the file as it was.
    void expect_settings_saved() {
        EXPECT_EQ(harness::read_file(user_file("User.Bak")), UserVek);
        EXPECT_TRUE(contains(harness::read_file(user_file("User.Vek")), "\nLastUsed: "));
    }

    Installation inst;
    const std::vector<std::string> args = {std::string("-u") + Installation::DefaultUser};
};

TEST_F(CallerLine, RemoteCallerGetsEveryByteWithCrLfMirroredOnTheLocalScreen) {
    RemoteCaller caller(inst, "vek", args);
    ASSERT_TRUE(caller.read_until(Prompt));
    caller.send("q");
    RunResult r = caller.finish();
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string& seen = caller.received();
    EXPECT_TRUE(contains(seen, "for help\r\n")) << seen;
    EXPECT_TRUE(lf_as_crlf(seen)) << seen;
    EXPECT_TRUE(seen.ends_with(White));
    // The local screen shows the version line and then exactly what the caller saw.
    EXPECT_EQ(r.out, Banner + seen);
}

TEST_F(CallerLine, HangUpAtThePromptEndsWithErrorlevelTwo) {
    struct Case {
        const char* what;
        LineType type;
        bool half_close; // the caller only stops sending and still watches the line
    };
    const Case cases[] = {
        {"socket closed", LineType::Socket, false},
        {"socket half closed", LineType::Socket, true},
        {"pseudo-terminal hung up", LineType::PseudoTerminal, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        inst.add_user(Installation::DefaultUser, UserVek, "local.test 0 \n");
        std::remove(user_file("User.Bak").c_str());
        harness::write_file(inst.log_path(), "");

        RemoteCaller caller(inst, "vek", args, {}, "", c.type);
        ASSERT_TRUE(caller.read_until(Prompt));
        const size_t before = caller.received().size();
        if (c.half_close)
            caller.stop_sending();
        else
            caller.hang_up();
        RunResult r = caller.finish();
        EXPECT_EQ(r.status, 2) << r.err;
        std::string log = inst.read_log();
        EXPECT_TRUE(contains(log, " get_remote_char: Carrier lost\n")) << log;
        EXPECT_TRUE(contains(log, " Exiting with errorlevel 2\n")) << log;
        if (c.half_close) {
            EXPECT_TRUE(caller.read_to_end());
            EXPECT_EQ(caller.received().size(), before) << "sent after the hang-up";
        }
        // Nothing after the prompt on the local screen either: no white at the end.
        EXPECT_TRUE(r.out.ends_with(Prompt)) << r.out;
        expect_settings_saved();
    }
}

TEST_F(CallerLine, CarrierGoneBeforeTheFirstOutput) {
    // The caller has hung up before the reader says anything: its first output notices.
    RemoteCaller caller(inst, "vek", args);
    caller.stop_sending();
    RunResult r = caller.finish();
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_TRUE(caller.read_to_end());
    EXPECT_EQ(caller.received(), "");
    EXPECT_EQ(r.out, Banner);
    std::string log = inst.read_log();
    EXPECT_TRUE(contains(log, " put: Carrier lost\n")) << log;
    EXPECT_FALSE(contains(log, "get_remote_char")) << log;
    expect_settings_saved();
}

TEST_F(CallerLine, ConsoleIsRawWhileRunningAndRestoredAfterwards) {
    struct Case {
        const char* what;
        int signal; // 0: the sysop quits
    };
    for (const Case& c : {Case{"quit", 0}, Case{"terminated", SIGTERM}, Case{"hung", SIGHUP}}) {
        SCOPED_TRACE(c.what);
        const std::string before = harness::read_file(user_file("User.Vek"));
        ConsoleCaller console(inst, "vek", args);
        ASSERT_TRUE(console.read_until(Prompt));
        struct termios raw = console.settings();
        EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_EQ(raw.c_cc[VMIN], 1);
        if (c.signal) {
            console.signal(c.signal);
        } else {
            console.send("q"); // taken without Enter
        }
        RunResult r = console.finish();
        if (c.signal) {
            // Ended as at a lost carrier: errorlevel 2, settings saved, nothing more sent.
            EXPECT_EQ(r.status, 2) << r.err;
            EXPECT_FALSE(console.received().ends_with(White));
            EXPECT_EQ(harness::read_file(user_file("User.Bak")), before);
            EXPECT_TRUE(contains(inst.read_log(), "Signal " + std::to_string(c.signal)));
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(console.received().ends_with(White));
        }
        struct termios after = console.settings();
        EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG),
                  static_cast<tcflag_t>(ICANON | ECHO | ISIG));
    }
}

TEST_F(CallerLine, EndOfConsoleInputEndsLikeALostCarrier) {
    // Standard input is a pipe that ends at once; no terminal settings are touched.
    RunResult r = inst.run("vek", {args[0], "-p0"}, "");
    EXPECT_EQ(r.status, 2) << r.err;
    std::string log = inst.read_log();
    EXPECT_TRUE(contains(log, " get_local_char: End of input on the console\n")) << log;
    EXPECT_TRUE(contains(log, " Exiting with errorlevel 2\n")) << log;
    EXPECT_FALSE(r.out.ends_with(White));
    expect_settings_saved();
}

TEST_F(CallerLine, UnusableUserIdIsRefusedBeforeAnyFile) {
    inst.set_control("NewUsers", "1");
    const std::string users_before = testing::PrintToString(harness::list_files(inst.user_base));
    struct Case {
        std::vector<std::string> args;
        harness::Environment env;
    };
    const Case cases[] = {
        {{"-u.."}, {}},
        {{"-u"}, {}},
        {{"-u../users/sysop"}, {}},
        {{"-ua\x1b[2Jb"}, {}},
        {{}, {{"MUSER", ""}}},
        {{}, {{"MUSER", "a\\b"}}},
        // A quote would end a quoted word of a command line, a colon a passwd field.
        {{"-ux\" -u\"sysop"}, {}},
        {{"-uq\"uote"}, {}},
        {{}, {{"MUSER", "a:b"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args) + testing::PrintToString(c.env));
        harness::write_file(inst.log_path(), "");
        RunResult r = inst.run("vek", c.args, "q", c.env);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(contains(r.out, "cannot be used")) << r.out;
        EXPECT_FALSE(contains(r.out, "\x1b[2J")) << r.out;
        EXPECT_EQ(testing::PrintToString(harness::list_files(inst.user_base)), users_before);
        std::string log = inst.read_log();
        EXPECT_FALSE(contains(log, "Maximus")) << log;
        EXPECT_FALSE(contains(log, "Details loaded")) << log;
    }
}

} // namespace
