// Key decoding for the editor.
#include "editor/input.h"

#include "editor/chars.h"
#include "line/charinput.h"

namespace {

// True when the bytes (a lead byte and more) can still become a valid sequence of `length`.
bool may_continue(std::string bytes, size_t length) {
    bytes.resize(length, '\x80');
    return utf8_sequence_length(bytes, 0) == length;
}

} // namespace

int KeyDecoder::read() {
    for (;;) {
        int byte = next_byte();
        const bool after_cr = after_cr_;
        after_cr_ = byte == '\r';
        if (after_cr && byte == '\n')
            continue;
        switch (byte) {
        case '\r':
        case '\n':
            return edkey::Enter;
        case 8:
        case 127:
            return edkey::Backspace;
        case 27:
            return escape();
        case 0: {
            const int key = scan_code_key(next_());
            return key != 0 ? key : edkey::None;
        }
        default:
            if (utf8_ && byte >= 0x80) {
                const int key = character(byte);
                if (key == edkey::None)
                    continue; // not a character: nothing of it is a key
                return key;
            }
            return byte;
        }
    }
}

int KeyDecoder::next_byte() {
    if (pending_ < 0)
        return next_();
    const int byte = pending_;
    pending_ = -1;
    return byte;
}

// The rest of a UTF-8 character after its lead byte.
int KeyDecoder::character(int lead) {
    const size_t length = utf8_sequence_length(static_cast<unsigned char>(lead));
    if (length == 0)
        return edkey::None;
    text_.assign(1, static_cast<char>(lead));
    while (text_.size() < length) {
        const int byte = next_();
        if (byte < 0 || byte > 0xFF)
            return edkey::None;
        std::string longer = text_ + static_cast<char>(byte);
        if (!may_continue(longer, length)) {
            pending_ = byte;
            return edkey::None;
        }
        text_ = std::move(longer);
    }
    return edkey::Character;
}

// After ESC: the shared decoder of VT sequences.
int KeyDecoder::escape() {
    const int key = sequence_key(next_);
    return key != 0 ? key : edkey::None;
}
