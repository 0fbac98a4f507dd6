// Port and console I/O: every byte between a door program and the caller.
#pragma once

#include <cstddef>
#include <string>

struct PortSettings {
    int Handle = 0; // inherited descriptor of the caller's line; 0 = local console
    int Cols = 80;
    int Rows = 25;
    int Hotkeys = 1;
};

extern PortSettings Port;

// What a program knows about the line beyond what the descriptor tells (a BBS drop file),
// set before port_setup.
struct LineRequest {
    int Telnet = -1;    // -1 decided by the line (a TCP socket speaks telnet), 0 off, 1 on
    bool Ascii = false; // the caller's terminal shows no escape sequences
};
extern LineRequest RequestedLine;

// Sets up the caller's line for the run, in one call: the kind of the descriptor, raw mode
// on a terminal line (and the console), telnet on a TCP socket, and the hang-up and
// termination signals taken as a lost carrier. Every door program calls it once, after the
// caller's settings are loaded.
void port_setup(int cols, int rows, int hotkeys, int handle);
void set_raw_console();
// Output to a caller's line is collected and goes out in one write when a key is read,
// before a child program runs, when much has gathered and at exit; the carrier is looked at
// once per write. The local console is written at once.
int put(const char* bytes, int length);
int put(const char* text); // the whole NUL-terminated text
int put_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Sends what has been collected; a lost carrier ends the run with errorlevel 2.
void port_flush();
int CarrierDetect();
int get_remote_char();
int get_local_char();
// Waits at most timeout_ms for a byte from the caller's line (telnet commands taken out, as
// get_remote_char takes them): the byte, or -1 when none came in time. A lost carrier ends
// the run.
int get_remote_char_within(int timeout_ms);

// Around a child program that takes over the line: output sent and the line's handling
// handed down before, the input state taken up again after.
void port_before_child();
void port_after_child();

// The window size that the caller's telnet client reported, 0 while none is known. It
// counts for paging in this run in place of the caller's Rows and Cols.
int line_window_rows();
int line_window_cols();
// The caller set Rows or Cols by hand: those count from now on.
void forget_window_size();

// The character set found out from the caller's terminal, empty while none was. It is
// handed down to child programs with the line; in a child, port_setup makes it the caller's
// set when the caller never chose one.
void set_line_charset(const std::string& charset);
const std::string& line_charset();
