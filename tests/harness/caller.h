// A caller on the other end of a door program's line: a remote caller on a socket pair handed
// down as -p<fd>, or a sysop at a console on a pseudo-terminal (-p0).
#pragma once

#include "harness.h"

#include <string>
#include <termios.h>
#include <utility>

namespace harness {

// What a caller's terminal does with the door program: send keys, read what arrives.
class Line {
  public:
    Line() = default;
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;
    virtual ~Line();

    // Sends bytes as typed by the caller.
    void send(const std::string& keys);
    // Reads until `text` has arrived (anywhere in what was received so far, counted from
    // `from`) or `timeout_seconds` have passed. True when it arrived.
    bool read_until(const std::string& text, int timeout_seconds = 10, size_t from = 0);
    // Reads until the program's end of the line has closed (or the timeout has passed).
    // True when it closed.
    bool read_to_end(int timeout_seconds = 10);
    // Everything the caller's terminal has received.
    const std::string& received() const { return received_; }
    // Closes the caller's end: the caller hangs up.
    void hang_up();
    // The caller stops sending but still sees what arrives (a half-closed socket): on a
    // socket line this is a hang-up too.
    void stop_sending();
    // Waits for the program (killing it after its timeout) and returns its results; what
    // was still on its way to the caller is read into received().
    RunResult finish();
    // Sends a signal to the program.
    void signal(int sig);
    pid_t pid() const { return child_.pid(); }

  protected:
    // Reads what has arrived within at most timeout_ms. False at end of file or error.
    bool read_some(int timeout_ms);
    int fd_ = -1; // the caller's end
    Child child_;
    std::string received_;
    bool closed_ = false;
};

// The descriptor number of the line in the program.
constexpr int CallerPortFd = 7;

// Socket: a UNIX-domain socket pair. Tcp: a TCP connection over 127.0.0.1 (a telnet
// caller's line). PseudoTerminal: a pseudo-terminal made raw by the test; TerminalLine: one
// left in the settings a new terminal has (echo, line editing), as a BBS hands it over.
enum class LineType { Socket, Tcp, PseudoTerminal, TerminalLine };

// A listening TCP socket on 127.0.0.1 at a port the kernel chose: {descriptor, port}. Throws
// when the machine has no loopback.
std::pair<int, int> loopback_listener();

// A connected TCP pair over 127.0.0.1: {the caller's end, the program's end}. Throws when
// the machine has no loopback.
std::pair<int, int> tcp_pair();

// A remote caller on a socket pair (or on a pseudo-terminal, the program holding its slave
// side); the program is started with "-p7" after `args` (or 7 in the place of an argument
// "%P") and the installation's environment
// (with overrides). Its standard output (the local screen) and standard error are captured;
// standard input gets `input`.
class RemoteCaller : public Line {
  public:
    RemoteCaller(const Installation& installation, const std::string& program,
                 std::vector<std::string> args, const Environment& overrides = {},
                 const std::string& input = "", LineType type = LineType::Socket);
};

// A console on a pseudo-terminal: the program's standard input and output are the terminal,
// "-p0" is appended to `args` (or 0 put in the place of an argument "%P"). With `controlling` the
// terminal becomes the program's controlling terminal (a new session). The terminal starts in
// canonical mode with echo.
class ConsoleCaller : public Line {
  public:
    ConsoleCaller(const Installation& installation, const std::string& program,
                  std::vector<std::string> args, const Environment& overrides = {},
                  bool controlling = true);
    ~ConsoleCaller() override;
    // The terminal's current settings, as seen from its program side.
    struct termios settings() const;

  private:
    int slave_ = -1;
};

} // namespace harness
