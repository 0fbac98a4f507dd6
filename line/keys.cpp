// Key input and line editing on top of the port layer.
#include "line/keys.h"
#include <algorithm>

#include "common/log.h"
#include "line/port.h"

#include <cstdint>
#include <vector>

int LineCount = 0;

namespace {

// Keys pushed back by a prompt for the next reader, last in first out. The slots are made on
// first use and double when a push finds them full.
struct UnpressStack {
    int top = -1;
    int capacity = 16;
    std::vector<int16_t> slots;

    void ensure() {
        if (slots.empty())
            slots.assign(static_cast<size_t>(capacity), 0);
    }
};

UnpressStack Unpressed;

// An escape sequence longer than this is no key: reading stops there.
constexpr int MaxSequenceLength = 16;

bool printable(int key) {
    return key >= 0x20 && key <= 0x7E;
}

void put_char(int key) {
    char c = static_cast<char>(key);
    put(&c, 1);
}

// The text from the cursor to its end and a blank over the character that went away, then
// the cursor brought back over what was sent.
void redraw(const std::string& buffer, size_t cursor) {
    int sent = put_printf("%s ", buffer.c_str() + cursor);
    put_printf("\x1b[%dD", sent);
}

} // namespace

int get_key(int echo) {
    Unpressed.ensure();
    int key;
    if (Unpressed.top >= 0) {
        key = Unpressed.slots[static_cast<size_t>(Unpressed.top--)];
        log_message(75, "Returning unpressed key %d", key);
    } else {
        key = Port.Handle != 0 ? get_remote_char() : get_local_char();
    }
    if (echo == 1 && printable(key))
        put_char(key);
    return key;
}

void unpress(int key) {
    Unpressed.ensure();
    ++Unpressed.top;
    if (Unpressed.top >= Unpressed.capacity) {
        Unpressed.capacity *= 2;
        Unpressed.slots.resize(static_cast<size_t>(Unpressed.capacity), 0);
    }
    log_message(75, "Unpressing \"%02x\" means there will be %d keys unpressed", key,
                Unpressed.top + 1);
    Unpressed.slots[static_cast<size_t>(Unpressed.top)] = static_cast<int16_t>(key);
}

int csi_key() {
    return sequence_key([] { return get_key(0); });
}

int sequence_key(const std::function<int()>& next) {
    const int introducer = next();
    if (introducer != '[' && introducer != 'O')
        return 0;
    // ESC [ may carry parameters and intermediates (0x20 to 0x3F) before the final byte;
    // ESC O is followed by the final byte alone. The first number is the one that counts
    // (ESC [ 3 ~ is Delete, ESC [ 1 ; 5 C is cursor right with Ctrl).
    int number = -1;
    bool first_number = true;
    int key = next();
    for (int n = 0; introducer == '[' && key >= 0x20 && key <= 0x3F; ++n) {
        if (n == MaxSequenceLength)
            return 0;
        // The number saturates: no key has a parameter this large, and a long run of digits
        // must not overflow.
        if (key >= '0' && key <= '9' && first_number)
            number = std::min((number < 0 ? 0 : number * 10) + (key - '0'), 100000);
        else
            first_number = false;
        key = next();
    }
    log_message(75, "CSI sequence: %c", key);
    switch (key) {
    case 'A':
        return KeyUp;
    case 'B':
        return KeyDown;
    case 'C':
        return KeyRight;
    case 'D':
        return KeyLeft;
    case 'H':
        return KeyHome;
    case 'F':
    case 'K':
        return KeyEnd;
    case '~':
        switch (introducer == '[' ? number : -1) {
        case 1:
        case 7:
            return KeyHome;
        case 2:
            return KeyInsert;
        case 3:
            return KeyDelete;
        case 4:
        case 8:
            return KeyEnd;
        case 5:
            return KeyPgUp;
        case 6:
            return KeyPgDn;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

int doorway_key() {
    return scan_code_key(get_key(0));
}

int scan_code_key(int scan) {
    log_message(75, "Doorway sequence: %c", scan);
    switch (scan) {
    case 0x47:
        return KeyHome;
    case 0x48:
        return KeyUp;
    case 0x49:
        return KeyPgUp;
    case 0x4B:
        return KeyLeft;
    case 0x4D:
        return KeyRight;
    case 0x4F:
        return KeyEnd;
    case 0x50:
        return KeyDown;
    case 0x51:
        return KeyPgDn;
    case 0x52:
        return KeyInsert;
    case 0x53:
        return KeyDelete;
    default:
        return 0;
    }
}

int get_prompt_key(int echo) {
    int key = get_key(echo);
    if (key == 27)
        return csi_key();
    // A Doorway pair: its scan code is no key of its own ("H" of cursor up is not "h").
    return key == 0 ? doorway_key() : key;
}

void get_string(std::string& buffer, int length) {
    if (length <= 0)
        return;
    buffer.clear();
    while (static_cast<int>(buffer.size()) < length) {
        int key = get_key(0);
        if (key == 13)
            break;
        // Cursor left and Delete erase like backspace; the rest of any other escape sequence
        // or Doorway pair is dropped with it.
        if (key == 27)
            key = csi_key();
        else if (key == 0)
            key = doorway_key();
        if (key == 8 || key == 127 || key == KeyLeft || key == KeyDelete) {
            if (!buffer.empty()) {
                put("\x08 \x08", 3);
                buffer.pop_back();
            }
        } else if (printable(key)) {
            buffer += static_cast<char>(key);
            put_char(key);
        }
    }
}

void edit_line(std::string& buffer, int max, int position, int column) {
    enum class Update { None, Move, Redraw, BackRedraw };
    size_t cursor = position < 0 ? 0 : static_cast<size_t>(position);
    if (cursor > buffer.size())
        cursor = buffer.size();
    const size_t limit = max < 0 ? 0 : static_cast<size_t>(max);
    for (;;) {
        int key = get_key(0);
        log_message(77, "Key pressed was %02x", key);
        if (key == 27)
            key = csi_key();
        else if (key == 0)
            key = doorway_key();
        // Codes above 256 are told apart by their low byte (the scan code).
        if (key > 256)
            key = 256 + (key & 0xFF);

        Update update = Update::None;
        if (key == 13)
            return;
        switch (key) {
        case KeyLeft:
            if (cursor > 0) {
                --cursor;
                update = Update::Move;
            }
            break;
        case KeyHome:
            if (cursor > 0) {
                cursor = 0;
                update = Update::Move;
            }
            break;
        case KeyRight:
            if (cursor < buffer.size()) {
                ++cursor;
                update = Update::Move;
            }
            break;
        case KeyEnd:
            if (cursor < buffer.size()) {
                cursor = buffer.size();
                update = Update::Move;
            }
            break;
        case 8:
            if (cursor > 0) {
                buffer.erase(cursor - 1, 1);
                --cursor;
                update = Update::BackRedraw;
            }
            break;
        case 127:
            // DEL is what Backspace sends on today's terminals: with no character under the
            // cursor it erases the one before it.
            if (cursor < buffer.size()) {
                buffer.erase(cursor, 1);
                update = Update::Redraw;
            } else if (cursor > 0) {
                buffer.erase(cursor - 1, 1);
                --cursor;
                update = Update::BackRedraw;
            }
            break;
        case KeyDelete:
            if (cursor < buffer.size()) {
                buffer.erase(cursor, 1);
                update = Update::Redraw;
            }
            break;
        default:
            if (printable(key) && cursor < limit) {
                if (cursor == buffer.size())
                    buffer += static_cast<char>(key);
                else
                    buffer[cursor] = static_cast<char>(key);
                ++cursor;
                put_char(key);
            }
            break;
        }

        switch (update) {
        case Update::None:
            break;
        case Update::Move:
            put_printf("\r\x1b[%dC", column + static_cast<int>(cursor));
            break;
        case Update::BackRedraw:
            put("\x08", 1);
            redraw(buffer, cursor);
            break;
        case Update::Redraw:
            redraw(buffer, cursor);
            break;
        }
    }
}

void clear_screen() {
    // Today's terminals leave the cursor where it was when the screen is erased.
    put("\x1b[2J\x1b[H", 7);
    LineCount = 1;
}

void clear_eol() {
    put("\x1b[K", 3);
}
