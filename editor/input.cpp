// Key decoding for the editor.
#include "editor/input.h"

namespace {

int scan_key(int scan) {
    switch (scan) {
    case 0x47:
    case 0x48:
    case 0x49:
    case 0x4B:
    case 0x4D:
    case 0x4F:
    case 0x50:
    case 0x51:
    case 0x52:
    case 0x53:
        return 256 + scan;
    default:
        return edkey::None;
    }
}

// The key of a VT "ESC [ n ~" sequence.
int tilde_key(int n) {
    switch (n) {
    case 1:
    case 7:
        return edkey::Home;
    case 2:
        return edkey::Insert;
    case 3:
        return edkey::Delete;
    case 4:
    case 8:
        return edkey::End;
    case 5:
        return edkey::PageUp;
    case 6:
        return edkey::PageDown;
    default:
        return edkey::None;
    }
}

} // namespace

int KeyDecoder::read() {
    for (;;) {
        int byte = next_();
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
        case 0:
            return scan_key(next_());
        default:
            return byte;
        }
    }
}

// After ESC: "[" or "O", then parameter bytes, then the final byte.
int KeyDecoder::escape() {
    int lead = next_();
    if (lead != '[' && lead != 'O')
        return edkey::None;
    int number = 0;
    int byte = next_();
    // Parameter and intermediate bytes run up to a final byte from "@" to "~"; only the first
    // number counts. A sequence that never ends is cut off after a few bytes.
    for (int count = 0; byte >= 0x20 && byte < 0x40; ++count) {
        if (count > 16)
            return edkey::None;
        if (byte >= '0' && byte <= '9' && number < 1000)
            number = number * 10 + (byte - '0');
        byte = next_();
    }
    switch (byte) {
    case 'A':
        return edkey::Up;
    case 'B':
        return edkey::Down;
    case 'C':
        return edkey::Right;
    case 'D':
        return edkey::Left;
    case 'H':
        return edkey::Home;
    case 'F':
    case 'K':
        return edkey::End;
    case '~':
        return tilde_key(number);
    default:
        return edkey::None;
    }
}
