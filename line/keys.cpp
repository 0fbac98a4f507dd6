// Key input and line editing on top of the port layer.
#include "line/keys.h"
#include <algorithm>

#include "common/log.h"
#include "common/user.h"
#include "line/charinput.h"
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

void put_text(const std::string& text) {
    put(text.data(), static_cast<int>(text.size()));
}

// Reads the bytes after the lead byte of a UTF-8 sequence. True with the whole sequence in
// `character`; false when a byte broke it: that byte is pushed back to be read as the next
// key, and nothing of the sequence is kept.
bool read_utf8_rest(unsigned char lead, std::string& character) {
    character.assign(1, static_cast<char>(lead));
    const size_t length = utf8_sequence_length(lead);
    if (length == 0)
        return false;
    while (character.size() < length) {
        const int key = get_key(0);
        if (key < 0 || key > 255 ||
            !utf8_continues(lead, character.size(), static_cast<unsigned char>(key))) {
            log_message(77, "Broken UTF-8 sequence: %02x read after %zu bytes", key,
                        character.size());
            unpress(key);
            character.clear();
            return false;
        }
        character += static_cast<char>(key);
    }
    return true;
}

} // namespace

int get_character_key(std::string& character) {
    const std::string& charset = User.Charset;
    for (;;) {
        character.clear();
        const int key = get_key(0);
        if (key < 0 || key > 255)
            return key;
        const auto byte = static_cast<unsigned char>(key);
        if (byte < 0x80 || input_set(charset) != InputSet::Utf8) {
            if (!printable_byte(byte, charset))
                return key;
            character.assign(1, static_cast<char>(byte));
            return KeyCharacter;
        }
        if (read_utf8_rest(byte, character) && printable_utf8(character))
            return KeyCharacter;
        log_message(77, "Dropped a byte sequence that is no character: %02x", key);
    }
}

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
    // ESC [ row ; column R answers a cursor position request.
    if (key == 'R' && introducer == '[' && number >= 0)
        return KeyReport;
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
    for (;;) {
        int key = get_key(echo);
        if (key == 27) {
            key = csi_key();
            if (key == KeyReport)
                continue;
            return key;
        }
        // A Doorway pair: its scan code is no key of its own ("H" of cursor up is not "h").
        if (key == 0)
            return doorway_key();
        // The other bytes of a UTF-8 character are no keys of their own either.
        if (key >= 0x80 && key <= 0xFF && input_set(User.Charset) == InputSet::Utf8) {
            std::string character;
            read_utf8_rest(static_cast<unsigned char>(key), character);
        }
        return key;
    }
}

namespace {

// Takes the character just erased at the end of the line off the screen: back over its
// columns, blanks over them and back again. A mark drawn on the character before it goes
// by drawing that character anew.
void erase_at_end(const std::string& text, const std::string& erased) {
    const std::string& charset = User.Charset;
    const int columns = character_columns(erased, charset);
    if (columns > 0) {
        put_text(std::string(static_cast<size_t>(columns), '\x08') +
                 std::string(static_cast<size_t>(columns), ' ') +
                 std::string(static_cast<size_t>(columns), '\x08'));
        return;
    }
    const size_t base = previous_character(text, text.size(), charset);
    const std::string before = text.substr(base);
    put_text(std::string(static_cast<size_t>(character_columns(before, charset)), '\x08') + before);
}

} // namespace

void get_string(std::string& buffer, int length) {
    if (length <= 0)
        return;
    const size_t limit = static_cast<size_t>(length);
    buffer.clear();
    while (buffer.size() < limit) {
        std::string character;
        int key = get_character_key(character);
        if (key == KeyCharacter) {
            // A character that would not fit whole is refused like a key past the limit.
            if (buffer.size() + character.size() <= limit) {
                buffer += character;
                put_text(character);
            }
            continue;
        }
        if (key == 13)
            break;
        // Cursor left and Delete erase like backspace; the rest of any other escape sequence
        // or Doorway pair is dropped with it.
        if (key == 27)
            key = csi_key();
        else if (key == 0)
            key = doorway_key();
        if ((key == 8 || key == 127 || key == KeyLeft || key == KeyDelete) && !buffer.empty()) {
            const size_t start = previous_character(buffer, buffer.size(), User.Charset);
            const std::string erased = buffer.substr(start);
            buffer.resize(start);
            erase_at_end(buffer, erased);
        }
    }
}

namespace {

// The line being edited by edit_line and what the screen shows of it.
struct EditedLine {
    std::string& text;
    size_t cursor;       // a byte offset between two characters
    int column;          // screen columns left of the text's first character
    std::string charset; // the caller's set

    int columns_to(size_t at) const {
        return text_columns(std::string_view(text).substr(0, at), charset);
    }
    // Back to the line's start, then right to the cursor.
    void move() const { put_printf("\r\x1b[%dC", column + columns_to(cursor)); }
    // The screen's cursor stands at `start`: the text from there to its end and `blanks`
    // blanks over what went away, then the cursor brought back to `cursor`.
    void redraw(size_t start, int blanks) const {
        std::string line = text.substr(start);
        line.append(static_cast<size_t>(blanks), ' ');
        const int back = text_columns(line, charset) - (columns_to(cursor) - columns_to(start));
        put_text(line);
        if (back > 0)
            put_printf("\x1b[%dD", back);
    }
    // The character at `at` has been erased, the cursor stands there: the screen follows.
    void erased(const std::string& character, bool backwards) const {
        const int columns = character_columns(character, charset);
        if (columns > 0) {
            if (backwards)
                put_text(std::string(static_cast<size_t>(columns), '\x08'));
            redraw(cursor, columns);
            return;
        }
        // A mark drawn on the character before it: that character is drawn anew.
        const size_t base = previous_character(text, cursor, charset);
        put_text(std::string(static_cast<size_t>(columns_to(cursor) - columns_to(base)), '\x08'));
        redraw(base, 1);
    }
};

} // namespace

void edit_line(std::string& buffer, int max, int position, int column) {
    EditedLine line{buffer, 0, column, User.Charset};
    size_t& cursor = line.cursor;
    // The cursor starts between two characters, at or before the position asked for.
    const size_t wanted = position < 0 ? 0 : static_cast<size_t>(position);
    cursor = 0;
    while (cursor < buffer.size()) {
        const size_t next = next_character(buffer, cursor, line.charset);
        if (next > wanted)
            break;
        cursor = next;
    }
    const size_t limit = max < 0 ? 0 : static_cast<size_t>(max);
    for (;;) {
        std::string character;
        int key = get_character_key(character);
        log_message(77, "Key pressed was %02x",
                    key == KeyCharacter ? static_cast<unsigned char>(character[0]) : key);
        if (key == 27)
            key = csi_key();
        else if (key == 0)
            key = doorway_key();
        // Codes above 256 are told apart by their low byte (the scan code).
        if (key > 256 && key != KeyCharacter)
            key = 256 + (key & 0xFF);
        if (key == 13)
            return;

        const size_t next = next_character(buffer, cursor, line.charset);
        const size_t previous = previous_character(buffer, cursor, line.charset);
        auto erase = [&](size_t from, size_t to, bool backwards) {
            const std::string gone = buffer.substr(from, to - from);
            buffer.erase(from, to - from);
            cursor = from;
            line.erased(gone, backwards);
        };
        switch (key) {
        case KeyLeft:
            if (cursor > 0) {
                cursor = previous;
                line.move();
            }
            break;
        case KeyHome:
            if (cursor > 0) {
                cursor = 0;
                line.move();
            }
            break;
        case KeyRight:
            if (cursor < buffer.size()) {
                cursor = next;
                line.move();
            }
            break;
        case KeyEnd:
            if (cursor < buffer.size()) {
                cursor = buffer.size();
                line.move();
            }
            break;
        case 8:
            if (cursor > 0)
                erase(previous, cursor, true);
            break;
        case 127:
            // DEL is what Backspace sends on today's terminals: with no character under the
            // cursor it erases the one before it.
            if (cursor < buffer.size())
                erase(cursor, next, false);
            else if (cursor > 0)
                erase(previous, cursor, true);
            break;
        case KeyDelete:
            if (cursor < buffer.size())
                erase(cursor, next, false);
            break;
        case KeyCharacter: {
            // Overwrite: the character under the cursor (none at the end) is replaced. The
            // text may not grow past the limit, and nothing is typed at or past it.
            const size_t replaced = next - cursor;
            const size_t size = buffer.size() - replaced + character.size();
            if (cursor + character.size() > limit || (size > limit && size > buffer.size()))
                break;
            const int old_columns =
                character_columns(std::string_view(buffer).substr(cursor, replaced), line.charset);
            buffer.replace(cursor, replaced, character);
            cursor += character.size();
            put_text(character);
            // A character of another width moves what stands after it.
            const int new_columns = character_columns(character, line.charset);
            if (replaced > 0 && new_columns != old_columns)
                line.redraw(cursor, std::max(old_columns - new_columns, 0));
            break;
        }
        default:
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
