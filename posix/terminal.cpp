// The local console: raw key input on standard input, and its settings put back at the end.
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

struct termios Saved;
volatile sig_atomic_t HaveSaved = 0;
// The terminal the settings came from: they go back only onto that one.
dev_t SavedDevice = 0;
ino_t SavedInode = 0;

void put_back() {
    struct stat st;
    if (HaveSaved && ::fstat(0, &st) == 0 && st.st_rdev == SavedDevice && st.st_ino == SavedInode)
        ::tcsetattr(0, TCSANOW, &Saved);
}
bool Registered = false;

// Signals that end the program by default; the settings go back before it ends.
const int EndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE, SIGALRM,
                             SIGABRT, SIGSEGV, SIGBUS,  SIGFPE,  SIGILL};

void restore_and_reraise(int sig) {
    put_back();
    // The handler was installed with SA_RESETHAND: the default action ends the program.
    ::raise(sig);
}

void register_restore() {
    if (Registered)
        return;
    Registered = true;
    std::atexit(restore_stdin);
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

void set_raw_stdin() {
    if (!::isatty(0))
        return;
    struct termios t;
    if (::tcgetattr(0, &t) != 0)
        return;
    struct stat st;
    if (!HaveSaved && ::fstat(0, &st) == 0) {
        Saved = t;
        SavedDevice = st.st_rdev;
        SavedInode = st.st_ino;
        HaveSaved = 1;
        register_restore();
    }
    // No canonical line input, no echo, no signal keys; a read returns each byte at once.
    t.c_lflag = 0;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    ::tcsetattr(0, TCSANOW, &t);
}

void restore_stdin() {
    put_back();
}

int read_console_byte(unsigned char* byte) {
    for (;;) {
        ssize_t n = ::read(0, byte, 1);
        if (n == 1)
            return 1;
        if (n == 0)
            return 0;
        if (errno == EINTR)
            continue;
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
