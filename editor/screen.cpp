// Rendering the editor's screen in ANSI sequences.
#include "editor/screen.h"

#include "common/colours.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char* QuoteColour = colour::Green;
constexpr const char* TextColour = colour::White;

std::string go_to(int row, int col) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "\x1b[%d;%dH", row, col);
    return buffer;
}

int text_rows(ScreenSize size) {
    return size.Rows - 1;
}

// Cells of a row that are written: every column but the last.
size_t row_width(ScreenSize size) {
    return static_cast<size_t>(size.Cols - 1);
}

std::string shown_part(const std::string& line, size_t left, size_t width) {
    std::string out;
    for (size_t i = left; i < line.size() && out.size() < width; ++i)
        out += shown_char(line[i]);
    return out;
}

// The bytes that change one row from what it shows to what it should show.
void update_row(std::string& out, int row, const ShownRow& was, const ShownRow& now) {
    if (was.Text == now.Text && (was.Colour == now.Colour || now.Text.empty()))
        return;
    size_t from = 0;
    if (was.Colour == now.Colour)
        while (from < was.Text.size() && from < now.Text.size() && was.Text[from] == now.Text[from])
            ++from;
    out += go_to(row, static_cast<int>(from) + 1);
    out += now.Colour;
    out.append(now.Text, from, std::string::npos);
    if (was.Text.size() > now.Text.size())
        out += "\x1b[K";
}

} // namespace

ScreenSize screen_size(int rows, int cols) {
    ScreenSize size;
    if (rows >= 1)
        size.Rows = std::clamp(rows, 3, 200);
    if (cols >= 1)
        size.Cols = std::clamp(cols, 20, 400);
    return size;
}

char shown_char(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u == '\t')
        return ' ';
    if (u < 0x20 || u == 0x7F)
        return '.';
    return c;
}

void scroll_to_cursor(const EditText& text, View& view, ScreenSize size) {
    const size_t rows = static_cast<size_t>(text_rows(size));
    if (text.Row < view.Top)
        view.Top = text.Row;
    else if (text.Row >= view.Top + rows)
        view.Top = text.Row - rows + 1;
    const size_t width = row_width(size);
    if (text.Col < view.Left || text.Col >= view.Left + width)
        view.Left = text.Col > width / 2 ? text.Col - width / 2 : 0;
}

std::string status_line(const EditText& text, const std::string& name, ScreenSize size) {
    char where[64];
    std::snprintf(where, sizeof where, "Line %zu/%zu Col %zu", text.Row + 1, text.Lines.size(),
                  text.Col + 1);
    std::string line = " veked  " + name + "  " + where + "  " + (text.Insert ? "Ins" : "Ovr") +
                       "  ^G Help  ^Z Save  ^X Abort";
    for (char& c : line)
        c = shown_char(c);
    line.resize(row_width(size), ' ');
    return line;
}

std::string update_screen(const EditText& text, const View& view, const std::string& status,
                          const char* status_colour, ShownScreen& shown, ScreenSize size) {
    std::string out;
    const size_t rows = static_cast<size_t>(size.Rows);
    if (!shown.Valid || shown.Rows.size() != rows) {
        out += TextColour;
        out += "\x1b[2J";
        shown.Rows.assign(rows, ShownRow{});
        shown.Valid = true;
    }
    const size_t width = row_width(size);
    ShownRow top{status_colour, status.substr(0, width)};
    update_row(out, 1, shown.Rows[0], top);
    shown.Rows[0] = top;
    for (size_t r = 1; r < rows; ++r) {
        const size_t index = view.Top + r - 1;
        ShownRow now;
        if (index < text.Lines.size()) {
            const std::string& line = text.Lines[index].Text;
            now.Colour = is_quoted(line) ? QuoteColour : TextColour;
            now.Text = shown_part(line, view.Left, width);
        } else {
            now.Colour = TextColour;
        }
        update_row(out, static_cast<int>(r) + 1, shown.Rows[r], now);
        shown.Rows[r] = now;
    }
    out += go_to(static_cast<int>(text.Row - view.Top) + 2,
                 static_cast<int>(text.Col - view.Left) + 1);
    return out;
}

std::string help_screen() {
    std::string out = std::string(TextColour) + "\x1b[2J\x1b[1;1H";
    const char* const lines[][2] = {
        {"Cursor keys", "move around the text"},
        {"Home, End", "go to the start or end of the line"},
        {"PgUp, PgDn", "go up or down one screen"},
        {"Enter", "start a new line (splits the line at the cursor)"},
        {"Backspace", "delete to the left; at a line's start join it to the line above"},
        {"Delete", "delete under the cursor; at a line's end join the line below"},
        {"Insert, ^V", "switch between inserting and overwriting"},
        {"^Y", "delete the line"},
        {"^R", "draw the screen again"},
        {"^Z", "save the text and leave"},
        {"^X", "leave without saving (asks first when the text was changed)"},
        {"^G", "this help"},
    };
    out += std::string(colour::BrightCyan) + "veked" + colour::Cyan + " - writing your message\n\n";
    for (const auto& line : lines) {
        char buffer[160];
        std::snprintf(buffer, sizeof buffer, "%s%-12s%s%s\n", colour::BrightYellow, line[0],
                      colour::Cyan, line[1]);
        out += buffer;
    }
    out += "\nWords wrap at the right edge as you type. Lines beginning with \">\" are "
           "quoted text.\n\n";
    out +=
        std::string(colour::BrightCyan) + "Press any key to go back to your text." + colour::Cyan;
    return out;
}
