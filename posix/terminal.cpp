// Terminals in raw mode: the local console (standard input) and a caller's tty or
// pseudo-terminal line; their settings are put back at the end, however the program ends.
#include "posix/os.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace os {

namespace {

// Settings as found, put back at the end: [0] the console (standard input), [1] the line.
struct SavedTerminal {
    int fd = -1;
    struct termios settings {};
    // The terminal the settings came from: they go back only onto that one.
    dev_t device = 0;
    ino_t inode = 0;
};
SavedTerminal Saved[2];
volatile sig_atomic_t HaveSaved[2] = {0, 0};

void put_back(int which) {
    const SavedTerminal& saved = Saved[which];
    struct stat st;
    if (HaveSaved[which] && ::fstat(saved.fd, &st) == 0 && st.st_rdev == saved.device &&
        st.st_ino == saved.inode)
        ::tcsetattr(saved.fd, TCSANOW, &saved.settings);
}

void put_back_all() {
    put_back(1);
    put_back(0);
}

// Remembers the settings of a terminal once; false when they cannot be read.
bool save_settings(int which, int fd, struct termios* now);

bool Registered = false;

// Signals that end the program by default; the settings go back before it ends.
const int EndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE, SIGALRM,
                             SIGABRT, SIGSEGV, SIGBUS,  SIGFPE,  SIGILL};

void restore_and_reraise(int sig) {
    put_back_all();
    // The handler was installed with SA_RESETHAND: the default action ends the program.
    ::raise(sig);
}

void register_restore() {
    if (Registered)
        return;
    Registered = true;
    std::atexit(put_back_all);
    for (int sig : EndingSignals) {
        struct sigaction current;
        if (::sigaction(sig, nullptr, &current) != 0)
            continue;
        // Leave alone what someone else set up (ignored signals, a sanitizer's handlers).
        if (current.sa_handler != SIG_DFL)
            continue;
        struct sigaction action = {};
        action.sa_handler = restore_and_reraise;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND | SA_NODEFER;
        ::sigaction(sig, &action, nullptr);
    }
}

} // namespace

namespace {

bool save_settings(int which, int fd, struct termios* now) {
    if (::tcgetattr(fd, now) != 0)
        return false;
    struct stat st;
    if (!HaveSaved[which] && ::fstat(fd, &st) == 0) {
        Saved[which].fd = fd;
        Saved[which].settings = *now;
        Saved[which].device = st.st_rdev;
        Saved[which].inode = st.st_ino;
        HaveSaved[which] = 1;
        register_restore();
    }
    return true;
}

} // namespace

void set_raw_stdin() {
    if (!::isatty(0))
        return;
    struct termios t;
    if (!save_settings(0, 0, &t))
        return;
    // No canonical line input, no echo, no signal keys; a read returns each byte at once.
    t.c_lflag = 0;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    ::tcsetattr(0, TCSANOW, &t);
}

void restore_stdin() {
    put_back(0);
}

int set_raw_line(int fd) {
    struct termios t;
    if (!::isatty(fd) || !save_settings(1, fd, &t))
        return -1;
    // Every byte as the caller sent it, at once; output exactly as written (the door sends
    // CR LF itself). Speed, modem control and receive flow control stay as they were.
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IUCLC | IMAXBEL);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    t.c_cflag |= CS8;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return ::tcsetattr(fd, TCSANOW, &t) == 0 ? 0 : -1;
}

int read_console_byte(unsigned char* byte) {
    for (;;) {
        ssize_t n = ::read(0, byte, 1);
        if (n == 1)
            return 1;
        if (n == 0)
            return 0;
        if (errno == EINTR) {
            if (hangup_signal())
                return -2;
            continue;
        }
        // A terminal whose other side has gone answers reads with EIO, and a closed standard
        // input with EBADF: no key can come from either.
        return errno == EIO || errno == EBADF ? 0 : -1;
    }
}

int wait_console_input(int timeout_ms) {
    struct pollfd p = {0, POLLIN, 0};
    int n = ::poll(&p, 1, timeout_ms);
    if (n < 0)
        return errno == EINTR ? 0 : -1;
    return n > 0 ? 1 : 0;
}

} // namespace os
