// The caller's settings editor: a menu of one-letter commands over the settings of User.
#include "reader/settings.h"

#include "common/colours.h"
#include "common/strings.h"
#include "common/user.h"
#include "line/charinput.h"
#include "line/keys.h"
#include "line/port.h"
#include "news/mime.h"

#include <string>

namespace {

// The most bytes a value may have while it is edited; a longer value is offered cut, after a
// whole character.
constexpr size_t EditLength = 60;

const char* yes_no(int value) {
    return value != 0 ? "Yes" : "No";
}

// Shows the label and the value on a new line and lets the caller edit the value in place.
std::string edit_value(const char* label, const std::string& value) {
    std::string text = value.substr(0, whole_prefix_length(value, EditLength, User.Charset));
    const int column = static_cast<int>(std::string(label).size()) + 2;
    put_printf("\n%s%s:%s %s\r\x1b[%dC", colour::BrightYellow, label, colour::BrightGreen,
               text.c_str(), column);
    edit_line(text, static_cast<int>(EditLength), 0, column);
    return text;
}

} // namespace

void show_settings() {
    using namespace colour;
    put("\r\n\n", 3);
    put_printf("%sCurrent Configuration%s\r\n\n", BrightYellow, Green);
    put_printf("Short name:  %s%s%s\r\n", BrightGreen, User.ShortName.value_or("").c_str(), Green);
    put_printf("Full name:   %s%s%s\r\n", BrightGreen, User.FullName.value_or("").c_str(), Green);
    put_printf("Screen size: %s%d%s x %s%d%s\n", BrightGreen, User.Cols, Green, BrightGreen,
               User.Rows, Green);
    put_printf("Hotkeys:     %s%s%s\r\n", BrightGreen, yes_no(User.Hotkeys), Green);
    put_printf("Header more: %s%s%s\r\n", BrightGreen, yes_no(User.MoreAfterHeader), Green);
    put_printf("Charset:     %s%s%s\r\n", BrightGreen, User.Charset.c_str(), Green);
    put_printf("Prompt line: %s%s%s\r\n\n", BrightGreen, User.Prompt.value_or("").c_str(), Green);
}

void edit_settings() {
    using namespace colour;
    bool show = true;
    for (;;) {
        if (show)
            show_settings();
        show = true;
        put_printf("%s%s >%s ", BrightYellow,
                   "Short  Full  Cols  Rows  Hotkeys  More  Prompt  chArset  eXit", BrightGreen);
        const int key = get_prompt_key(1);
        switch (key) {
        case 's':
        case 'S':
            User.ShortName = edit_value("Short name", User.ShortName.value_or(""));
            break;
        case 'f':
        case 'F':
            User.FullName = edit_value("Full Name", User.FullName.value_or(""));
            break;
        case 'c':
        case 'C': {
            // Narrower screens cannot show the reader's lines: such a value is not taken.
            long value = read_decimal(edit_value("Columns", std::to_string(User.Cols)));
            if (value > 38) {
                User.Cols = static_cast<int>(value);
                forget_window_size();
            }
            break;
        }
        case 'r':
        case 'R': {
            long value = read_decimal(edit_value("Rows", std::to_string(User.Rows)));
            if (value > 15) {
                User.Rows = static_cast<int>(value);
                forget_window_size();
            }
            break;
        }
        case 'p':
        case 'P':
            User.Prompt = edit_value("News prompt", User.Prompt.value_or(""));
            break;
        case 'a':
        case 'A': {
            // A set the system cannot convert to is not taken; the caller is told the usual
            // names.
            // A set the caller changes is the caller's choice from then on, kept in the
            // settings file; one found out from the terminal is kept only for the run.
            std::string setting = charset_setting(edit_value("Charset", User.Charset));
            if (!setting.empty() && setting != User.Charset) {
                User.Charset = setting;
                User.CharsetChosen = true;
            } else if (setting.empty()) {
                put_printf("\n%sKnown sets include %sUTF-8%s, %sCP437%s, %sISO-8859-1%s and "
                           "%sASCII%s\n",
                           BrightRed, BrightCyan, BrightRed, BrightCyan, BrightRed, BrightCyan,
                           BrightRed, BrightCyan, Cyan);
            }
            break;
        }
        case 'h':
        case 'H':
            User.Hotkeys = User.Hotkeys == 0 ? 1 : 0;
            break;
        case 'm':
        case 'M':
            User.MoreAfterHeader = User.MoreAfterHeader == 0 ? 1 : 0;
            break;
        case 'q':
        case 'Q':
        case 'x':
        case 'X':
            return;
        default:
            put_printf("\n%sEnter one of %sSFCRHMPA%s or %sX%s\n", BrightRed, BrightCyan, BrightRed,
                       BrightCyan, Cyan);
            show = false;
            break;
        }
    }
}
