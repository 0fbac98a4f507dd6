// The demo installation that scripts/demo.sh starts: written by its script, read by vek on a
// console as a system operator would try it, a new article written in veked, and a mail reply
// delivered into the demo's own mailbox; and a visitor over telnet, who is asked for a name
// and is a normal caller.
#include "harness/caller.h"
#include "harness/harness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <memory>
#include <pty.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Writes the demo installation into the test's folder; returns its path.
std::string write_demo(const harness::Installation& inst) {
    const std::string demo = inst.root + "/demo";
    harness::RunOptions options;
    options.args = {std::string(VEK_SOURCE_DIR) + "/scripts/demo-installation.sh", demo};
    options.env = inst.environment();
    harness::RunResult written = harness::run_program("/bin/bash", options);
    EXPECT_EQ(written.status, 0) << written.err;
    return demo;
}

TEST(Demo, SystemOperatorReadsNewsOnTheDemoBoard) {
    harness::Installation inst;
    const std::string demo = write_demo(inst);
    EXPECT_GE(harness::list_files(demo + "/news/comp/os/linux/misc").size(), 300u);

    // As scripts/demo.sh starts it: the system operator's own DOOR32.SYS, level 90, and the
    // demo's own sendmail first on PATH.
    harness::ConsoleCaller console(
        inst, "vek", {"-D" + demo + "/door/sysop.sys"},
        {{"VEKDIR", demo + "/vek"},
         {"COMSPEC", "/bin/sh"},
         {"PATH", demo + "/bin:" + harness::bin_dir() + ":/usr/bin:/bin"}});
    const std::string prompt = "[?=help]: ";
    ASSERT_TRUE(console.read_until("local.general", 10));
    ASSERT_TRUE(console.read_until(prompt, 10));
    size_t from = console.received().size();
    console.send("\r");
    EXPECT_TRUE(console.read_until("Re: Welcome to the demo board", 10, from));
    EXPECT_TRUE(console.read_until(prompt, 10, from));
    from = console.received().size();
    console.send("l");
    EXPECT_TRUE(console.read_until("A subject line that goes on", 10, from));
    EXPECT_TRUE(console.read_until(prompt, 10, from));
    from = console.received().size();
    console.send("?");
    EXPECT_TRUE(console.read_until("VEK news reader - commands", 10, from));
    EXPECT_TRUE(console.read_until("[Y/n]", 10, from));
    from = console.received().size();
    console.send("y\r");
    EXPECT_TRUE(console.read_until(prompt, 10, from));
    from = console.received().size();
    console.send("+");
    EXPECT_TRUE(console.read_until("comp.os.linux.misc", 10, from));
    EXPECT_TRUE(console.read_until(prompt, 10, from));
    // A new article, written in the built-in editor on the console: no Editor line needed.
    from = console.received().size();
    console.send("p");
    EXPECT_TRUE(console.read_until("Subject:", 10, from));
    console.send("Written in veked\r");
    EXPECT_TRUE(console.read_until(" veked  m", 10, from));
    console.send("\x1b[6~\x1b[FHello from the console.\x1a");
    EXPECT_TRUE(console.read_until("ave [aEs] ? ", 10, from));
    console.send("s");
    EXPECT_TRUE(console.read_until(prompt, 10, from));
    bool stored = false;
    const std::string group = demo + "/news/comp/os/linux/misc";
    for (const std::string& name : harness::list_files(group))
        if (harness::read_file(group + "/" + name).find("Hello from the console.\n") !=
            std::string::npos)
            stored = true;
    EXPECT_TRUE(stored);
    // A mail reply goes through the demo's own sendmail into the demo's mailbox.
    from = console.received().size();
    console.send("m");
    EXPECT_TRUE(console.read_until(" veked  m", 10, from)) << console.received().substr(from);
    // The editor opens below the header: pages down to the quote's last line.
    console.send("\x1b[6~\x1b[6~\x1b[6~\x1b[FHello by mail.\x1a");
    EXPECT_TRUE(console.read_until("ave [aEs] ? ", 10, from));
    console.send("s");
    EXPECT_TRUE(console.read_until("Sending message...", 10, from));
    EXPECT_TRUE(console.read_until(prompt, 10, from));
    const std::string mbox = harness::read_file(demo + "/mail/mbox");
    EXPECT_TRUE(mbox.starts_with("From sysop@demo.example.org ")) << mbox;
    EXPECT_NE(mbox.find("Hello by mail."), std::string::npos) << mbox;
    // The sysop group is the operator's to read.
    from = console.received().size();
    console.send("j");
    EXPECT_TRUE(console.read_until("Group name:", 10, from));
    console.send("local.sysop\r");
    EXPECT_TRUE(console.read_until(prompt, 10, from));
    console.send("l");
    EXPECT_TRUE(console.read_until("Rules of this board", 10, from));
    EXPECT_TRUE(console.read_until(prompt, 10, from));
    EXPECT_EQ(console.received().find("insufficient privilege", from), std::string::npos);
    console.send("q");
    harness::RunResult result = console.finish();
    EXPECT_EQ(result.status, 0);
}

constexpr const char* TelnetProgram = "/usr/bin/telnet";

// The real telnet client in a pseudo-terminal, connected over 127.0.0.1 to the demo's
// visitor door, which gets the accepted socket as descriptor 3 as scripts/demo.sh's listener
// hands it over.
class DemoVisitor : public harness::Line {
  public:
    DemoVisitor(const harness::Installation& inst, const std::string& demo) {
        auto [listener, port] = harness::loopback_listener();
        int slave = -1;
        struct winsize size = {30, 100, 0, 0};
        if (::openpty(&fd_, &slave, nullptr, nullptr, &size) != 0)
            throw std::runtime_error("openpty");
        ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
        ::fcntl(slave, F_SETFD, FD_CLOEXEC);
        harness::RunOptions client;
        client.args = {"127.0.0.1", std::to_string(port)};
        client.env = {{"TERM", "xterm"}, {"PATH", "/usr/bin:/bin"}};
        client.inherit = {{slave, 0}, {slave, 1}, {slave, 2}};
        client.new_session = true;
        client.timeout_seconds = 30;
        client_ = harness::start_program(TelnetProgram, client);
        ::close(slave);

        int line = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        ::close(listener);
        if (line < 0)
            throw std::runtime_error("accept");
        harness::RunOptions door;
        door.args = {demo + "/door/visitor"};
        door.env = inst.environment();
        door.inherit = {{line, 3}};
        door.timeout_seconds = 30;
        child_ = harness::start_program("/bin/bash", door);
        ::close(line);
    }

  private:
    harness::Child client_;
};

class DemoOverTelnet : public testing::Test {
  protected:
    void SetUp() override {
        if (::access(TelnetProgram, X_OK) != 0)
            GTEST_SKIP() << "no telnet client (scripts/test.sh installs it)";
        demo = write_demo(inst);
    }
    harness::Installation inst;
    std::string demo;
};

TEST_F(DemoOverTelnet, VisitorCannotReadTheSysopGroup) {
    DemoVisitor visitor(inst, demo);
    const std::string prompt = "[?=help]: ";
    ASSERT_TRUE(visitor.read_until("Your name (letters and digits): ", 15));
    visitor.send("Visitor7\r");
    ASSERT_TRUE(visitor.read_until(prompt, 15));
    size_t from = visitor.received().size();
    visitor.send("j");
    EXPECT_TRUE(visitor.read_until("Group name:", 10, from));
    visitor.send("local.sysop\r");
    EXPECT_TRUE(visitor.read_until("You have insufficient privilege", 10, from));
    EXPECT_TRUE(visitor.read_until(prompt, 10, from));
    from = visitor.received().size();
    visitor.send("l");
    EXPECT_TRUE(visitor.read_until(prompt, 10, from));
    visitor.send("q");
    visitor.read_to_end(15);
    EXPECT_EQ(visitor.finish().status, 0);
    EXPECT_EQ(visitor.received().find("Rules of this board"), std::string::npos);
    EXPECT_EQ(visitor.received().find("Maintenance on Sunday"), std::string::npos);
    // A caller of its own, and the door's drop file removed after the call.
    EXPECT_TRUE(harness::file_exists(demo + "/users/Visitor7/User.Vek"));
    EXPECT_EQ(harness::list_files(demo + "/door"),
              (std::vector<std::string>{"sysop.sys", "visitor"}));
    const std::string log = harness::read_file(demo + "/vek/vek.log");
    EXPECT_NE(log.find("User not allowed to read local.sysop"), std::string::npos) << log;
}

TEST_F(DemoOverTelnet, NamesOtherThanLettersAndDigitsAreRefused) {
    for (const char* name : {"Bad name", "../etc", "sysop", ""}) {
        SCOPED_TRACE(name);
        DemoVisitor visitor(inst, demo);
        ASSERT_TRUE(visitor.read_until("Your name (letters and digits): ", 15));
        visitor.send(std::string(name) + "\r");
        EXPECT_TRUE(visitor.read_until("Sorry, a name of 1 to 30 letters and digits", 15));
        EXPECT_EQ(visitor.finish().status, 0);
    }
    EXPECT_EQ(harness::list_files(demo + "/users"), (std::vector<std::string>{"sysop"}));
}

} // namespace
