// The help viewer. Help files are BBS display files: text with control bytes for colours and
// cursor moves (^V, with ^Y repeats), page pauses, menus, chaining to other files and
// commands (^O), and conditions that this viewer skips (^P). Plain text is collected into an
// 80-byte buffer so that a help screen does not cost one port write per character.
#include "reader/vekhelp.h"

#include "common/colours.h"
#include "common/exit.h"
#include "line/keys.h"
#include "common/log.h"
#include "news/mime.h"
#include "line/port.h"
#include "line/system.h"
#include "common/user.h"
#include "reader/screen.h"

#include <array>
#include <cctype>
#include <string>
#include <vector>

char LastResponse = 0;
int Blinking = 0;

namespace {

// Lines shown since the last pause, and whether the viewer pauses at all.
int HelpLine = 0;
int Paging = 1;
// The file a chaining code named, shown when the current one ends.
std::string NextHelpFile;

constexpr const char* ModuleName = "vekhelp";
constexpr size_t OutputBufferSize = 80;
constexpr size_t MaxFileName = 255;
constexpr size_t MaxAnswerLetters = 31;
constexpr size_t MaxCommand = 127;
constexpr int WorkBufferSize = 80;
constexpr int MaxAnswerLength = 50;

std::string OutputBuffer;

// A help display that only rewinds or chains, without a key from the caller in between,
// would never end (^OT forever, ^OV0, a file that chains to itself): it stops after this many
// rewinds, backward jumps and chained files.
constexpr int MaxJumpsWithoutKey = 64;
int JumpsWithoutKey = 0;
std::string ShownFile; // the file of the display, for the log

// A key from the caller shows that the display is being followed.
void key_read() {
    JumpsWithoutKey = 0;
}

// Counts one rewind, backward jump or chained file. False when the display must stop. Each
// jump also looks at the carrier, so a caller who hung up ends the run even when the file
// writes nothing.
bool jump_allowed() {
    if (Port.Handle != 0 && !CarrierDetect()) {
        log_message(2, "show_help: Carrier lost");
        program_exit(2);
        return false;
    }
    if (++JumpsWithoutKey <= MaxJumpsWithoutKey)
        return true;
    log_message(1, "Help file %s stopped: %d rewinds or chained files without a key",
                ShownFile.c_str(), MaxJumpsWithoutKey);
    return false;
}

void trace(int line) {
    log_message(9, "%s, %d", ModuleName, line);
}

// Help files are CP437 display files: their text reaches a terminal of another set
// converted (control bytes stay as they are); a CP437 terminal gets every byte as it stands.
void put_help_text(const std::string& text) {
    if (shows_bytes_as_they_are(User.Charset)) {
        put(text.c_str(), static_cast<int>(text.size()));
        return;
    }
    std::string converted = text_for_terminal(text, "CP437", User.Charset);
    put(converted.c_str(), static_cast<int>(converted.size()));
}

void flush_output() {
    if (!OutputBuffer.empty()) {
        put_help_text(OutputBuffer);
        OutputBuffer.clear();
    }
}

void output_byte(int byte) {
    OutputBuffer += static_cast<char>(byte);
    if (OutputBuffer.size() >= OutputBufferSize)
        flush_output();
}

bool ends_word(int byte) {
    return byte == EOF || byte <= ' ' || byte > 0x7f;
}

int upper(int byte) {
    return (byte >= 'a' && byte <= 'z') ? byte - 'a' + 'A' : byte;
}

// ^OF and ^OS: the file name that follows; ".BBS" is added when it has no dot.
void take_next_file_name(std::FILE* file) {
    std::string name;
    for (int c = std::fgetc(file); !ends_word(c); c = std::fgetc(file))
        if (name.size() < MaxFileName)
            name += static_cast<char>(c);
    if (name.empty())
        return; // cut off by the end of the file: no name to go on with
    if (name.find('.') == std::string::npos) {
        trace(__LINE__);
        if (name.size() + 4 <= MaxFileName)
            name += ".BBS";
    }
    NextHelpFile = name;
}

// ^OR: asks until the answer is one of the letters (the byte that ended the list counts as
// one too; an empty answer is "|").
void menu(std::FILE* file) {
    std::string letters;
    int c = std::fgetc(file);
    for (; !ends_word(c); c = std::fgetc(file))
        if (letters.size() < MaxAnswerLetters)
            letters += static_cast<char>(upper(c));
    if (c != EOF)
        letters += static_cast<char>(c);
    flush_output();
    if (letters.empty())
        return; // a file cut off here offers nothing that could be answered
    for (;;) {
        std::string answer;
        get_string(answer, MaxAnswerLength);
        key_read();
        char response = answer.empty() ? '|' : static_cast<char>(upper(answer[0] & 0xff));
        if (letters.find(response) != std::string::npos) {
            LastResponse = response;
            break;
        }
        put_printf("\nHey! That's not one of the choices! Try again ");
    }
    HelpLine = 0;
}

// ^OC: the rest of the line, at most 127 bytes, runs through the command processor; bytes
// beyond that stay in the file and are shown as text.
void run_embedded_command(std::FILE* file) {
    std::string command;
    while (command.size() < MaxCommand) {
        int c = std::fgetc(file);
        if (c == EOF || c == '\n')
            break;
        command += static_cast<char>(c);
    }
    run_shell(command);
}

int embedded_command(std::FILE*& file) {
    int letter = std::fgetc(file);
    switch (letter) {
    case 'C':
        run_embedded_command(file);
        return HelpContinue;
    case 'F':
        take_next_file_name(file);
        return HelpContinue;
    case 'Q':
        return next_help_file(file);
    case 'R':
        menu(file);
        return HelpContinue;
    case 'S':
        take_next_file_name(file);
        return next_help_file(file);
    case 'T':
        if (!jump_allowed())
            return HelpEnded;
        std::rewind(file);
        return HelpContinue;
    case 'U': {
        int c = std::fgetc(file);
        if (c != EOF && upper(c) != LastResponse) {
            trace(__LINE__);
            for (c = std::fgetc(file); c != EOF && c != '\n'; c = std::fgetc(file)) {
            }
        }
        return HelpContinue;
    }
    case 'V': {
        std::string digits;
        int c = std::fgetc(file);
        for (; c >= '0' && c <= '9'; c = std::fgetc(file))
            if (digits.size() < WorkBufferSize - 1)
                digits += static_cast<char>(c);
        long offset = digits.empty() ? 0 : std::strtol(digits.c_str(), nullptr, 10);
        // A jump forward always makes progress; one back may loop.
        if (offset < std::ftell(file) && !jump_allowed())
            return HelpEnded;
        std::fseek(file, offset, SEEK_SET);
        return HelpContinue;
    }
    default:
        return HelpContinue;
    }
}

// ^P: a condition code; nothing of it is shown.
void skip_condition(std::FILE* file) {
    int letter = std::fgetc(file);
    if (letter == EOF)
        return;
    switch (std::tolower(letter)) {
    case 'b':
    case 'f':
    case 'l':
    case 'q':
    case 'x':
        std::fgetc(file);
        break;
    case 'k':
    case 'n':
    case 'o':
    case 'p':
        for (int i = 0; i < 36; ++i) {
            int c = std::fgetc(file);
            if (c == EOF || !std::isalnum(c))
                break;
        }
        break;
    default:
        break;
    }
}

// The source of the bytes of a ^V code: the file, or the pattern of a repeat.
struct ByteSource {
    std::FILE* file = nullptr;
    const std::vector<int>* pattern = nullptr;
    size_t next = 0;
    int get() {
        if (file)
            return std::fgetc(file);
        return next < pattern->size() ? (*pattern)[next++] : EOF;
    }
};

void move_cursor(int row, int column) {
    flush_output();
    put_printf("\x1b[%d;%df", row, column);
}

// The ^V codes 0x01 to 0x08 and 0x10, taking their arguments from the source. Returns false
// for any other code.
bool video_code(int code, ByteSource& source) {
    switch (code) {
    case 0x01: {
        int attribute = source.get();
        if (attribute == EOF)
            return true;
        if (attribute == 0x10) {
            attribute = source.get();
            if (attribute == EOF)
                return true;
            attribute &= 0x7f;
        }
        help_code(attribute);
        return true;
    }
    case 0x02:
        help_code(HelpBlinkOn);
        return true;
    case 0x03:
        help_code(HelpUp);
        --HelpLine;
        return true;
    case 0x04:
        help_code(HelpDown);
        ++HelpLine;
        return true;
    case 0x05:
        help_code(HelpLeft);
        return true;
    case 0x06:
        help_code(HelpRight);
        return true;
    case 0x07:
        help_code(HelpClearEol);
        return true;
    case 0x08: {
        int row = source.get();
        int column = source.get();
        if (row == EOF || column == EOF)
            return true;
        move_cursor(row, column);
        HelpLine = row;
        return true;
    }
    case 0x10: {
        int b = source.get();
        if (b == EOF)
            return true;
        int v = b & 0x7f;
        if (v == 8) {
            int column = source.get();
            if (column != EOF)
                move_cursor(8, column);
        } else {
            help_code(v);
        }
        return true;
    }
    default:
        return false;
    }
}

int rows() {
    return screen_rows();
}

// ^Y (and ^V^Y): a byte repeated, or a pattern of display codes repeated.
int repeat(std::FILE*& file) {
    int length = std::fgetc(file);
    int count = std::fgetc(file);
    if (length == EOF || count == EOF)
        return HelpContinue;
    if (count != 0x16) {
        flush_output();
        if (count > 0) {
            put_help_text(std::string(static_cast<size_t>(count), static_cast<char>(length)));
        }
        return HelpContinue;
    }
    // The pattern is `length` bytes long and begins with the ^V just read.
    std::vector<int> pattern;
    if (length > 0)
        pattern.push_back(0x16);
    for (int i = 1; i < length; ++i) {
        int c = std::fgetc(file);
        if (c == EOF)
            return HelpContinue;
        pattern.push_back(c);
    }
    int times = std::fgetc(file);
    if (times == EOF)
        return HelpContinue;
    log_message(9, "%d byte sequence repeating %d times", length, times);
    int stop = HelpContinue;
    for (int n = 0; n < times; ++n) {
        ByteSource source{nullptr, &pattern, 0};
        for (int c = source.get(); c != EOF; c = source.get()) {
            switch (c) {
            case 0x0a:
                output_byte(c);
                ++HelpLine;
                if (HelpLine > rows())
                    stop = more_prompt(file);
                break;
            case 0x0c:
                help_code(HelpClearScreen);
                HelpLine = 0;
                break;
            case 0x16: {
                trace(__LINE__);
                if (Blinking)
                    help_code(HelpAttributesOff);
                int code = source.get();
                if (code == EOF)
                    break;
                video_code(code, source);
                if (code == 0x06)
                    trace(__LINE__);
                break;
            }
            default:
                output_byte(c);
                break;
            }
        }
    }
    return stop;
}

int video(std::FILE*& file) {
    if (Blinking)
        help_code(HelpAttributesOff);
    int code = std::fgetc(file);
    if (code == 0x19) {
        trace(__LINE__);
        return repeat(file);
    }
    ByteSource source{file, nullptr, 0};
    if (code != EOF)
        video_code(code, source);
    return HelpContinue;
}

int act_on_byte(int byte, std::FILE*& file) {
    switch (byte) {
    case 0x01: {
        HelpLine = 0;
        flush_output();
        put_printf("Press ENTER to continue");
        std::string discard;
        get_string(discard, MaxAnswerLength);
        key_read();
        return HelpContinue;
    }
    case 0x02:
    case 0x03:
    case 0x0d:
        return HelpContinue;
    case 0x04: {
        int stop = HelpContinue;
        if (HelpLine >= rows() - 5) {
            stop = more_prompt(file);
            put("\n", 1);
        }
        return stop;
    }
    case 0x05:
        Paging = 1;
        HelpLine = 0;
        return HelpContinue;
    case 0x06:
        std::fgetc(file);
        trace(__LINE__);
        return HelpContinue;
    case 0x0a:
        flush_output();
        put("\n", 1);
        ++HelpLine;
        if (HelpLine > rows())
            return more_prompt(file);
        return HelpContinue;
    case 0x0b:
        Paging = 0;
        return HelpContinue;
    case 0x0c:
        help_code(HelpClearScreen);
        HelpLine = 0;
        return HelpContinue;
    case 0x0f:
        return embedded_command(file);
    case 0x10:
        skip_condition(file);
        return HelpContinue;
    case 0x16:
        return video(file);
    case 0x19:
        return repeat(file);
    default:
        output_byte(byte);
        return HelpContinue;
    }
}

bool at_end(std::FILE* file) {
    int c = std::fgetc(file);
    if (c == EOF)
        return true;
    std::ungetc(c, file);
    return false;
}

// PC colour order (blue, green, cyan, red, ...) to ANSI order (red, green, yellow, blue, ...).
constexpr std::array<int, 8> PcToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

} // namespace

void reset_help() {
    JumpsWithoutKey = 0;
    HelpLine = 0;
    NextHelpFile.clear();
    Paging = 1;
}

std::string help_code_sequence(int code) {
    switch (code) {
    case HelpBlinkOn:
        return "\x1b[5m";
    case HelpAttributesOff:
        return "\x1b[0m";
    case HelpClearEol:
        return "\x1b[K";
    case HelpUp:
        return "\x1b[1A";
    case HelpDown:
        return "\x1b[1B";
    case HelpLeft:
        return "\x1b[1D";
    case HelpRight:
        return "\x1b[1C";
    case HelpClearScreen:
        return "\x1b[H\x1b[0;30;36m\x1b[2J\x1b[J";
    default: {
        int attribute = code & 0xff;
        if (attribute == 0)
            attribute = 7;
        char text[32];
        std::snprintf(text, sizeof text, "\x1b[%d;%d;%dm", (attribute >> 3) & 1,
                      40 + PcToAnsi[(attribute >> 4) & 7], 30 + PcToAnsi[attribute & 7]);
        return text;
    }
    }
}

void help_code(int code) {
    flush_output();
    std::string sequence = help_code_sequence(code);
    if (code == HelpBlinkOn)
        Blinking = 1;
    else if (code == HelpAttributesOff)
        Blinking = 0;
    else if (code == HelpClearScreen)
        HelpLine = 0;
    put(sequence.c_str(), static_cast<int>(sequence.size()));
}

int next_help_file(std::FILE*& file) {
    trace(__LINE__);
    if (NextHelpFile.empty())
        return HelpEnded;
    if (!jump_allowed())
        return HelpEnded;
    std::FILE* next = std::fopen(NextHelpFile.c_str(), "rb");
    if (!next) {
        log_message(2, "Can't open %s", NextHelpFile.c_str());
        return HelpNoFile;
    }
    std::fclose(file);
    file = next;
    std::rewind(file);
    NextHelpFile.clear();
    return HelpContinue;
}

int more_prompt(std::FILE*& file) {
    if (!Paging)
        return HelpContinue;
    flush_output();
    put_printf("\r%s More [Ynq=]? %s ", colour::BlueOnWhite, colour::Cyan);
    int key = get_prompt_key(0);
    key_read();
    put("\r", 1);
    help_code(HelpClearEol);
    int stop = HelpContinue;
    if (key == '=') {
        Paging = 0;
    } else if (key == 'N' || key == 'n') {
        stop = next_help_file(file);
    } else if (key == 'Q' || key == 'q') {
        next_help_file(file);
        stop = HelpQuit;
    }
    HelpLine = 0;
    return stop;
}

int show_help(const std::string& name) {
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (!file) {
        put_printf("\n%sHelp file missing%s\n", colour::BrightRed, colour::Cyan);
        log_message(2, "Can't open %s", name.c_str());
        return HelpNoFile;
    }
    NextHelpFile.clear();
    ShownFile = name;
    int stop = HelpContinue;
    while (stop == HelpContinue) {
        int byte = std::fgetc(file);
        if (byte != EOF)
            stop = act_on_byte(byte, file);
        if (stop == HelpContinue && at_end(file))
            stop = next_help_file(file);
    }
    std::fclose(file);
    flush_output();
    return stop;
}
