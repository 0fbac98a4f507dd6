// DOOR32.SYS, the drop file that today's BBSes write for a door: 11 lines telling the line,
// the caller and the time left.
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
