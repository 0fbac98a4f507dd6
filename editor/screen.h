// The editor's screen: a status line on top and the text below it, brought up to date by
// sending only the rows (and the parts of rows) that changed.
#pragma once

#include "editor/text.h"

#include <string>
#include <vector>

// The caller's screen size; text rows are Rows - 1 below the status line. The last column is
// never written, so that no terminal scrolls or wraps on its own.
struct ScreenSize {
    int Rows = 24;
    int Cols = 80;
};

// Sizes that cannot be right (not given, too small or too large) become 80 by 24 or the
// nearest size the editor can work with.
ScreenSize screen_size(int rows, int cols);

// The first text line and the first column on the screen.
struct View {
    size_t Top = 0;
    size_t Left = 0;
};

// What the caller's screen shows, one entry per row (the status line first).
struct ShownRow {
    std::string Colour;
    std::string Text;
};
struct ShownScreen {
    bool Valid = false; // false: unknown, the next update clears the screen and draws it all
    std::vector<ShownRow> Rows;
};

// Moves the view so that the cursor is on the screen.
void scroll_to_cursor(const EditText& text, View& view, ScreenSize size);
// The status line: the file name, line and column, the typing mode and the main keys.
std::string status_line(const EditText& text, const std::string& name, ScreenSize size);
// The bytes that bring the screen from `shown` to the text (with `status` in the status line,
// in `status_colour`) and put the cursor in its place; `shown` then holds the new screen.
std::string update_screen(const EditText& text, const View& view, const std::string& status,
                          const char* status_colour, ShownScreen& shown, ScreenSize size);
// The help screen (the screen is cleared first).
std::string help_screen();
// How a byte of the text is shown: control bytes as "." (a tab as a blank), the rest as they
// are.
char shown_char(char c);
