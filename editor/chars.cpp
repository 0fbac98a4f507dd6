// Characters of the edited text: UTF-8 sequences, combining marks and terminal columns.
#include "editor/chars.h"

#include "posix/os.h"

#include <algorithm>
#include <iterator>

namespace {

bool is_continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The end of one code point (or of one byte that starts none).
size_t sequence_end(std::string_view text, size_t at) {
    const size_t length = utf8_sequence_length(text, at);
    return at + (length > 0 ? length : 1);
}

} // namespace

size_t utf8_sequence_length(std::string_view text, size_t at) {
    if (at >= text.size())
        return 0;
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80)
        return 1;
    size_t length;
    unsigned char low = 0x80; // the range of the second byte
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // no overlong form
        else if (lead == 0xED)
            high = 0x9F; // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F; // nothing past U+10FFFF
    } else {
        return 0;
    }
    if (text.size() - at < length)
        return 0;
    const unsigned char second = static_cast<unsigned char>(text[at + 1]);
    if (second < low || second > high)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if (!is_continuation(static_cast<unsigned char>(text[at + i])))
            return 0;
    return length;
}

char32_t utf8_code_point(std::string_view text, size_t at, size_t length) {
    static const unsigned char LeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t c = static_cast<unsigned char>(text[at]) & LeadMask[length];
    for (size_t i = 1; i < length; ++i)
        c = (c << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    return c;
}

bool is_valid_utf8(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        const size_t length = utf8_sequence_length(text, at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

std::string valid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const size_t length = utf8_sequence_length(text, at);
        if (length == 0) {
            out += '?';
            ++at;
        } else {
            out.append(text.substr(at, length));
            at += length;
        }
    }
    return out;
}

bool is_joining(std::string_view text, size_t at) {
    const size_t length = utf8_sequence_length(text, at);
    return length > 1 && code_point_columns(utf8_code_point(text, at, length)) == 0;
}

int code_point_columns(char32_t c) {
    if (c < 0x300)
        return 1; // no wide or combining character below U+0300
    return os::character_columns(static_cast<unsigned>(c));
}

size_t char_end(std::string_view text, size_t at, bool utf8) {
    if (!utf8)
        return at + 1;
    size_t end = sequence_end(text, at);
    while (end < text.size() && is_joining(text, end))
        end = sequence_end(text, end);
    return end;
}

size_t char_start(std::string_view text, size_t at, bool utf8) {
    if (!utf8)
        return at - 1;
    // Back to a byte that can start a character, then forward over whole characters: the
    // last one that starts before `at` is the one wanted.
    size_t from = at;
    for (;;) {
        from = from > 4 ? from - 4 : 0;
        while (from > 0 && is_continuation(static_cast<unsigned char>(text[from])))
            --from;
        // A mark may belong to a letter further back: go back until a character with a
        // column of its own starts the run.
        if (from == 0 || !is_joining(text, from))
            break;
    }
    size_t start = from;
    for (size_t p = from; p < at;) {
        start = p;
        p = char_end(text, p, true);
    }
    return start;
}

size_t char_columns(std::string_view text, size_t at, size_t end, bool utf8) {
    if (!utf8 || end <= at)
        return end > at ? 1 : 0;
    const size_t length = utf8_sequence_length(text, at);
    if (length == 0)
        return 1;
    const int columns = code_point_columns(utf8_code_point(text, at, length));
    return columns == 0 ? 1 : static_cast<size_t>(columns);
}

size_t text_columns(std::string_view text, size_t from, size_t to, bool utf8) {
    if (!utf8)
        return to > from ? to - from : 0;
    size_t columns = 0;
    for (size_t p = from; p < to;) {
        const size_t end = char_end(text, p, true);
        columns += char_columns(text, p, end, true);
        p = end;
    }
    return columns;
}

size_t index_at_column(std::string_view text, size_t column, bool utf8) {
    if (!utf8)
        return std::min(column, text.size());
    size_t at = 0;
    size_t columns = 0;
    while (at < text.size()) {
        const size_t end = char_end(text, at, true);
        const size_t width = char_columns(text, at, end, true);
        if (columns + width > column)
            break;
        columns += width;
        at = end;
    }
    return at;
}
