// Callers on today's lines with the real reader: a telnet client on a TCP socket, a
// terminal line handed over in its cooked settings, a DOOR32.SYS drop file, and the hang-up
// and termination signals a BBS or sshd sends when the caller drops.
#include "harness/caller.h"
#include "harness/harness.h"
#include "reader_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

using namespace reader_e2e;

namespace {

const std::string IAC = "\xff";
const std::string WILL = IAC + "\xfb", WONT = IAC + "\xfc", DO = IAC + "\xfd", DONT = IAC + "\xfe";
// WILL ECHO, WILL SUPPRESS-GO-AHEAD, DO NAWS.
const std::string Greeting = WILL + "\x01" + WILL + "\x03" + DO + "\x1f";

bool has(const std::string& screen, const std::string& text) {
    return screen.find(text) != std::string::npos;
}

std::string numbered_lines(int from, int to) {
    std::string text;
    for (int i = from; i <= to; ++i)
        text += "line " + std::to_string(i) + "\n";
    return text;
}

// NAWS: the client's window of cols x rows.
std::string window_size(int cols, int rows) {
    std::string size = {static_cast<char>(cols >> 8), static_cast<char>(cols & 0xff),
                        static_cast<char>(rows >> 8), static_cast<char>(rows & 0xff)};
    return IAC + "\xfa\x1f" + size + IAC + "\xf0";
}

class Line : public Session {
  protected:
    std::string user_file(const char* name) const {
        return harness::read_file(inst.user_dir() + "/" + name);
    }
    // Ended as at a lost carrier: errorlevel 2, both files saved, the signal logged.
    void expect_ended_by(int sig, int status, const std::string& user_before) {
        EXPECT_EQ(status, 2);
        std::string log = inst.read_log();
        EXPECT_TRUE(has(log, "Signal " + std::to_string(sig) + " received")) << log;
        EXPECT_TRUE(has(log, " Exiting with errorlevel 2\n")) << log;
        EXPECT_EQ(user_file("User.Bak"), user_before);
        EXPECT_TRUE(has(user_file("User.Vek"), "LastUsed: "));
        EXPECT_FALSE(harness::file_exists(inst.user_dir() + "/User.Vek.new"));
        EXPECT_FALSE(harness::file_exists(inst.user_dir() + "/Join.Vek.new"));
        EXPECT_FALSE(caller->received().ends_with(White)) << "sent after the hang-up";
    }
};

TEST_F(Line, TelnetClientPagesByItsWindowAndSeesNoTelnetByte) {
    line_type = harness::LineType::Tcp;
    // The board shows undeclared 8-bit bytes as they stand: the byte 0xFF reaches the line.
    inst.set_control("UndeclaredCharset", "CP437");
    article(1, "caf\xff", numbered_lines(1, 20) + "byte \xff here\n");
    start();
    ASSERT_TRUE(caller->read_until(Greeting));
    EXPECT_TRUE(caller->received().starts_with(Greeting));
    // The client's answers and its window size, cut in the middle of a command; Debian's
    // telnet also offers its terminal type, which is refused.
    const std::string answers =
        DO + "\x01" + DO + "\x03" + WILL + "\x1f" + window_size(80, 10) + WILL + "\x18";
    caller->send(answers.substr(0, 11));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    caller->send(answers.substr(11));
    wait_for(prompt("local.test", 1));

    // The window's 10 rows, not the saved 24: four body lines on the first page.
    std::string screen = press("a");
    EXPECT_TRUE(has(caller->received(), DONT + "\x18"));
    EXPECT_TRUE(has(screen, "Subject: caf\xff\xff\r\n"));
    EXPECT_TRUE(has(screen, "line 4\r\n"));
    EXPECT_FALSE(has(screen, "line 5"));
    // Enter as CR NUL, then as CR LF: each one key, eight lines a page.
    screen = press(std::string("\r\0", 2));
    EXPECT_TRUE(has(screen, "line 12\r\n"));
    EXPECT_FALSE(has(screen, "line 13"));
    screen = press("\r\n");
    EXPECT_TRUE(has(screen, "line 20\r\n"));
    screen = press(" ");
    EXPECT_TRUE(has(screen, "byte \xff\xff here\r\n"));
    EXPECT_FALSE(has(caller->received(), "Unknown command"));
    EXPECT_EQ(quit(), 0);
    // The saved screen size is the caller's own.
    EXPECT_TRUE(has(user_file("User.Vek"), "Rows: 24\n"));
}

TEST_F(Line, TelnetTurnedOffInTheControlFile) {
    line_type = harness::LineType::Tcp;
    inst.set_control("Telnet", "No");
    inst.set_control("UndeclaredCharset", "CP437");
    article(1, "plain", "byte \xff here\n");
    start();
    wait_for(prompt("local.test", 1));
    std::string screen = press("a");
    EXPECT_TRUE(has(screen, "byte \xff here\r\n"));
    EXPECT_FALSE(has(caller->received(), Greeting));
    EXPECT_EQ(quit(), 0);
}

TEST_F(Line, TerminalLineRunsRawAndIsRestored) {
    line_type = harness::LineType::TerminalLine;
    article(1, "first", "Body one.\n");
    article(2, "second", "Body two.\n");
    start();
    wait_for(prompt("local.test", 1));
    // A key without Enter is taken at once and not echoed by the terminal; Enter is CR.
    std::string screen = press("a");
    EXPECT_TRUE(has(screen, "Body one."));
    EXPECT_FALSE(has(screen, "aa")) << "echoed by the terminal as well";
    screen = press("\r");
    EXPECT_TRUE(has(screen, "Body two.")) << screen;
    EXPECT_EQ(quit(), 0);
}

TEST_F(Line, HangUpAndTerminationSignalsEndLikeALostCarrier) {
    struct Case {
        const char* where;
        int sig;
    };
    for (const Case& c : {Case{"prompt", SIGHUP}, Case{"prompt", SIGTERM},
                          Case{"more prompt", SIGHUP}, Case{"more prompt", SIGTERM}}) {
        SCOPED_TRACE(std::string(c.where) + " " + std::to_string(c.sig));
        settings(10);
        article(1, "long", numbered_lines(1, 30));
        article(2, "next", "Body.\n");
        start("local.test 0 \n");
        mark = 0;
        const std::string before = user_file("User.Vek");
        harness::write_file(inst.log_path(), "");
        wait_for(prompt("local.test", 1));
        if (std::string(c.where) == "more prompt") {
            EXPECT_TRUE(has(press("a"), "line 4\r\n"));
        }
        caller->signal(c.sig);
        harness::RunResult r = caller->finish();
        expect_ended_by(c.sig, r.status, before);
        // The position reached is in the join file (it was 0), as at a lost carrier.
        EXPECT_EQ(join_file(), "local.test 1 \n");
    }
}

TEST_F(Line, HangUpWhileVekpostRunsEndsBoth) {
    start();
    const std::string before = user_file("User.Vek");
    wait_for(prompt("local.test", 0));
    caller->send("p");
    wait_for("Subject:");
    caller->signal(SIGHUP);
    harness::RunResult r = caller->finish();
    std::string log = inst.read_log();
    EXPECT_TRUE(has(log, "VEKPOST Exiting with errorlevel 2")) << log;
    // vekpost saved the settings first; the reader's own save came after it.
    EXPECT_LT(log.find("VEKPOST Exiting"), log.rfind(" Exiting with errorlevel 2"));
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(has(user_file("User.Vek"), "LastUsed: "));
    EXPECT_NE(user_file("User.Bak"), "");
    (void)before;
}

std::string door32(const std::string& comm, const std::string& handle, const std::string& user,
                   const std::string& minutes, const std::string& emulation) {
    return comm + "\r\n" + handle + "\r\n38400\r\nBBS\r\n1\r\nSys Op\r\n" + user + "\r\n20\r\n" +
           minutes + "\r\n" + emulation + "\r\n1\r\n";
}

TEST_F(Line, DropFileGivesUserTimeAndAnAsciiCaller) {
    settings();
    article(1, "first", "Body.\n");
    inst.add_user(Installation::DefaultUser, user_vek, "local.test 0 \n");
    const std::string drop = inst.root + "/DOOR32.SYS";
    harness::write_file(drop,
                        door32("1", std::to_string(harness::CallerPortFd), "sysop", "30", "0"));
    caller =
        std::make_unique<harness::RemoteCaller>(inst, "vek", std::vector<std::string>{"-D" + drop});
    ASSERT_TRUE(caller->read_until("<local.test 1 0%>"));
    caller->send("a");
    ASSERT_TRUE(caller->read_until("Body."));
    ASSERT_TRUE(caller->read_until("100%>"));
    EXPECT_EQ(quit(), 0);
    EXPECT_FALSE(has(caller->received(), "\x1b")) << caller->received();
    // The handle of the drop file was the user; node 1 is the log's TASK.
    EXPECT_TRUE(has(user_file("User.Vek"), "LastUsed: "));
}

TEST_F(Line, MissingOrMalformedDropFileTouchesNothing) {
    settings();
    inst.add_user(Installation::DefaultUser, user_vek, "local.test 0 \n");
    const std::string drop = inst.root + "/DOOR32.SYS";
    harness::write_file(drop, "2\r\n7\r\n");
    for (const std::string& path : {inst.root + "/none", drop}) {
        harness::RunResult r = inst.run("vek", {"-D" + path});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(has(r.out, "Unable to use the drop file " + path + ": ")) << r.out;
    }
    EXPECT_FALSE(harness::file_exists(inst.user_dir() + "/User.Bak"));
    EXPECT_EQ(inst.read_log(), "");
}

} // namespace
