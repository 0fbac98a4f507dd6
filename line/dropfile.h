// DOOR32.SYS, the drop file that today's BBSes write for a door: 11 lines telling the line,
// the caller, the caller's security level and the time left. vek, vekpost and vekmail take it
// with -D<path>.
#pragma once

#include <string>

struct DropFile {
    int CommType = 0; // 0 local, 1 serial, 2 telnet
    int Handle = 0;   // the line's descriptor
    std::string RealName;
    std::string UserHandle; // the caller's handle: the user ID
    int Security = 0;
    int MinutesLeft = 0;
    int Emulation = 1; // 0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 MaxGfx
    int Node = 0;
};

// Reads the drop file. False when it cannot be read or is not a DOOR32.SYS file; `error`
// then says why.
bool read_drop_file(const std::string& path, DropFile& drop, std::string& error);

// The line that the drop file gives (a descriptor for `port_handle` unless the command line
// gave one, telnet on a telnet line, the caller's terminal), and its node as TASK, which
// names the log file and the BBS's user record.
void use_drop_file_line(const DropFile& drop, bool port_given, int& port_handle);

// Reads the drop file of -D, or ends the process with errorlevel 1 and the reason on
// standard output before anything else is touched.
DropFile read_drop_file_or_exit(const std::string& path);
