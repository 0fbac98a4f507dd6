// What a caller types, in the caller's character set.
#include "line/charinput.h"

#include "common/charset.h"
#include "posix/os.h"

#include <algorithm>
#include <bitset>

namespace {

struct Range {
    long first, last;
};

// Combining marks and zero-width characters: drawn on the character before them, or not at
// all. The blocks of the common scripts; a rarer mark counts as one column.
constexpr Range ZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD},   {0x05BF, 0x05BF}, {0x05C1, 0x05C2},
    {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A},   {0x064B, 0x065F}, {0x0670, 0x0670},
    {0x06D6, 0x06DC}, {0x06DF, 0x06E4}, {0x06E7, 0x06E8},   {0x06EA, 0x06ED}, {0x0900, 0x0902},
    {0x093C, 0x093C}, {0x0941, 0x0948}, {0x094D, 0x094D},   {0x0E31, 0x0E31}, {0x0E34, 0x0E3A},
    {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},   {0x200B, 0x200F}, {0x202A, 0x202E},
    {0x2060, 0x2064}, {0x20D0, 0x20FF}, {0x302A, 0x302D},   {0x3099, 0x309A}, {0xFE00, 0xFE0F},
    {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
};

// East Asian wide and full-width characters, and the emoji shown as pictures: two columns.
constexpr Range Wide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x303E},
    {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
    {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4},
    {0x17000, 0x18AFF}, {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F251}, {0x1F300, 0x1F64F},
    {0x1F680, 0x1F6FF}, {0x1F7E0, 0x1F7EB}, {0x1F90C, 0x1F9FF}, {0x1FA70, 0x1FAFF},
    {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

template <size_t N> bool in_ranges(const Range (&ranges)[N], long code) {
    const Range* end = ranges + N;
    const Range* r =
        std::lower_bound(ranges, end, code, [](const Range& x, long c) { return x.last < c; });
    return r != end && r->first <= code;
}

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
    const std::string setting = charset_setting(charset);
    if (setting == "UTF-8")
        return InputSet::Utf8;
    return setting == "ASCII" ? InputSet::Ascii : InputSet::SingleByte;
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
    if (character.empty())
        return 0;
    if (input_set(charset) != InputSet::Utf8)
        return static_cast<int>(character.size());
    size_t length = 0;
    const long code = utf8_code_point(character, length);
    if (code < 0x300)
        return 1;
    if (in_ranges(ZeroWidth, code))
        return 0;
    return in_ranges(Wide, code) ? 2 : 1;
}

int text_columns(std::string_view text, const std::string& charset) {
    if (input_set(charset) != InputSet::Utf8)
        return static_cast<int>(text.size());
    int columns = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t next = next_character(text, at, charset);
        columns += character_columns(text.substr(at, next - at), charset);
        at = next;
    }
    return columns;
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
