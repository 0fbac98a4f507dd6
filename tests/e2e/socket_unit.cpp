// The example systemd socket unit's command line, run the way systemd runs it for each
// connection (the accepted socket as descriptor 3), where systemd-socket-activate is at hand.
#include "harness/caller.h"
#include "harness/harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Checks the shipped socket unit from its text up to a live session. The test reads both unit
// files, checks the values it relies on, and then has systemd-socket-activate listen on a loopback
// port with the service's own arguments. It connects as the caller, waits for the door's opening
// bytes and prompt, quits, and looks for a clean exit in the log. The unit text is checked even
// where the activation program is absent, because the skip comes after those checks.
constexpr const char* Activate = "/usr/bin/systemd-socket-activate";

// The value of the first "Key=" line of a unit file.
std::string unit_value(const std::string& unit, const std::string& key) {
    std::istringstream lines(unit);
    // The key must start the line, so "ListenStream=2323" gives "2323". Section headings are
    // ignored, and a missing key looks the same as an empty value.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    return "";
}

// Binding with port 0 lets the kernel choose, and getsockname reads the choice back. The socket is
// closed so that the listener can bind the port itself.
int free_port() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(s, reinterpret_cast<sockaddr*>(&address), length);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(s);
    return ntohs(address.sin_port);
}

int connect_to(int port) {
    // The listener may still be starting, so a refused connection is tried again with a new
    // socket, with about 5 s of pauses in all (100 times 50 ms). The caller must close the
    // descriptor returned.
    for (int attempt = 0; attempt < 100; ++attempt) {
        int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return s;
        ::close(s);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

// Reads until `text` arrived or 10 s passed.
bool read_until(int fd, std::string& got, const std::string& text) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (got.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
        pollfd p = {fd, POLLIN, 0};
        // The short wait lets the loop look at the deadline again when nothing arrives.
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char buffer[4096];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        got.append(buffer, static_cast<size_t>(n));
    }
    return got.find(text) != std::string::npos;
}

TEST(SocketUnit, ExampleUnitServesATelnetCaller) {
    const std::string dir = std::string(VEK_SOURCE_DIR) + "/examples/";
    const std::string socket_unit = harness::read_file(dir + "vek.socket");
    const std::string service = harness::read_file(dir + "vek@.service");
    ASSERT_EQ(unit_value(socket_unit, "Accept"), "yes");
    ASSERT_EQ(unit_value(socket_unit, "ListenStream"), "2323");
    // The service runs vek on descriptor 3 for a guest caller.
    std::istringstream exec(unit_value(service, "ExecStart"));
    std::vector<std::string> words;
    for (std::string word; exec >> word;)
        words.push_back(word);
    ASSERT_EQ(words, (std::vector<std::string>{"/usr/local/bin/vek", "-p3", "-uguest"}));
    if (::access(Activate, X_OK) != 0)
        GTEST_SKIP() << "no systemd-socket-activate on this machine";

    harness::Installation inst;
    inst.add_user("guest", harness::Installation::default_user_vek(), "local.test 0 \n");
    const int port = free_port();
    harness::RunOptions options;
    options.args = {"-l", "127.0.0.1:" + std::to_string(port), "-a"};
    // The launched program gets its variables through --setenv; entries without a value are left
    // out.
    for (const auto& [name, value] : inst.environment())
        if (value)
            options.args.push_back("--setenv=" + name + "=" + *value);
    options.args.push_back(harness::bin_dir() + "/vek");
    // The first word, the installed path, is replaced by the built vek; only "-p3" and "-uguest"
    // are taken over.
    options.args.insert(options.args.end(), words.begin() + 1, words.end());
    options.env = inst.environment();
    harness::Child listener = harness::start_program(Activate, options);

    int caller = connect_to(port);
    ASSERT_GE(caller, 0);
    std::string got;
    // The door speaks telnet on the accepted socket and shows its prompt.
    EXPECT_TRUE(read_until(caller, got, "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x1f"));
    EXPECT_TRUE(read_until(caller, got, "for help")) << got;
    ASSERT_EQ(::write(caller, "q", 1), 1);
    // q ends the door, which closes the connection; the screen is left white.
    std::string rest;
    read_until(caller, rest, "\x1b[0;40;37m");
    EXPECT_NE(rest.find("\x1b[0;40;37m"), std::string::npos);
    ::close(caller);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The log line may come after the screen's last bytes, so it is polled for.
    while (inst.read_log().find("Exiting with errorlevel 0") == std::string::npos &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(inst.read_log().find("Exiting with errorlevel 0"), std::string::npos);
}

} // namespace
