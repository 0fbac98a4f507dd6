/*
 * Plays the caller at the far end of a program's line: it opens a socket pair, a TCP connection or
 * a pseudo-terminal, starts the program on one end and talks to it through the other. The
 * constructors of the two caller classes set fd_ and child_, and the methods of Line then work the
 * same on each kind of line. Bytes enter received_ and closed_ becomes true in read_some, on which
 * the other reading methods loop. A test sends and reads in turn, then calls finish, which waits
 * for the program before it takes in the rest.
 */
#include "caller.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/socket.h>
#include <tuple>
#include <unistd.h>

namespace harness {

namespace {

using Clock = std::chrono::steady_clock;

// Held at zero because poll takes a negative timeout as "wait for ever". A remainder below one
// millisecond also counts as zero, so the loops end then.
int ms_left(Clock::time_point end) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// The line's descriptor number goes where an argument is "%P" (a program that takes it as a
// word of its own); without one, "-p<number>" is appended.
void add_port_argument(std::vector<std::string>& args, int fd) {
    // With descriptor 7, {"-x", "%P"} becomes {"-x", "7"}, and {"-x"} becomes {"-x", "-p7"}. The
    // mark has to be the whole argument: "-p%P" stays as it is and "-p7" is appended.
    bool placed = false;
    for (std::string& arg : args) {
        if (arg == "%P") {
            arg = std::to_string(fd);
            placed = true;
        }
    }
    if (!placed)
        args.push_back("-p" + std::to_string(fd));
}

} // namespace

// This body runs before child_ is destroyed, so a program still running loses its line first and
// is killed after that.
Line::~Line() {
    if (fd_ >= 0)
        ::close(fd_);
}

void Line::send(const std::string& keys) {
    size_t done = 0;
    while (done < keys.size() && fd_ >= 0) {
        // MSG_NOSIGNAL turns a write to a closed line into an EPIPE error instead of a SIGPIPE
        // that would end the test. A pseudo-terminal is no socket and answers ENOTSOCK, so its
        // bytes go through write.
        ssize_t n = ::send(fd_, keys.data() + done, keys.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == ENOTSOCK)
            n = ::write(fd_, keys.data() + done, keys.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN) {
                pollfd p = {fd_, POLLOUT, 0};
                ::poll(&p, 1, 1000);
                continue;
            }
            return;
        }
        done += static_cast<size_t>(n);
    }
}

// Does one poll and at most one read. True means that the line is still open, not that bytes came:
// a timeout gives true as well, so callers keep their own deadline.
bool Line::read_some(int timeout_ms) {
    if (fd_ < 0 || closed_)
        return false;
    pollfd p = {fd_, POLLIN, 0};
    int n = ::poll(&p, 1, timeout_ms);
    if (n <= 0)
        return n == 0 || errno == EINTR;
    char buffer[4096];
    ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got > 0) {
        received_.append(buffer, static_cast<size_t>(got));
        return true;
    }
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return true;
    // End of file, or EIO from a pseudo-terminal whose other side has gone.
    closed_ = true;
    return false;
}

// Each round searches received_ again from `from`, so a text split over two reads is found. Text
// that came earlier matches at once; pass received().size() as `from` to wait for new output.
bool Line::read_until(const std::string& text, int timeout_seconds, size_t from) {
    auto end = Clock::now() + std::chrono::seconds(timeout_seconds);
    for (;;) {
        if (received_.size() >= from && received_.find(text, from) != std::string::npos)
            return true;
        int left = ms_left(end);
        if (left == 0 || !read_some(left))
            return received_.find(text, from) != std::string::npos;
    }
}

bool Line::read_to_end(int timeout_seconds) {
    auto end = Clock::now() + std::chrono::seconds(timeout_seconds);
    while (!closed_) {
        int left = ms_left(end);
        if (left == 0)
            return false;
        read_some(left);
    }
    return true;
}

void Line::hang_up() {
    if (fd_ >= 0)
        ::close(fd_);
    // With -1 the other methods leave the line alone and the destructor does not close the same
    // number twice.
    fd_ = -1;
}

void Line::stop_sending() {
    if (fd_ >= 0)
        ::shutdown(fd_, SHUT_WR);
}

// The line is not read while the program is being waited for. A program that sends more than the
// line can buffer blocks until it is killed, so read its output before this call.
RunResult Line::finish() {
    RunResult result = child_.finish();
    // The program has ended: take in what it sent last, without waiting for a descendant
    // that might still hold the line.
    while (fd_ >= 0 && !closed_) {
        // read_some(0) also returns true when nothing is there, so without this poll the loop
        // would spin on a line that a descendant keeps open.
        pollfd p = {fd_, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0 || !read_some(0))
            break;
    }
    return result;
}

void Line::signal(int sig) {
    // Child::finish sets the pid to -1, and kill with -1 would signal every process the user may
    // signal.
    if (child_.pid() > 0)
        ::kill(child_.pid(), sig);
}

std::pair<int, int> loopback_listener() {
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is still zero at bind, which lets the kernel choose a free one; getsockname then
    // reads the choice back into address.
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("tcp listener");
    return {listener, ntohs(address.sin_port)};
}

std::pair<int, int> tcp_pair() {
    auto [listener, port] = loopback_listener();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    int caller = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // One thread can connect before it accepts, because the kernel completes the connection in the
    // listener's queue.
    if (caller < 0 || ::connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("tcp connect");
    int program = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(listener);
    if (program < 0)
        throw std::runtime_error("tcp accept");
    return {caller, program};
}

RemoteCaller::RemoteCaller(const Installation& installation, const std::string& program,
                           std::vector<std::string> args, const Environment& overrides,
                           const std::string& input, LineType type) {
    int program_end = -1;
    if (type == LineType::Socket) {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            throw std::runtime_error("socketpair");
        fd_ = pair[0];
        program_end = pair[1];
    } else if (type == LineType::Tcp) {
        std::tie(fd_, program_end) = tcp_pair();
    } else {
        if (::openpty(&fd_, &program_end, nullptr, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty");
        ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
        ::fcntl(program_end, F_SETFD, FD_CLOEXEC);
        struct termios t;
        ::tcgetattr(program_end, &t);
        if (type == LineType::PseudoTerminal) {
            // A caller's terminal program passes bytes through unchanged.
            ::cfmakeraw(&t);
        } else {
            t.c_iflag |= ICRNL;
            t.c_oflag |= OPOST | ONLCR;
            t.c_lflag |= ICANON | ECHO | ISIG;
        }
        ::tcsetattr(program_end, TCSANOW, &t);
    }
    add_port_argument(args, CallerPortFd);
    RunOptions options;
    options.args = std::move(args);
    options.env = installation.environment(overrides);
    options.input = input;
    options.inherit = {{program_end, CallerPortFd}};
    // Counted from the call of finish, not from the start of the program.
    options.timeout_seconds = 20;
    child_ = start_program(program, options);
    // Only the program holds the other end now: its end closes when it ends.
    ::close(program_end);
}

// slave_ stays open as long as this object, so settings can still be read after the program has
// ended. For the same reason the program's end does not close the line, and read_to_end would wait
// out its timeout.
ConsoleCaller::ConsoleCaller(const Installation& installation, const std::string& program,
                             std::vector<std::string> args, const Environment& overrides,
                             bool controlling) {
    int master = -1;
    struct winsize size = {25, 80, 0, 0};
    if (::openpty(&master, &slave_, nullptr, nullptr, &size) != 0)
        throw std::runtime_error("openpty");
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    fd_ = master;
    struct termios t;
    ::tcgetattr(slave_, &t);
    t.c_lflag |= ICANON | ECHO | ISIG;
    t.c_cc[VMIN] = 1;
    ::tcsetattr(slave_, TCSANOW, &t);

    add_port_argument(args, 0);
    RunOptions options;
    options.args = std::move(args);
    options.env = installation.environment(overrides);
    // Both streams go to the terminal, so the screen arrives in received() and the result's `out`
    // stays empty; standard error is still captured through a pipe.
    options.inherit = {{slave_, 0}, {slave_, 1}};
    options.new_session = controlling;
    options.timeout_seconds = 20;
    child_ = start_program(program, options);
}

ConsoleCaller::~ConsoleCaller() {
    if (slave_ >= 0)
        ::close(slave_);
}

struct termios ConsoleCaller::settings() const {
    struct termios t {};
    ::tcgetattr(slave_, &t);
    return t;
}

} // namespace harness
