// The control file: the text settings come out as a plain reading of the file says (pieces
// of at most 254 characters, a NUL ending what is seen of a piece, comment lines skipped,
// the keyword in any letter case followed by a colon and one blank, the later line winning).
#include "common/control.h"
#include "fuzz_support.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>

namespace {

// The text keywords that no earlier pattern of the parser can catch, and their fields.
struct TextKeyword {
    const char* name;
    std::optional<std::string> SystemControl::*field;
};
const TextKeyword Keywords[] = {
    {"UserBase", &SystemControl::UserBase}, {"NewsBase", &SystemControl::NewsBase},
    {"NewsList", &SystemControl::NewsList}, {"HelpDir", &SystemControl::HelpDir},
    {"Editor", &SystemControl::Editor},     {"Domain", &SystemControl::Domain},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setup_process();
    // NewsBase first, so that a file without one does not end the run; the input may set it
    // again.
    const std::string text =
        "NewsBase: /news\n" + std::string(reinterpret_cast<const char*>(data), size);
    fuzz::write_file(fuzz::scratch() + "/Vek.Ctl", text);
    ::setenv("VEKDIR", fuzz::scratch().c_str(), 1);
    try {
        load_system_control();
    } catch (const fuzz::ProgramExit&) {
        fuzz::check(false, "NewsBase is always set");
    }

    std::map<std::string, std::optional<std::string>> expected;
    bool continuing = false;
    size_t at = 0;
    while (at < text.size()) {
        // One read: up to 254 characters, or up to and including a newline.
        size_t end = text.find('\n', at);
        size_t length =
            std::min(end == std::string::npos ? text.size() - at : end - at + 1, size_t{254});
        std::string piece = text.substr(at, length);
        at += length;
        piece = piece.substr(0, piece.find('\0'));
        bool tail = continuing;
        continuing = !piece.ends_with('\n');
        (void)tail; // every piece counts as a line in this file
        if (piece.ends_with("\r\n"))
            piece.erase(piece.size() - 2, 1);
        if (piece.empty() || piece[0] == '%' || piece[0] == ';')
            continue;
        if (piece.ends_with('\n')) {
            piece.pop_back();
            if (piece.ends_with('\r'))
                piece.pop_back();
        }
        for (const TextKeyword& k : Keywords) {
            size_t n = std::strlen(k.name);
            if (piece.size() >= n + 2 && strncasecmp(piece.c_str(), k.name, n) == 0 &&
                piece[n] == ':' && piece[n + 1] == ' ' && piece.find('\0') == std::string::npos)
                expected[k.name] = piece.substr(n + 2);
        }
    }
    for (const TextKeyword& k : Keywords)
        fuzz::check(Sys.*k.field == expected[k.name], "a text setting is read as written");
    return 0;
}
