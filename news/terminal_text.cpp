// Article text made fit for the caller's terminal: controls shown as "?".
#include "news/terminal_text.h"

#include "common/charset.h"
#include "line/charinput.h"
#include "posix/os.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>

namespace {

constexpr char Mark = '?';
constexpr unsigned char Esc = 0x1B;
// A colour sequence longer than this is no colour an ANSI picture uses.
constexpr size_t MaxColourLength = 64;

enum class SetKind { Utf8, Cp437, SingleByte };

struct TerminalSet {
    SetKind kind;
    // SingleByte: which of the bytes 0x80-0x9F are C1 controls in the set.
    std::array<bool, 32> c1{};
};

// The bytes 0x80-0x9F of a single-byte set that the set reads as the C1 controls (all of
// them in ISO-8859-x; none in KOI8-R or Windows-1252). A byte the set does not read as a
// character is no control. ASCII has no 8-bit characters: every such byte counts.
TerminalSet single_byte_set(const std::string& setting) {
    TerminalSet set{SetKind::SingleByte, {}};
    for (int byte = 0x80; byte <= 0x9F; ++byte) {
        std::string utf8;
        const char c = static_cast<char>(byte);
        bool control = setting == "ASCII" || setting.empty();
        if (!control && os::convert_text(setting, "UTF-8", std::string_view(&c, 1), utf8))
            control = utf8.size() == 2 && static_cast<unsigned char>(utf8[0]) == 0xC2 &&
                      static_cast<unsigned char>(utf8[1]) <= 0x9F;
        set.c1[byte - 0x80] = control;
    }
    return set;
}

const TerminalSet& terminal_set(const std::string& charset) {
    static auto& known = *new std::map<std::string, TerminalSet>;
    auto found = known.find(charset);
    if (found != known.end())
        return found->second;
    const std::string setting = charset_setting(charset);
    TerminalSet set;
    if (setting == "UTF-8")
        set = {SetKind::Utf8, {}};
    else if (setting == "CP437" || (setting.empty() && shows_bytes_as_they_are(charset)))
        set = {SetKind::Cp437, {}};
    else
        set = single_byte_set(setting);
    return known.emplace(charset, set).first->second;
}

// The length of the colour sequence at text[at] ("ESC [" digits and semicolons "m"); 0 when
// there is none.
size_t colour_sequence(std::string_view text, size_t at) {
    if (at + 2 >= text.size() || text[at + 1] != '[')
        return 0;
    for (size_t k = at + 2; k < text.size() && k - at < MaxColourLength; ++k) {
        const char c = text[k];
        if (c == 'm')
            return k + 1 - at;
        if (!(c >= '0' && c <= '9') && c != ';')
            return 0;
    }
    return 0;
}

// True for the control characters below 0x80 that the use keeps at text[at].
bool kept_control(std::string_view text, size_t at, TextUse use) {
    const char c = text[at];
    if (c == '\t')
        return true;
    if (use != TextUse::Line)
        return c == '\n' || c == '\r';
    // One line: its line end only, LF or CR LF at the very end.
    if (c == '\n')
        return at + 1 == text.size();
    return c == '\r' && at + 2 == text.size() && text[at + 1] == '\n';
}

bool plain_ascii(unsigned char c) {
    return c >= 0x20 && c < 0x7F;
}

} // namespace

std::string terminal_text(std::string_view text, const std::string& charset, TextUse use) {
    const TerminalSet& set = terminal_set(charset);
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (plain_ascii(c)) {
            // Runs of printable ASCII, most of every text, are copied at once.
            size_t end = at + 1;
            while (end < text.size() && plain_ascii(static_cast<unsigned char>(text[end])))
                ++end;
            out.append(text.data() + at, end - at);
            at = end;
            continue;
        }
        if (c < 0x80) {
            if (use == TextUse::ColouredBody && c == Esc) {
                if (size_t length = colour_sequence(text, at)) {
                    out.append(text.data() + at, length);
                    at += length;
                    continue;
                }
            }
            out += kept_control(text, at, use) ? static_cast<char>(c) : Mark;
            ++at;
            continue;
        }
        switch (set.kind) {
        case SetKind::Cp437:
            out += static_cast<char>(c);
            ++at;
            break;
        case SetKind::SingleByte:
            out += c <= 0x9F && set.c1[c - 0x80] ? Mark : static_cast<char>(c);
            ++at;
            break;
        case SetKind::Utf8: {
            size_t length = 0;
            const long code = utf8_code_point(text.substr(at), length);
            if (length == 0 || (code >= 0x80 && code <= 0x9F)) {
                out += Mark;
                at += length == 0 ? 1 : length;
            } else {
                out.append(text.data() + at, length);
                at += length;
            }
            break;
        }
        }
    }
    return out;
}

size_t unfinished_tail(std::string_view text, const std::string& charset, TextUse use) {
    size_t tail = 0;
    if (terminal_set(charset).kind == SetKind::Utf8) {
        // A lead byte among the last three bytes whose character needs more than is there.
        for (size_t back = 1; back <= 3 && back <= text.size(); ++back) {
            const unsigned char c = static_cast<unsigned char>(text[text.size() - back]);
            if ((c & 0xC0) == 0x80)
                continue;
            const size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (c >= 0xC2 && c <= 0xF4 && need > back)
                tail = back;
            break;
        }
    }
    if (use == TextUse::ColouredBody) {
        // "ESC", "ESC [" and "ESC [" digits and semicolons, not yet ended.
        const size_t from = text.size() > MaxColourLength ? text.size() - MaxColourLength : 0;
        const size_t esc = text.find_last_of(static_cast<char>(Esc));
        if (esc != std::string_view::npos && esc >= from) {
            bool open = esc + 1 == text.size() || text[esc + 1] == '[';
            for (size_t k = esc + 2; open && k < text.size(); ++k)
                open = (text[k] >= '0' && text[k] <= '9') || text[k] == ';';
            if (open && text.size() - esc > tail)
                tail = text.size() - esc;
        }
    }
    return tail;
}
