// Key and line input: what the caller types (the input, at the local console) is read by the
// line reader and then by the line editor. The line reader agrees with a plain reference on
// plain typing (printable characters, backspace, delete, Enter) and never keeps more than it
// may or anything unprintable; the line editor keeps to its room and to printable text.
#include "common/keys.h"
#include "common/port.h"
#include "fuzz_support.h"

#include <cstdint>

namespace {

bool printable_text(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c > 0x7e)
            return false;
    return true;
}

// get_string on keys that are only printable characters, 8, 127 and 13.
std::string plain_line(const std::string& keys, size_t length) {
    std::string line;
    for (unsigned char c : keys) {
        if (line.size() >= length || c == 13)
            break;
        if (c == 8 || c == 127) {
            if (!line.empty())
                line.pop_back();
        } else {
            line += static_cast<char>(c);
        }
    }
    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setup_process();
    if (size < 2)
        return 0;
    const int length = data[0] % 80 + 1;
    const std::string keys(reinterpret_cast<const char*>(data) + 1, size - 1);
    bool plain = true;
    for (unsigned char c : keys)
        plain = plain && (c == 8 || c == 127 || c == 13 || (c >= 0x20 && c <= 0x7e));

    fuzz::console_keys(keys);
    Port = PortSettings{};
    port_setup(80, 24, 1, 0);
    std::string line = "unchanged";
    bool ended = false;
    try {
        get_string(line, length);
    } catch (const fuzz::ProgramExit&) {
        ended = true;
    }
    if (!ended) {
        fuzz::check(line.size() <= static_cast<size_t>(length), "a line keeps to its length");
        fuzz::check(printable_text(line), "a line holds printable characters only");
        if (plain)
            fuzz::check(line == plain_line(keys, static_cast<size_t>(length)),
                        "plain typing gives the plain line");
        // The rest of the keys edit the line read.
        std::string edited = line;
        try {
            edit_line(edited, length, static_cast<int>(edited.size()) / 2, 1);
        } catch (const fuzz::ProgramExit&) {
        }
        fuzz::check(edited.size() <= static_cast<size_t>(length),
                    "an edited line keeps to its room");
        fuzz::check(printable_text(edited), "an edited line holds printable characters only");
    }
    return 0;
}
