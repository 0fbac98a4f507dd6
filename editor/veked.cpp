// veked: start-up, the key loop, save and the exit routine.
#include "editor/veked.h"

#include "common/charset.h"
#include "common/colours.h"
#include "common/control.h"
#include "common/exit.h"
#include "common/log.h"
#include "editor/chars.h"
#include "editor/input.h"
#include "editor/screen.h"
#include "editor/text.h"
#include "line/keys.h"
#include "line/port.h"
#include "posix/os.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Exit statuses.
constexpr int Saved = 0;
constexpr int Aborted = 1;
constexpr int CarrierLost = 2;

// The port layer gives up a read after this long without a byte; this many such reads in a
// row end the edit (ten minutes without a key).
constexpr int ReadDeadlineSeconds = 120;
constexpr int IdleReadsAllowed = 5;

[[noreturn]] void show_usage() {
    std::fputs("\nUSAGE: veked <port handle> <file>\n\n"
               "  <port handle>  the open descriptor of the caller's line (0: the local console)\n"
               "  <file>         the message file to edit in place\n\n"
               "The screen size is taken from LINES and COLUMNS (default 24 by 80).\n"
               "Exit status: 0 saved, 1 not saved, 2 carrier lost.\n\n",
               stdout);
    std::fflush(stdout);
    std::exit(Aborted);
}

// The text being edited and its file, while the key loop runs.
const EditText* Editing = nullptr;
std::string EditingPath;

// The caller's line ended while the caller was writing: what had been typed, saved or not,
// goes into the file, so that the program that started the editor can keep it.
void write_back_unsaved() {
    if (!Editing || !Editing->Modified)
        return;
    int err = os::write_file_beside(EditingPath, text_bytes(*Editing));
    if (err == 0)
        log_message(2, "veked: Line ended, the text typed so far is in %s", EditingPath.c_str());
    else
        log_message(0, "veked: Could not write the text typed so far to %s: %s",
                    EditingPath.c_str(), os::error_text(err).c_str());
}

// The exit routine: the caller's screen is left cleared and in white, unless the line has gone.
[[noreturn]] void finish(int status) {
    if (status == CarrierLost)
        write_back_unsaved();
    if (status != CarrierLost) {
        std::string bye = std::string(colour::White) + "\x1b[2J\x1b[1;1H";
        put(bye.c_str(), static_cast<int>(bye.size()));
    }
    log_message(4, "veked: exit status %d", status);
    std::fflush(stdout);
    std::exit(status);
}

void exit_routine(int status) {
    finish(status);
}

// A refusal before editing starts: said on the caller's screen, then the run ends unsaved.
[[noreturn]] void refuse(const std::string& why) {
    std::string text = std::string(colour::BrightRed) + why + colour::Cyan + "\n";
    put(text.c_str(), static_cast<int>(text.size()));
    log_message(0, "veked: %s", why.c_str());
    std::fflush(stdout);
    std::exit(Aborted);
}

// A whole decimal number, or -1.
int read_number(const char* text) {
    if (!text || !*text)
        return -1;
    long value = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9' || value > 100000)
            return -1;
        value = value * 10 + (*p - '0');
    }
    return static_cast<int>(value);
}

int environment_number(const char* name) {
    return read_number(std::getenv(name));
}

std::string base_name(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int IdleReads = 0;

// The next byte from the caller. A read that gave up with nothing is not a key: after too many
// of them in a row the edit ends unsaved.
int next_byte() {
    for (;;) {
        std::time_t start = os::now();
        int byte = get_key(0);
        if (byte != 0 || Port.Handle == 0 || os::now() - start < ReadDeadlineSeconds) {
            IdleReads = 0;
            return byte;
        }
        if (++IdleReads >= IdleReadsAllowed) {
            log_message(2, "veked: No key for %d seconds", IdleReads * ReadDeadlineSeconds);
            std::string text = std::string(colour::White) + "\x1b[2J\x1b[1;1H" + colour::BrightRed +
                               "Time is up: your text is kept." + colour::Cyan + "\n";
            put(text.c_str(), static_cast<int>(text.size()));
            port_flush();
            // The caller has gone away from the keyboard: the run ends as at a lost carrier.
            finish(CarrierLost);
        }
    }
}

void send(const std::string& bytes) {
    put(bytes.c_str(), static_cast<int>(bytes.size()));
}

// The caller's character set: the one vekpost and vekmail hand on in VEKCHARSET, else the one
// of the locale. Empty when neither names one the system knows, and for the plain C locale,
// which names none: the bytes are then taken as they come, as a CP437 terminal sends them.
std::string caller_charset() {
    const char* handed = std::getenv("VEKCHARSET");
    if (handed && *handed)
        return charset_setting(handed);
    const std::string setting = charset_setting(os::locale_charset());
    const bool plain_c = setting == "ASCII" || setting == "ANSI_X3.4-1968";
    return plain_c ? std::string() : setting;
}

// The status line holding a message instead of the position.
std::string message_line(const std::string& message, ScreenSize size) {
    std::string line = " " + message;
    line.resize(static_cast<size_t>(size.Cols - 1), ' ');
    return line;
}

} // namespace

TypedBytes typed_bytes(const std::string& charset) {
    TypedBytes bytes;
    for (int c = 0x20; c < 0x7F; ++c)
        bytes.Printable[c] = true;
    if (charset == "ASCII" || charset == "UTF-8")
        return bytes;
    const bool as_they_are = shows_bytes_as_they_are(charset);
    for (int c = 0x80; c <= 0xFF; ++c) {
        if (as_they_are) {
            bytes.Printable[c] = true;
            continue;
        }
        std::string utf8;
        const std::string byte(1, static_cast<char>(c));
        if (!os::convert_text(charset, "UTF-8", byte, utf8))
            continue;
        const size_t length = utf8_sequence_length(utf8, 0);
        bytes.Printable[c] =
            length == utf8.size() && length > 1 && utf8_code_point(utf8, 0, length) >= 0xA0;
    }
    return bytes;
}

bool edit_key(EditText& text, int key, const std::string& character, const TypedBytes& typed) {
    switch (key) {
    case edkey::Enter:
        split_line(text);
        break;
    case edkey::Backspace:
        delete_before(text);
        break;
    case edkey::Delete:
        delete_at(text);
        break;
    case edkey::Left:
        cursor_left(text);
        break;
    case edkey::Right:
        cursor_right(text);
        break;
    case edkey::Up:
        cursor_up(text);
        break;
    case edkey::Down:
        cursor_down(text);
        break;
    case edkey::Home:
        cursor_home(text);
        break;
    case edkey::End:
        cursor_end(text);
        break;
    case edkey::Insert:
    case 'V' - 64:
        text.Insert = !text.Insert;
        break;
    case 'Y' - 64:
        delete_line(text);
        break;
    case '\t':
        do {
            if (!type_char(text, ' '))
                break;
        } while (cursor_column(text) % 8 != 0);
        break;
    case edkey::Character:
        // C1 control characters are no text.
        if (text.Utf8 && utf8_code_point(character, 0, character.size()) >= 0xA0)
            type_text(text, character);
        break;
    default:
        if (key < 0 || key > 0xFF || !typed.Printable[key])
            return false;
        type_char(text, static_cast<char>(key));
        break;
    }
    return true;
}

int veked_main(int argc, char** argv) {
    if (argc != 3)
        show_usage();
    const int handle = read_number(argv[1]);
    if (handle < 0)
        show_usage();
    const std::string path = argv[2];

    // The door's log file, named by the control file found through VEKDIR. Without one
    // nothing is logged: standard error may well be the caller's screen.
    set_log_level(-1);
    if (read_system_control() && Sys.LogFile) {
        open_log(Sys.LogFile->c_str());
        set_log_level(Sys.LogLevel);
    }
    // The editor keeps its own rule for a caller who types nothing.
    Sys.IdleLimit = 0;
    set_exit_routine(exit_routine);
    const ScreenSize size = screen_size(environment_number("LINES"), environment_number("COLUMNS"));
    port_setup(size.Cols, size.Rows, 1, handle);

    std::string bytes;
    const size_t most = MaxLines * (MaxLineLength + 2);
    int read = os::read_regular_file(path, bytes, most);
    if (read == os::NotRegularFile)
        refuse("veked: " + path + " is not a regular file.");
    if (read == os::FileTooLarge)
        refuse("veked: " + path + " is too large to edit.");
    if (read != 0)
        refuse("veked: " + path + ": " + os::error_text(read));
    EditText text;
    switch (load_text(text, bytes)) {
    case LoadResult::Ok:
        break;
    case LoadResult::TooManyLines:
        refuse("veked: " + path + " has more than " + std::to_string(MaxLines) +
               " lines: too long to edit.");
    case LoadResult::LineTooLong:
        refuse("veked: " + path + " has a line longer than " + std::to_string(MaxLineLength) +
               " characters: cannot edit it.");
    }
    text.WrapWidth = static_cast<size_t>(size.Cols - 2 < 78 ? size.Cols - 2 : 78);
    const std::string charset = caller_charset();
    text.Utf8 = charset == "UTF-8";
    const TypedBytes typed = typed_bytes(charset);
    log_message(6, "veked: Character set %s", charset.empty() ? "(bytes)" : charset.c_str());
    Editing = &text;
    EditingPath = path;
    start_below_header(text);

    const std::string name = base_name(path);
    const size_t page = static_cast<size_t>(size.Rows > 2 ? size.Rows - 2 : 1);
    View view;
    ShownScreen shown;
    std::string message;
    const char* message_colour = colour::BrightRed;
    KeyDecoder keys(next_byte, text.Utf8);
    for (;;) {
        scroll_to_cursor(text, view, size);
        if (message.empty())
            send(update_screen(text, view, status_line(text, name, size), colour::BlueOnWhite,
                               shown, size));
        else
            send(update_screen(text, view, message_line(message, size), message_colour, shown,
                               size));
        message.clear();
        message_colour = colour::BrightRed;

        int key = keys.read();
        switch (edit_key(text, key, keys.text(), typed) ? edkey::None : key) {
        case edkey::PageUp:
            if (cursor_up(text, page))
                view.Top -= view.Top < page ? view.Top : page;
            break;
        case edkey::PageDown:
            if (cursor_down(text, page))
                view.Top += page;
            if (view.Top > text.Row)
                view.Top = text.Row;
            break;
        case 'R' - 64:
            shown.Valid = false;
            break;
        case 'G' - 64:
            send(help_screen());
            keys.read();
            shown.Valid = false;
            break;
        case 'Z' - 64: {
            int err = os::write_file_beside(path, text_bytes(text));
            if (err == 0) {
                log_message(4, "veked: Saved %s", path.c_str());
                finish(Saved);
            }
            log_message(0, "veked: Could not save %s: %s", path.c_str(),
                        os::error_text(err).c_str());
            message = "Could not save: " + os::error_text(err);
            continue;
        }
        case 'X' - 64: {
            if (!text.Modified)
                finish(Aborted);
            send(update_screen(text, view,
                               message_line("Leave without saving your changes? (y/N)", size),
                               colour::BrightYellow, shown, size));
            int answer = keys.read();
            if (answer == 'y' || answer == 'Y')
                finish(Aborted);
            break;
        }
        }
        if (!text.Refusal.empty()) {
            message = text.Refusal;
            text.Refusal.clear();
        }
    }
}
