// DOOR32.SYS: reading it, and the line it tells of.
#include "line/dropfile.h"

#include "line/port.h"
#include "posix/os.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A whole decimal number (blanks around it allowed); false for anything else.
bool whole_number(const std::string& text, int& value) {
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    long number = std::strtol(start, &end, 10);
    if (end == start || errno == ERANGE || number < -1000000 || number > 1000000)
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end != '\0')
        return false;
    value = static_cast<int>(number);
    return true;
}

} // namespace

bool read_drop_file(const std::string& path, DropFile& drop, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    // Only the first 11 lines count; a drop file is small, so the read is bounded.
    std::vector<std::string> lines(1);
    int c;
    size_t total = 0;
    while ((c = std::fgetc(f)) != EOF && lines.size() <= 11 && ++total < 65536) {
        if (c == '\n')
            lines.emplace_back();
        else if (c != '\r')
            lines.back() += static_cast<char>(c);
    }
    std::fclose(f);
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    if (lines.size() < 11) {
        error = "it has " + std::to_string(lines.size()) + " lines, not 11";
        return false;
    }
    struct Number {
        int line;
        int* value;
    };
    const Number numbers[] = {{1, &drop.CommType},    {2, &drop.Handle},     {8, &drop.Security},
                              {9, &drop.MinutesLeft}, {10, &drop.Emulation}, {11, &drop.Node}};
    for (const Number& n : numbers) {
        if (!whole_number(lines[static_cast<size_t>(n.line - 1)], *n.value)) {
            error = "line " + std::to_string(n.line) + " is not a number";
            return false;
        }
    }
    if (drop.CommType < 0 || drop.CommType > 2) {
        error = "line 1: comm type " + std::to_string(drop.CommType) + " is not 0, 1 or 2";
        return false;
    }
    // -1 is what a BBS writes when the door runs on standard input and output.
    if (drop.CommType != 0 && drop.Handle < 0 && !(drop.CommType == 2 && drop.Handle == -1)) {
        error = "line 2: handle " + std::to_string(drop.Handle) + " is not a descriptor";
        return false;
    }
    if (drop.MinutesLeft < 0) {
        error = "line 9: minutes left " + std::to_string(drop.MinutesLeft) + " below 0";
        return false;
    }
    drop.RealName = lines[5];
    drop.UserHandle = lines[6];
    if (drop.UserHandle.empty()) {
        error = "line 7: no user handle";
        return false;
    }
    return true;
}

void use_drop_file_line(const DropFile& drop, bool port_given, int& port_handle) {
    if (!port_given) {
        // Comm type 0 is the local console; a telnet handle of -1 means the door runs on
        // standard input and output.
        port_handle = drop.CommType == 0 || drop.Handle < 0 ? 0 : drop.Handle;
        if (port_handle != 0)
            RequestedLine.Telnet = drop.CommType == 2 ? 1 : 0;
    }
    os::set_environment("TASK", std::to_string(drop.Node));
    RequestedLine.Ascii = drop.Emulation == 0;
}

DropFile read_drop_file_or_exit(const std::string& path) {
    DropFile drop;
    std::string error;
    if (!read_drop_file(path, drop, error)) {
        std::printf("Unable to use the drop file %s: %s\n", path.c_str(), error.c_str());
        std::fflush(stdout);
        std::exit(1);
    }
    return drop;
}
