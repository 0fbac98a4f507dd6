// The editor's text under random typing from a UTF-8 terminal: whatever bytes and keys come,
// every line that was changed is valid UTF-8, untouched lines keep their bytes, the cursor
// stands on a character boundary inside the text, the limits hold, and every screen update
// is valid UTF-8 that fits the row (no character is ever sent in part).
//
// Input bytes are typed as they are (so broken sequences reach the key decoder), except:
// 0xF5 to 0xF7 and the two bytes after them type one character from a range of interesting
// code points (Latin letters and combining marks, CJK and Hangul, emoji beyond U+FFFF), and
// 0xF8 to 0xFF send an editing key as a terminal sends it. The first byte picks the wrap
// width and the typing mode.
#include "editor/chars.h"
#include "editor/input.h"
#include "editor/screen.h"
#include "editor/text.h"
#include "editor/veked.h"
#include "fuzz_support.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

// A text to begin with: wide, combining and two-byte characters, a broken byte, CR LF ends.
const std::string Start = "Caf\xc3\xa9 \xc3\xbc"
                          "ber Stra\xc3\x9f"
                          "e\r\n"
                          "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e e\xcc\x81\n"
                          "broken \xc3( here\n"
                          "> quoted \xf0\x9f\x98\x80\n";

std::string utf8_of(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// A code point from one of the ranges, picked by the selector byte and a 16-bit number.
char32_t pick(uint8_t selector, unsigned number) {
    switch (selector) {
    case 0xF5: // Latin letters, and combining marks after them
        return number & 1 ? 0x300 + (number >> 1) % 0x70 : 0xA0 + (number >> 1) % 0x1B0;
    case 0xF6: { // CJK ideographs, Hangul syllables and jamo, fullwidth forms
        const char32_t bases[] = {0x4E00, 0xAC00, 0x1100, 0xFF01};
        return bases[number & 3] + (number >> 2) % 0x100;
    }
    default: // beyond U+FFFF: emoji and their modifiers, CJK extension B
        return number & 1 ? 0x1F300 + (number >> 1) % 0x300 : 0x20000 + (number >> 1);
    }
}

const char* const Keys[] = {"\x1b[A", "\x1b[B", "\x1b[C",  "\x1b[D",
                            "\x1b[H", "\x1b[F", "\x1b[3~", "\x19"};

std::string typed_bytes_of(const uint8_t* data, size_t size) {
    std::string bytes;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = data[i];
        if (b >= 0xF5 && b <= 0xF7 && i + 2 < size) {
            bytes += utf8_of(pick(b, data[i + 1] | (data[i + 2] << 8)));
            i += 2;
        } else if (b >= 0xF8) {
            bytes += Keys[b - 0xF8];
        } else {
            bytes += static_cast<char>(b);
        }
    }
    return bytes;
}

bool on_boundary(const std::string& line, size_t col) {
    size_t at = 0;
    while (at < col)
        at = char_end(line, at, true);
    return at == col;
}

void check(const EditText& text, const std::vector<std::string>& original) {
    fuzz::check(!text.Lines.empty() && text.Lines.size() <= MaxLines, "the line count holds");
    fuzz::check(text.Row < text.Lines.size(), "the cursor's row is a line of the text");
    const std::string& line = text.Lines[text.Row].Text;
    fuzz::check(text.Col <= line.size(), "the cursor is inside its line");
    fuzz::check(on_boundary(line, text.Col), "the cursor stands between two characters");
    for (size_t i = 0; i < text.Lines.size(); ++i) {
        const TextLine& l = text.Lines[i];
        fuzz::check(l.Text.size() <= MaxLineLength, "no line passes the length limit");
        if (l.Touched)
            fuzz::check(is_valid_utf8(l.Text), "every changed line is valid UTF-8");
        else
            fuzz::check(std::find(original.begin(), original.end(), l.Text) != original.end(),
                        "an untouched line keeps its bytes");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    EditText text;
    text.Utf8 = true;
    load_text(text, Start);
    std::vector<std::string> original;
    for (const TextLine& line : text.Lines)
        original.push_back(line.Text);
    text.WrapWidth = 4 + data[0] % 40;
    text.Insert = (data[0] & 0x80) == 0;
    const ScreenSize size_on_screen{6, static_cast<int>(text.WrapWidth) + 2};
    const TypedBytes typed = typed_bytes("UTF-8");

    const std::string bytes = typed_bytes_of(data + 1, size - 1);
    size_t at = 0;
    KeyDecoder keys(
        [&] { return at < bytes.size() ? static_cast<unsigned char>(bytes[at++]) : 13; }, true);
    View view;
    ShownScreen shown;
    while (at < bytes.size()) {
        edit_key(text, keys.read(), keys.text(), typed);
        check(text, original);
        scroll_to_cursor(text, view, size_on_screen);
        const std::string out = update_screen(text, view, "s", "", shown, size_on_screen);
        fuzz::check(is_valid_utf8(out), "what is sent to the terminal is valid UTF-8");
        for (const ShownRow& row : shown.Rows)
            fuzz::check(text_columns(row.Text, 0, row.Text.size(), true) <
                            static_cast<size_t>(size_on_screen.Cols),
                        "a row never reaches the screen's last column");
    }
    // What is saved loads back as the same text.
    EditText again;
    again.Utf8 = true;
    load_text(again, text_bytes(text));
    fuzz::check(text_bytes(again) == text_bytes(text), "the saved text loads back unchanged");
    return 0;
}
