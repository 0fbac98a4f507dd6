// The operating-system layer: the only place where the door programs call POSIX directly.
#pragma once

#include <cstddef>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace os {

// ---- time ----
// Calendar time in whole seconds. Tests may move the clock with set_clock_offset.
std::time_t now();
void set_clock_offset(std::time_t seconds);
// Waits the milliseconds (a wait that a signal interrupts goes on for the rest).
void sleep_ms(int milliseconds);
// strftime in local time (TZ applied) with English month and weekday names.
std::string format_time(const char* format, std::time_t when);

// ---- files and directories ----
// Names of the regular files in a directory; directories and hidden files (".name") are
// never listed. ok is false when the directory cannot be read.
std::vector<std::string> list_regular_files(const std::string& dir, bool* ok = nullptr);
// The same scan without collecting the names: visit is called with each name as it is read.
// False when the directory cannot be read.
bool for_each_regular_file(const std::string& dir, const std::function<void(const char*)>& visit);
// Copies a file; never replaces an existing target. 0 or the errno value.
int copy_file_no_replace(const std::string& from, const std::string& to);
// Copies everything from the current position of in to its end onto out, byte for byte:
// through the kernel (copy_file_range into a regular file, sendfile or splice elsewhere)
// where it can, with reads and writes of a large buffer where it cannot. 0 when the end of
// the input was reached, else the errno value of the failed read or write.
int copy_to_end(int in, int out);
// Creates one directory level. 0 or the errno value.
int make_directory(const std::string& path);
bool is_directory(const std::string& path);
// True when something (a file, a folder, ...) is there under that name.
bool path_exists(const std::string& path);
// The path with every link, "." and ".." resolved; empty when it cannot be (nothing there).
std::string real_path(const std::string& path);
// The size in bytes of an open file; -1 when it has no descriptor (a stream in memory) or
// the size cannot be told.
long open_file_size(std::FILE* file);
// Creates dir/<prefix>XXXXXX exclusively with mode 0600; returns the path, empty on failure.
std::string create_unique_file(const std::string& dir, const std::string& prefix);
// Creates a file exclusively (fails when it exists). Returns the descriptor or -1.
int create_exclusive(const std::string& path);
// Appends the bytes to a file open for appending with one write. When only a part could be
// written, that part is cut off again (unless something was appended after it meanwhile), so
// the file never keeps half a line. 0 or the errno value.
int append_whole(int fd, const char* data, size_t length);
// Appends the bytes to the file at path with one write, creating it with mode 0600 when it
// is missing (a link is not followed). 0 or the errno value.
int append_to_file(const std::string& path, const std::string& bytes);
// Replaces target by the file at temp (rename). 0 or errno.
int replace_file(const std::string& temp, const std::string& target);
// A stream that reads the bytes of a text held in memory (the text must outlive it); null
// when none can be made.
std::FILE* open_memory_stream(const std::string& bytes);
// Reads a whole regular file (a link, folder, device or pipe is refused without being opened
// for reading). 0, NotRegularFile, FileTooLarge (more than max_bytes), or the errno value.
constexpr int NotRegularFile = -1;
constexpr int FileTooLarge = -2;
int read_regular_file(const std::string& path, std::string& bytes, size_t max_bytes);
// A file opened for reading with a descriptor of its own: -1 when it cannot be opened.
int open_for_reading(const std::string& path);
// Reads up to length bytes; the count, 0 at the end, -1 on an error (EINTR is retried).
long read_some(int fd, char* buffer, size_t length);
void close_file(int fd);
// Replaces the file's content: the bytes are written to a new file beside it (with the
// file's permission bits), every write, the flush to disk and the close are checked, and only
// then is it renamed into place, so that the file is never missing or half written; on any
// failure the new file is removed and the old one stays as it was. Ending signals wait until
// it is done. A file that is not there is made (mode 0644) only with create_missing, else
// ENOENT. 0 or the errno value. Every rewrite of a file the caller depends on goes through
// here.
int write_file_beside(const std::string& path, const std::string& bytes,
                      bool create_missing = false);
// The last error's text.
std::string error_text(int err);

// ---- child programs ----
// Starts argv[0] from PATH with the arguments and waits. Exit status, or -1 when it cannot
// be started.
int spawn_wait(const std::vector<std::string>& argv);
// The same, with the child's standard input read from the file at input_path (-1 when that
// file cannot be opened).
int spawn_wait(const std::vector<std::string>& argv, const std::string& input_path);
// The path of an executable regular file `name` in the first directory of PATH that holds
// one; empty when none does.
std::string find_on_path(const std::string& name);
// True when path names an executable regular file.
bool is_executable(const std::string& path);
// Sets a variable of the environment that child programs inherit.
void set_environment(const std::string& name, const std::string& value);

// ---- the caller's line ----
// What a line descriptor is, decided once at set-up. Tty: a serial line reporting modem
// lines. Terminal: a pseudo-terminal (or a tty without modem lines). TcpSocket: an IPv4 or
// IPv6 stream socket (a telnet caller). Socket: any other socket (UNIX domain). Other: a
// pipe or file.
enum class LineKind { Console, Tty, Terminal, Socket, TcpSocket, Other };
LineKind detect_line(int fd);
// True when the descriptor is open (whatever it refers to).
bool descriptor_open(int fd);
// Carrier: DCD on a tty (a failing query counts as present), peer still connected on a
// socket, not hung up otherwise. Nonzero when present.
int carrier_present(int fd, LineKind kind);
// Tty only: reads and clears the receive error counters (overrun, parity, framing, break);
// returns the bits found, -1 when the query fails.
int take_line_errors(int fd);
// Tty only: receive flow control (XON/XOFF) off. 0 or -1.
int set_line_receive_options(int fd);
// Waits at most timeout_ms for one byte. 1 byte read, 0 nothing arrived, -1 error, -2 a
// hang-up or termination signal arrived (see hangup_signal).
int read_byte(int fd, int timeout_ms, unsigned char* byte);
// Writes all bytes (send without SIGPIPE on a socket). 0, or -1 with errno set.
int write_all(int fd, const char* bytes, size_t length, bool socket);
// Writes the bytes with every LF sent as CR LF. Returns the number of input bytes
// written, or -1.
int write_text(int fd, const char* bytes, int length);
// A terminal line (tty or pseudo-terminal) in raw mode: no echo, no line discipline, no
// CR/LF mapping, 8 bits. The settings go back at exit, however the program ends. 0 or -1.
int set_raw_line(int fd);

// ---- signals ----
// SIGHUP and SIGTERM are caught (and only noted); SIGPIPE is ignored so that a write to a
// line whose caller has gone fails instead of killing the program. Child programs get the
// default actions back. Signals that were ignored when the program started stay ignored.
void catch_hangup_signals();
// SIGPIPE ignored (once); child programs get its default action back.
void ignore_broken_pipes();
// The hang-up or termination signal received, 0 while none has come.
int hangup_signal();

// ---- the local console ----
// Raw input on standard input (no canonical input, echo or signal keys, one byte per read).
// Nothing when standard input is not a terminal. The settings are put back at exit.
void set_raw_stdin();
void restore_stdin();
// Blocking read of one byte from standard input: 1 byte read, 0 end of input (end of file,
// or the console's terminal hung up), -1 another error (errno tells), -2 a hang-up or
// termination signal arrived.
int read_console_byte(unsigned char* byte);
// Waits at most timeout_ms for standard input to have a byte (or its end) to read: 1 when a
// read would not wait, 0 when the time passed, -1 on an error.
int wait_console_input(int timeout_ms);

// ---- character sets ----
// The character set of the locale that the environment names (LC_ALL, LC_CTYPE, LANG), as
// the C library calls it ("UTF-8", "ANSI_X3.4-1968" for the plain C locale); empty when the
// environment names no locale the system has. The program's own locale is not changed.
std::string locale_charset();
// True when the C library converts between the named set and UTF-8 both ways.
bool charset_known(const std::string& name);
// Converts text from one set to another with the C library's iconv. Characters the target
// lacks are transliterated where the library can (a low double quote as ",,"), else written as "?";
// an input byte that is not a character of its set is written as "?" too. Nothing is dropped. False
// (out untouched) when the library does not know one of the sets.
bool convert_text(const std::string& from, const std::string& to, std::string_view text,
                  std::string& out);
// The columns a terminal gives the Unicode character: 2 for East Asian wide characters, 0 for
// combining marks, 1 for the rest (and for any character the C library does not know).
int character_columns(unsigned code);

} // namespace os
