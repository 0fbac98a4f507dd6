// What a caller types, in the caller's character set.
#include "line/charinput.h"

#include "common/charset.h"
#include "posix/os.h"

#include <algorithm>
#include <bitset>

namespace {

// The bytes above 0x7F that a single-byte set shows as characters, found once per set by
// converting each byte to UTF-8: a byte the C library cannot convert, or that becomes a
// control character, is none.
const std::bitset<256>& printable_high_bytes(const std::string& charset) {
    static std::string cached_set;
    static std::bitset<256> cached;
    static bool filled = false;
    if (filled && cached_set == charset)
        return cached;
    cached.reset();
    const std::string setting = charset_setting(charset);
    if (setting.empty() || setting == "CP437") {
        // CP437 draws every byte, and a set the system cannot convert shows the bytes as
        // they are, as CP437 does.
        for (int b = 0x80; b < 0x100; ++b)
            cached.set(static_cast<size_t>(b));
    } else {
        for (int b = 0x80; b < 0x100; ++b) {
            const char byte = static_cast<char>(b);
            std::string utf8;
            if (!os::convert_text(setting, "UTF-8", std::string_view(&byte, 1), utf8))
                continue;
            size_t length = 0;
            const long code = utf8_code_point(utf8, length);
            if (code >= 0xA0 && length == utf8.size())
                cached.set(static_cast<size_t>(b));
        }
    }
    cached_set = charset;
    filled = true;
    return cached;
}

} // namespace

InputSet input_set(const std::string& charset) {
    if (charset == "UTF-8")
        return InputSet::Utf8;
    if (charset == "ASCII")
        return InputSet::Ascii;
    // The caller's set is asked for at every character of a listing: the last answer is kept.
    static std::string last_charset;
    static InputSet last_set = InputSet::SingleByte;
    if (charset == last_charset)
        return last_set;
    const std::string setting = charset_setting(charset);
    last_set = setting == "UTF-8"   ? InputSet::Utf8
               : setting == "ASCII" ? InputSet::Ascii
                                    : InputSet::SingleByte;
    last_charset = charset;
    return last_set;
}

size_t utf8_sequence_length(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

bool utf8_continues(unsigned char lead, size_t index, unsigned char byte) {
    if ((byte & 0xC0) != 0x80)
        return false;
    if (index != 1)
        return true;
    switch (lead) {
    case 0xE0:
        return byte >= 0xA0; // shorter forms are overlong
    case 0xED:
        return byte <= 0x9F; // U+D800 to U+DFFF are surrogates
    case 0xF0:
        return byte >= 0x90;
    case 0xF4:
        return byte <= 0x8F; // nothing above U+10FFFF
    default:
        return true;
    }
}

long utf8_code_point(std::string_view text, size_t& length) {
    length = 0;
    if (text.empty())
        return -1;
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) {
        length = 1;
        return lead;
    }
    const size_t need = utf8_sequence_length(lead);
    if (need == 0 || text.size() < need)
        return -1;
    long code = lead & (0xFF >> (need + 1));
    for (size_t i = 1; i < need; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (!utf8_continues(lead, i, byte))
            return -1;
        code = (code << 6) | (byte & 0x3F);
    }
    length = need;
    return code;
}

bool printable_byte(unsigned char byte, const std::string& charset) {
    if (byte < 0x80)
        return byte >= 0x20 && byte <= 0x7E;
    if (input_set(charset) != InputSet::SingleByte)
        return false;
    return printable_high_bytes(charset).test(byte);
}

bool printable_utf8(std::string_view character) {
    size_t length = 0;
    const long code = utf8_code_point(character, length);
    if (code < 0 || length != character.size())
        return false;
    return code < 0x80 ? code >= 0x20 && code <= 0x7E : code >= 0xA0;
}

size_t next_character(std::string_view text, size_t at, const std::string& charset) {
    if (at >= text.size())
        return text.size();
    if (input_set(charset) != InputSet::Utf8)
        return at + 1;
    size_t length = 0;
    utf8_code_point(text.substr(at), length);
    return at + std::max<size_t>(length, 1);
}

size_t previous_character(std::string_view text, size_t at, const std::string& charset) {
    if (at == 0)
        return 0;
    at = std::min(at, text.size());
    if (input_set(charset) != InputSet::Utf8)
        return at - 1;
    // The sequence that ends at `at` begins at most three bytes earlier; a byte that is part
    // of no valid sequence ending there steps back alone.
    for (size_t back = 2; back <= 4 && back <= at; ++back) {
        size_t length = 0;
        if (utf8_code_point(text.substr(at - back, back), length) >= 0 && length == back)
            return at - back;
    }
    return at - 1;
}

int character_columns(std::string_view character, const std::string& charset) {
    if (character.empty() || character[0] == '\n' || character[0] == '\r')
        return 0; // line ends take no column
    if (input_set(charset) != InputSet::Utf8)
        return static_cast<int>(character.size());
    size_t length = 0;
    const long code = utf8_code_point(character, length);
    if (code < 0x300)
        return 1; // no wide or combining character below U+0300; an invalid byte shows as one
    return os::character_columns(static_cast<unsigned>(code));
}

int text_columns(std::string_view text, const std::string& charset) {
    if (input_set(charset) != InputSet::Utf8)
        return static_cast<int>(
            text.size() - static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
                return c == '\n' || c == '\r';
            })));
    int columns = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t next = next_character(text, at, charset);
        columns += character_columns(text.substr(at, next - at), charset);
        at = next;
    }
    return columns;
}

size_t column_prefix_length(std::string_view text, size_t columns, const std::string& charset,
                            size_t max_bytes) {
    const size_t limit = std::min(text.size(), max_bytes);
    if (input_set(charset) != InputSet::Utf8) {
        // One column a byte, none for a line end.
        size_t used = 0;
        size_t at = 0;
        for (; at < limit; ++at) {
            const bool line_end = text[at] == '\n' || text[at] == '\r';
            if (!line_end && used == columns)
                break;
            used += line_end ? 0 : 1;
        }
        return at;
    }
    size_t used = 0;
    size_t at = 0;
    while (at < limit) {
        const size_t next = next_character(text, at, charset);
        const size_t width =
            static_cast<size_t>(character_columns(text.substr(at, next - at), charset));
        if (next > limit || used + width > columns)
            break;
        used += width;
        at = next;
    }
    return at;
}

size_t whole_prefix_length(std::string_view text, size_t max_bytes, const std::string& charset) {
    if (text.size() <= max_bytes)
        return text.size();
    size_t at = 0;
    for (;;) {
        const size_t next = next_character(text, at, charset);
        if (next > max_bytes)
            return at;
        at = next;
    }
}
