// Port and console I/O: every byte between a door program and the caller goes through here.
#include "line/port.h"

#include "common/charset.h"
#include "common/colours.h"
#include "common/control.h"
#include "common/exit.h"
#include "common/log.h"
#include "common/user.h"
#include "line/idle.h"
#include "line/telnet.h"
#include "posix/os.h"

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

PortSettings Port;
LineRequest RequestedLine;

namespace {

os::LineKind Kind = os::LineKind::Console;
// A socket is written with send (no SIGPIPE); decided once with the kind.
bool LineIsSocket = false;
// The telnet protocol is spoken on the line.
bool Telnet = false;
TelnetState TelnetLine;
// The caller sees no escape sequences.
bool Ascii = false;
PlainTextState PlainText;
// The carrier is gone (or a hang-up signal came) and the run is ending: nothing more goes
// out and no further loss is reported.
bool LineGone = false;
// The set found out from the caller's terminal (here or by the parent program), or empty.
std::string LineCharset;

// Bytes put since the last write, and the two translations made from them.
std::string Pending;
std::string LineBytes;
std::string ScreenBytes;
constexpr size_t FlushAt = 32 * 1024;

// Tells a child program (vekpost, vekmail, the editor) how the line is handled, so that it
// does not negotiate again: "<handle> <telnet> <ascii> <rows> <cols>", and " <set>" when
// the terminal's character set was found out.
constexpr const char* LineVariable = "VEKLINE";

// One read attempt waits this long for a byte; the call gives up after the deadline.
constexpr int ReadAttemptSeconds = 30;
constexpr int ReadDeadlineSeconds = 120;
// The attempt is waited out in slices so that the calendar clock decides when it is over.
constexpr int ReadSliceMs = 250;

void log_return_code(const char* what, int code) {
    log_message(0, "Return code from %s was %#04x (%d)", what, code, code);
}

// The run ends as at a lost carrier; `who` names the operation that noticed it.
void carrier_lost(const char* who) {
    if (LineGone)
        return;
    LineGone = true;
    Pending.clear();
    log_message(2, "%s: Carrier lost", who);
    program_exit(2);
}

// A hang-up or termination signal is a lost carrier.
void notice_signal(const char* who) {
    if (int sig = os::hangup_signal(); sig != 0 && !LineGone) {
        log_message(2, "%s: Signal %d received", who, sig);
        carrier_lost(who);
    }
}

// Every LF as CR LF; on a telnet line every 0xFF doubled. The bytes between are copied in
// runs found with memchr: a page is sent this way at every flush, twice with the screen copy.
void translate(const char* bytes, size_t length, bool telnet, std::string& out) {
    out.reserve(out.size() + length + length / 16);
    const char* at = bytes;
    const char* const end = bytes + length;
    const char* lf = nullptr; // the next LF at or after `at`, or end; found again once passed
    while (at < end) {
        if (!lf || lf < at) {
            lf = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
            if (!lf)
                lf = end;
        }
        if (telnet) {
            if (const char* ff = static_cast<const char*>(
                    std::memchr(at, '\xff', static_cast<size_t>(lf - at)))) {
                out.append(at, static_cast<size_t>(ff + 1 - at));
                out += '\xff';
                at = ff + 1;
                continue;
            }
        }
        out.append(at, static_cast<size_t>(lf - at));
        if (lf == end)
            break;
        out += "\r\n";
        at = lf + 1;
    }
}

// The bytes as the caller's terminal gets them.
void line_form(const std::string& bytes, bool telnet, std::string& out) {
    out.clear();
    if (!Ascii) {
        translate(bytes.data(), bytes.size(), telnet, out);
        return;
    }
    std::string plain;
    plain_text_output(PlainText, bytes.data(), bytes.size(), plain);
    translate(plain.data(), plain.size(), telnet, out);
}

void flush_at_exit() {
    // The run is over: what is left goes out if it can, without a further carrier check.
    if (Pending.empty() || LineGone)
        return;
    if (Port.Handle != 0) {
        line_form(Pending, Telnet, LineBytes);
        os::write_all(Port.Handle, LineBytes.data(), LineBytes.size(), LineIsSocket);
        ScreenBytes.clear();
        translate(Pending.data(), Pending.size(), false, ScreenBytes);
    } else {
        line_form(Pending, false, ScreenBytes);
    }
    std::fflush(stdout);
    os::write_all(1, ScreenBytes.data(), ScreenBytes.size(), false);
    Pending.clear();
}

// Waits for one byte until the clock reaches `until`. 1 byte, 0 nothing, -1 error, -2 a
// hang-up signal.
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

void send_to_line(const std::string& bytes) {
    if (!bytes.empty() && os::write_all(Port.Handle, bytes.data(), bytes.size(), LineIsSocket) != 0)
        carrier_lost("put");
}

// The line as a parent door program handed it down; false when this program is the first
// on it.
bool take_inherited_line() {
    const char* value = std::getenv(LineVariable);
    int handle = -1, telnet = 0, ascii = 0, rows = 0, cols = 0;
    char charset[64] = "";
    if (!value ||
        std::sscanf(value, "%d %d %d %d %d %63s", &handle, &telnet, &ascii, &rows, &cols, charset) <
            5 ||
        handle != Port.Handle)
        return false;
    // The set the parent found out from the terminal counts for a caller who never chose.
    LineCharset = charset_setting(charset);
    if (!LineCharset.empty() && !User.CharsetChosen)
        User.Charset = LineCharset;
    Telnet = telnet != 0;
    Ascii = Ascii || ascii != 0;
    if (Telnet) {
        // Negotiated already; the parent's last key may have been a CR whose LF or NUL is
        // still on its way.
        TelnetLine.EchoOn = TelnetLine.GoAheadOff = true;
        TelnetLine.At = TelnetState::Step::AfterCr;
        TelnetLine.Rows = rows;
        TelnetLine.Cols = cols;
    }
    return true;
}

// A caller idle past the limit is told, and the run ends as with a lost carrier
// (errorlevel 2, files saved); the log line names the reading routine. Returns otherwise.
void check_idle(const char* reader) {
    if (!idle_time_up())
        return;
    log_message(2, "%s: No key for %d minutes, caller idle", reader, Sys.IdleLimit);
    put_printf("\n%sNo key pressed for %d minutes, goodbye.\n", colour::BrightYellow,
               Sys.IdleLimit);
    // Output to a line waits for the next key; this one has to go out before the end.
    port_flush();
    program_exit(2);
}

} // namespace

void port_setup(int cols, int rows, int hotkeys, int handle) {
    Port.Handle = handle;
    Port.Cols = cols;
    Port.Rows = rows;
    Port.Hotkeys = hotkeys;
    LineGone = false;
    Pending.clear();
    LineCharset.clear();
    Telnet = false;
    TelnetLine = TelnetState{};
    PlainText = PlainTextState{};
    os::catch_hangup_signals();
    Kind = os::detect_line(handle);
    LineIsSocket = Kind == os::LineKind::Socket || Kind == os::LineKind::TcpSocket;
    Ascii = RequestedLine.Ascii;
    if (handle == 0) {
        set_raw_console();
    } else if (Kind == os::LineKind::Tty || Kind == os::LineKind::Terminal) {
        if (os::set_raw_line(handle) != 0)
            log_message(0, "port_setup: Unable to put the line in raw mode (%s)",
                        os::error_text(errno).c_str());
    }
    // Registered after the raw modes, so that at exit the last output still goes out raw,
    // before the terminal settings are put back.
    static bool flush_registered = (std::atexit(flush_at_exit), true);
    (void)flush_registered;
    if (take_inherited_line() || handle == 0)
        return;
    Telnet =
        RequestedLine.Telnet >= 0 ? RequestedLine.Telnet == 1 : Kind == os::LineKind::TcpSocket;
    if (!Sys.Telnet)
        Telnet = false;
    if (Telnet) {
        log_message(6, "port_setup: Speaking telnet on handle %d", handle);
        send_to_line(telnet_greeting(TelnetLine));
    }
}

void set_raw_console() {
    os::set_raw_stdin();
}

int put(const char* bytes, int length) {
    notice_signal("put");
    if (LineGone || length <= 0)
        return length < 0 ? 0 : length;
    Pending.append(bytes, static_cast<size_t>(length));
    // The local console has no carrier to look at and is written at once, as designed; a
    // line collects a page.
    if (Port.Handle == 0 || Pending.size() >= FlushAt)
        port_flush();
    return length;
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

void port_flush() {
    notice_signal("put");
    if (Pending.empty() || LineGone)
        return;
    if (Port.Handle != 0) {
        if (!CarrierDetect()) {
            carrier_lost("put");
            return;
        }
        line_form(Pending, Telnet, LineBytes);
        send_to_line(LineBytes);
        if (LineGone)
            return;
        ScreenBytes.clear();
        translate(Pending.data(), Pending.size(), false, ScreenBytes);
    } else {
        line_form(Pending, false, ScreenBytes);
    }
    Pending.clear();
    // Whatever went to standard output through stdio before must come first on the screen.
    std::fflush(stdout);
    os::write_all(1, ScreenBytes.data(), ScreenBytes.size(), false);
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
    port_flush();
    if (LineGone)
        return 0;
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
    int key = -1;
    std::string replies;
    while (key < 0 && os::now() < deadline) {
        std::time_t until = os::now() + ReadAttemptSeconds;
        if (until > deadline)
            until = deadline;
        unsigned char byte = 0;
        std::time_t idle_end = idle_deadline();
        if (idle_end != 0 && until > idle_end)
            until = idle_end;
        int r = read_attempt(until, &byte);
        if (r == -2) {
            notice_signal("get_remote_char");
            return 0;
        }
        if (r < 0) {
            // Retryable errors are retried inside the read: this one (a descriptor that is
            // not open, a line that failed) will not go away, and the caller cannot be heard.
            int code = errno;
            log_message(0, "get_remote_char: Read from comm port for 1 bytes failed.");
            log_return_code("DosRead", code);
            log_message(0, "get_remote_char: %s", os::error_text(code).c_str());
            carrier_lost("get_remote_char");
            return 0;
        }
        if (r == 1) {
            key = Telnet ? telnet_input(TelnetLine, byte, replies) : byte;
            if (!replies.empty()) {
                send_to_line(replies);
                replies.clear();
            }
            if (LineGone)
                return 0;
        } else if (!CarrierDetect()) {
            carrier_lost("get_remote_char");
            return 0;
        } else {
            log_message(17, "get_remote_char: Read timeout, carrier still present");
            check_idle("get_remote_char");
        }
    }
    if (key >= 0)
        idle_key_arrived();
    return key < 0 ? 0 : key;
}

int get_remote_char_within(int timeout_ms) {
    port_flush();
    if (LineGone)
        return -1;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    std::string replies;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0)
            return -1;
        unsigned char byte = 0;
        const int r = os::read_byte(Port.Handle, static_cast<int>(left), &byte);
        if (r == -2) {
            notice_signal("get_remote_char");
            return -1;
        }
        if (r == 1) {
            const int key = Telnet ? telnet_input(TelnetLine, byte, replies) : byte;
            if (!replies.empty()) {
                send_to_line(replies);
                replies.clear();
            }
            if (LineGone)
                return -1;
            if (key >= 0) {
                idle_key_arrived();
                return key;
            }
        } else if (!CarrierDetect()) {
            carrier_lost("get_remote_char");
            return -1;
        }
    }
}

int get_local_char() {
    port_flush();
    if (LineGone)
        return 0;
    // With an idle limit the wait is made in slices, so that the clock can end it.
    idle_wait_begins();
    while (idle_deadline() != 0 && os::wait_console_input(ReadSliceMs) == 0) {
        notice_signal("get_local_char");
        check_idle("get_local_char");
    }
    notice_signal("get_local_char");
    unsigned char byte = 0;
    int r = os::read_console_byte(&byte);
    if (r == 1) {
        idle_key_arrived();
        return byte == '\n' ? '\r' : byte;
    }
    if (r == -2) {
        notice_signal("get_local_char");
        return 0;
    }
    if (r == 0) {
        // No key will ever come: the run ends as it does when a remote caller's carrier drops.
        log_message(2, "get_local_char: End of input on the console");
        LineGone = true;
        program_exit(2);
        return 0;
    }
    std::perror("get_local_char");
    return 0;
}

void port_before_child() {
    port_flush();
    // The child appends to the same log: our lines so far go first.
    flush_log();
    if (Port.Handle == 0 && !Ascii)
        return;
    char value[128];
    std::snprintf(value, sizeof value, "%d %d %d %d %d%s%s", Port.Handle, Telnet ? 1 : 0,
                  Ascii ? 1 : 0, TelnetLine.Rows, TelnetLine.Cols, LineCharset.empty() ? "" : " ",
                  LineCharset.c_str());
    os::set_environment(LineVariable, value);
}

void port_after_child() {
    // The child's last key may have been a CR whose LF or NUL follows.
    if (Telnet)
        TelnetLine.At = TelnetState::Step::AfterCr;
}

int line_window_rows() {
    return TelnetLine.Rows;
}

int line_window_cols() {
    return TelnetLine.Cols;
}

void set_line_charset(const std::string& charset) {
    LineCharset = charset;
}

const std::string& line_charset() {
    return LineCharset;
}

void forget_window_size() {
    TelnetLine.Rows = 0;
    TelnetLine.Cols = 0;
}
