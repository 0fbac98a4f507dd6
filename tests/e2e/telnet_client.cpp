// The real Debian telnet client in a pseudo-terminal, connected over 127.0.0.1 to a listener
// that hands the accepted socket to vek as a BBS does.
#include "e2e/reader_dialog_session.h"

#include <fcntl.h>
#include <memory>
#include <pty.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace reader_e2e {
namespace {

constexpr const char* TelnetProgram = "/usr/bin/telnet";

// The caller's terminal runs telnet; the door runs on the socket the listener accepted.
class TelnetClient : public harness::Line {
  public:
    TelnetClient(const Installation& inst, const std::vector<std::string>& args) {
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
        door.args = args;
        door.args.push_back("-p" + std::to_string(harness::CallerPortFd));
        door.env = inst.environment();
        door.inherit = {{line, harness::CallerPortFd}};
        door.timeout_seconds = 30;
        child_ = harness::start_program("vek", door);
        ::close(line);
    }

  private:
    harness::Child client_;
};

class RealTelnet : public DialogSession {
  protected:
    void SetUp() override {
        if (::access(TelnetProgram, X_OK) != 0)
            GTEST_SKIP() << "no telnet client (scripts/test.sh installs it)";
        group_table({"local.test", "alt.one", "comp.empty"});
        article(1, "local one", "Body of one.\n");
        article(5, "alt five", "Body of five.\n", "alt.one");
        harness::write_file(inst.help_dir + "/VEK.BBS", "The telnet help text.\n");
    }

    // Waits for text after what was seen so far; returns the screen up to it.
    std::string expect(const std::string& text) {
        size_t from = seen;
        EXPECT_TRUE(client->read_until(text, 15, from))
            << "waiting for " << testing::PrintToString(text) << " after "
            << testing::PrintToString(client->received().substr(from));
        size_t at = client->received().find(text, from);
        seen = at == std::string::npos ? client->received().size() : at + text.size();
        return client->received().substr(from, seen - from);
    }

    std::unique_ptr<TelnetClient> client;
    size_t seen = 0;
};

TEST_F(RealTelnet, CallerReadsChoosesEditsAndHangsUp) {
    settings();
    inst.add_user(Installation::DefaultUser, user_vek, "local.test 0 \n");
    client = std::make_unique<TelnetClient>(
        inst, std::vector<std::string>{std::string("-u") + Installation::DefaultUser});
    expect(prompt("local.test", 1));

    // A key at once, without Enter, and not echoed by the client.
    client->send("a");
    std::string screen = expect("Body of one.");
    EXPECT_TRUE(has(screen, "Subject: local one"));
    EXPECT_FALSE(has(screen, "a\r\n")) << screen;
    expect("%>");

    // The group chooser: a typed name with a Backspace, then Enter.
    client->send("j");
    expect("Group name:");
    client->send("alt.onx\be\r");
    expect(prompt("alt.one", 5));

    // The help screen.
    client->send("?");
    expect("The telnet help text.");
    expect("%>");

    // The settings editor: the short name overwritten, one character taken back.
    client->send("c");
    expect("eXit");
    client->send("s");
    expect("Short name:");
    client->send("Bobbx\by\r");
    expect("eXit");
    client->send("x");
    expect("%>");

    // quit in the client: the connection closes under the door.
    client->send("\x1d");
    expect("telnet>");
    client->send("quit\r");
    harness::RunResult r = client->finish();
    EXPECT_EQ(r.status, 2) << r.err;

    const std::string& all = client->received();
    EXPECT_FALSE(has(all, "Unknown command")) << all;
    EXPECT_FALSE(has(all, "\xff")) << "a telnet byte reached the screen";
    std::string log = inst.read_log();
    EXPECT_TRUE(has(log, " get_remote_char: Carrier lost\n")) << log;
    EXPECT_TRUE(has(harness::read_file(inst.user_dir() + "/User.Vek"), "ShortName: Bobby\n"));
    EXPECT_TRUE(has(join_file(), "alt.one 5"));
}

} // namespace
} // namespace reader_e2e
