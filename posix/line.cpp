// The caller's line: a serial tty, a connected socket, or a pseudo-terminal or pipe that the
// BBS hands down as an open descriptor.
#include "posix/os.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/serial.h>
#endif

namespace os {

namespace {

// A tty counts as a serial line only when it reports modem lines; a pseudo-terminal does not,
// and is watched for hang-up like a pipe.
bool has_modem_lines(int fd) {
    int bits = 0;
    return ::ioctl(fd, TIOCMGET, &bits) == 0;
}

// Events that say the other side of a socket, pipe or pseudo-terminal has gone.
#ifdef POLLRDHUP
constexpr short HangUpEvents = POLLHUP | POLLERR | POLLNVAL | POLLRDHUP;
#else
constexpr short HangUpEvents = POLLHUP | POLLERR | POLLNVAL;
#endif

short poll_now(int fd, short events) {
    struct pollfd p = {fd, events, 0};
    int n;
    do {
        n = ::poll(&p, 1, 0);
    } while (n < 0 && errno == EINTR);
    return n > 0 ? p.revents : 0;
}

int socket_connected(int fd) {
    short revents = poll_now(fd, POLLIN | HangUpEvents);
    if (revents & HangUpEvents)
        return 0;
    if (revents & POLLIN) {
        // Readable without a hang-up event: either data waits or the peer has closed.
        char c;
        ssize_t n;
        do {
            n = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
        } while (n < 0 && errno == EINTR);
        if (n == 0)
            return 0;
        if (n < 0 && (errno == ECONNRESET || errno == ENOTCONN || errno == EPIPE))
            return 0;
    }
    return 1;
}

// Receive error counters last seen per tty: the kernel's counters only grow, so "read and
// clear" means reporting what grew since the previous look.
#if defined(__linux__) && defined(TIOCGICOUNT)
std::map<int, serial_icounter_struct> SeenCounters;
#endif

} // namespace

bool descriptor_open(int fd) {
    return fd >= 0 && ::fcntl(fd, F_GETFD) != -1;
}

LineKind detect_line(int fd) {
    if (fd == 0)
        return LineKind::Console;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode)) {
        struct sockaddr_storage address {};
        socklen_t length = sizeof address;
        int type = 0;
        socklen_t type_length = sizeof type;
        bool inet = ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
                    (address.ss_family == AF_INET || address.ss_family == AF_INET6);
        bool stream =
            ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &type_length) == 0 && type == SOCK_STREAM;
        return inet && stream ? LineKind::TcpSocket : LineKind::Socket;
    }
    if (::isatty(fd))
        return has_modem_lines(fd) ? LineKind::Tty : LineKind::Terminal;
    return LineKind::Other;
}

// On a tty a failing modem-status query gives the negated errno: nonzero, so the caller goes
// on as with carrier present, and the code can be logged.
int carrier_present(int fd, LineKind kind) {
    switch (kind) {
    case LineKind::Console:
        return 1;
    case LineKind::Tty: {
        int bits = 0;
        if (::ioctl(fd, TIOCMGET, &bits) != 0)
            return errno ? -errno : -1;
        return (bits & TIOCM_CAR) ? 1 : 0;
    }
    case LineKind::Socket:
    case LineKind::TcpSocket:
        return socket_connected(fd);
    case LineKind::Terminal:
    case LineKind::Other:
        break;
    }
    return (poll_now(fd, POLLIN) & (POLLHUP | POLLERR | POLLNVAL)) ? 0 : 1;
}

// Error bits as the serial driver of the original system reported them: 0x01 receive queue
// overrun, 0x02 hardware overrun, 0x04 parity, 0x08 framing; 0x10 stands for a break. A tty
// whose driver keeps no counters reports none.
int take_line_errors(int fd) {
#if defined(__linux__) && defined(TIOCGICOUNT)
    serial_icounter_struct now{};
    if (::ioctl(fd, TIOCGICOUNT, &now) != 0) {
        if (errno == ENOTTY || errno == EINVAL)
            return 0;
        return -1;
    }
    auto seen = SeenCounters.find(fd);
    int bits = 0;
    if (seen != SeenCounters.end()) {
        const serial_icounter_struct& before = seen->second;
        if (now.buf_overrun != before.buf_overrun)
            bits |= 0x01;
        if (now.overrun != before.overrun)
            bits |= 0x02;
        if (now.parity != before.parity)
            bits |= 0x04;
        if (now.frame != before.frame)
            bits |= 0x08;
        if (now.brk != before.brk)
            bits |= 0x10;
    }
    SeenCounters[fd] = now;
    return bits;
#else
    (void)fd;
    return 0;
#endif
}

// 0; -1 when the settings cannot be read (nothing is written back then); -2 when they cannot
// be set. errno tells why.
int set_line_receive_options(int fd) {
    struct termios t;
    if (::tcgetattr(fd, &t) != 0)
        return -1;
    if (!(t.c_iflag & IXOFF))
        return 0;
    t.c_iflag &= ~static_cast<tcflag_t>(IXOFF);
    if (::tcsetattr(fd, TCSANOW, &t) != 0)
        return -2;
    return 0;
}

int read_byte(int fd, int timeout_ms, unsigned char* byte) {
    using Clock = std::chrono::steady_clock;
    auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left < 0)
            left = 0;
        // A signal that came before the wait began is not lost in it.
        if (hangup_signal())
            return -2;
        struct pollfd p = {fd, POLLIN, 0};
        int n = ::poll(&p, 1, static_cast<int>(left));
        if (n < 0) {
            if (errno != EINTR)
                return -1;
            if (hangup_signal())
                return -2;
            continue;
        }
        if (n == 0)
            return 0;
        if (p.revents & POLLNVAL) {
            errno = EBADF;
            return -1;
        }
        ssize_t got = ::read(fd, byte, 1);
        if (got == 1)
            return 1;
        if (got == 0)
            return 0; // end of file: the carrier check that follows finds the hang-up
        if (errno == EINTR) {
            if (hangup_signal())
                return -2;
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (left == 0)
                return 0;
            continue;
        }
        return -1;
    }
}

int write_all(int fd, const char* data, size_t length, bool socket) {
    while (length > 0) {
        ssize_t n = socket ? ::send(fd, data, length, MSG_NOSIGNAL) : ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // A descriptor handed down in non-blocking mode: wait until it takes more.
                struct pollfd p = {fd, POLLOUT, 0};
                if (::poll(&p, 1, 30000) > 0 && !(p.revents & (POLLHUP | POLLERR | POLLNVAL)))
                    continue;
            }
            return -1;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
    return 0;
}

int write_text(int fd, const char* bytes, int length) {
    if (length <= 0)
        return 0;
    std::string out;
    out.reserve(static_cast<size_t>(length) + 16);
    for (int i = 0; i < length; ++i) {
        if (bytes[i] == '\n')
            out += '\r';
        out += bytes[i];
    }
    ignore_broken_pipes();
    struct stat st;
    bool socket = ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
    return write_all(fd, out.data(), out.size(), socket) == 0 ? length : -1;
}

} // namespace os
