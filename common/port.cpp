// Port and console I/O: every byte between a door program and the caller goes through here.
#include "common/port.h"

#include "common/exit.h"
#include "common/idle.h"
#include "common/log.h"
#include "posix/os.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

PortSettings Port;

namespace {

os::LineKind Kind = os::LineKind::Console;

// One read attempt waits this long for a byte; the call gives up after the deadline.
constexpr int ReadAttemptSeconds = 30;
constexpr int ReadDeadlineSeconds = 120;
// The attempt is waited out in slices so that the calendar clock decides when it is over.
constexpr int ReadSliceMs = 250;

void log_return_code(const char* what, int code) {
    log_message(0, "Return code from %s was %#04x (%d)", what, code, code);
}

// Waits for one byte until the clock reaches `until`. 1 byte, 0 nothing, -1 error.
int read_attempt(std::time_t until, unsigned char* byte) {
    for (;;) {
        int r = os::read_byte(Port.Handle, ReadSliceMs, byte);
        if (r != 0 || os::now() >= until)
            return r;
        // A line that has hung up answers at once with nothing: the attempt is over.
        if (!os::carrier_present(Port.Handle, Kind))
            return 0;
    }
}

} // namespace

void port_setup(int cols, int rows, int hotkeys, int handle) {
    Port.Handle = handle;
    Port.Cols = cols;
    Port.Rows = rows;
    Port.Hotkeys = hotkeys;
    Kind = os::detect_line(handle);
    if (handle == 0)
        set_raw_console();
}

void set_raw_console() {
    os::set_raw_stdin();
}

int put(const char* bytes, int length) {
    if (Port.Handle != 0) {
        if (!CarrierDetect()) {
            log_message(2, "put: Carrier lost");
            program_exit(2);
            return -1;
        }
        os::write_text(Port.Handle, bytes, length);
    }
    // Whatever went to standard output through stdio before must come first on the screen.
    std::fflush(stdout);
    return os::write_text(1, bytes, length);
}

int put(const char* text) {
    return put(text, static_cast<int>(std::strlen(text)));
}

int put_printf(const char* format, ...) {
    char buffer[257];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0)
        return 0;
    if (n > 256)
        n = 256;
    put(buffer, n);
    return n;
}

int CarrierDetect() {
    log_message(49, "CarrierDetect: Checking for presence of carrier");
    int present = os::carrier_present(Port.Handle, Kind);
    if (present < 0) {
        log_message(0, "CarrierDetect: Unable to get line attributes for handle %d", Port.Handle);
        log_return_code("DosDevIOCtl", -present);
        return -present;
    }
    return present;
}

int get_remote_char() {
    if (Kind == os::LineKind::Tty) {
        int errors = os::take_line_errors(Port.Handle);
        if (errors < 0) {
            int code = errno;
            log_message(0, "get_remote_char: Unable to read port errors");
            log_return_code("DosDevIOCtl", code);
        } else if (errors != 0) {
            log_message(2, "get_remote_char: Reset port error, error bits were %#04x", errors);
        }
        int set = os::set_line_receive_options(Port.Handle);
        if (set == -1) {
            int code = errno;
            log_message(0, "get_remote_char: Unable to read device control block for comm port");
            log_return_code("DosDevIOCtl", code);
        } else if (set < 0) {
            int code = errno;
            log_message(0, "get_remot_char: Unable to set timeout for comm port");
            log_return_code("DosDevIOCtl", code);
        }
    }

    idle_wait_begins();
    std::time_t deadline = os::now() + ReadDeadlineSeconds;
    unsigned char byte = 0;
    bool got = false;
    while (!got && os::now() < deadline) {
        std::time_t until = os::now() + ReadAttemptSeconds;
        if (until > deadline)
            until = deadline;
        std::time_t idle_end = idle_deadline();
        if (idle_end != 0 && until > idle_end)
            until = idle_end;
        int r = read_attempt(until, &byte);
        if (r < 0) {
            int code = errno;
            log_message(0, "get_remote_char: Read from comm port for 1 bytes failed.");
            log_return_code("DosRead", code);
        }
        if (r == 1) {
            got = true;
        } else if (!CarrierDetect()) {
            log_message(2, "get_remote_char: Carrier lost");
            program_exit(2);
            return 0;
        } else {
            log_message(17, "get_remote_char: Read timeout, carrier still present");
            check_idle("get_remote_char");
        }
    }
    if (got)
        idle_key_arrived();
    return got ? byte : 0;
}

int get_local_char() {
    // With an idle limit the wait is made in slices, so that the clock can end it.
    idle_wait_begins();
    while (idle_deadline() != 0 && os::wait_console_input(ReadSliceMs) == 0)
        check_idle("get_local_char");
    unsigned char byte = 0;
    int r = os::read_console_byte(&byte);
    if (r == 1) {
        idle_key_arrived();
        return byte == '\n' ? '\r' : byte;
    }
    if (r == 0) {
        // No key will ever come: the run ends as it does when a remote caller's carrier drops.
        log_message(2, "get_local_char: End of input on the console");
        program_exit(2);
        return 0;
    }
    std::perror("get_local_char");
    return 0;
}
