// Key decoding for the editor.
#include "editor/input.h"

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
        case 0: {
            const int key = scan_code_key(next_());
            return key != 0 ? key : edkey::None;
        }
        default:
            return byte;
        }
    }
}

// After ESC: the shared decoder of VT sequences.
int KeyDecoder::escape() {
    const int key = sequence_key(next_);
    return key != 0 ? key : edkey::None;
}
