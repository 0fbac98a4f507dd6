// Rendering the editor's screen in ANSI sequences.
#include "editor/screen.h"

#include "common/colours.h"
#include "editor/chars.h"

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

// How one character of a UTF-8 text is sent: control characters as ".", a byte that starts
// no sequence as "?", a mark without a letter before it on a blank of its own; the marks that
// follow go with it.
std::string shown_character(const std::string& line, size_t at, size_t end) {
    const size_t length = utf8_sequence_length(line, at);
    const size_t base_end = at + std::max<size_t>(length, 1);
    const std::string marks = line.substr(base_end, end - base_end);
    if (length == 0)
        return "?" + marks;
    const char32_t c = utf8_code_point(line, at, length);
    if (c < 0x80)
        return shown_char(static_cast<char>(c)) + marks;
    // C1 controls, and the line, paragraph and direction controls that would move or turn
    // what the terminal shows after them.
    if (c < 0xA0 || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
        (c >= 0x2066 && c <= 0x2069))
        return "." + marks;
    std::string shown = line.substr(at, end - at);
    if (code_point_columns(c) == 0)
        shown.insert(0, 1, ' ');
    return shown;
}

// The part of a line from screen column `left` on that fits in `width` columns, as it is
// sent. A wide character that only half fits is not sent; its column stays blank.
std::string shown_part(const std::string& line, size_t left, size_t width, bool utf8) {
    std::string out;
    if (!utf8) {
        for (size_t i = left; i < line.size() && out.size() < width; ++i)
            out += shown_char(line[i]);
        return out;
    }
    size_t column = 0; // the screen column of the character at p
    size_t used = 0;   // the columns sent
    for (size_t p = 0; p < line.size();) {
        const size_t end = char_end(line, p, true);
        const size_t columns = char_columns(line, p, end, true);
        if (column + columns > left) {
            // A character cut by the left edge: the columns of it that are on the screen blank.
            const size_t visible = column < left ? column + columns - left : columns;
            if (used + visible > width)
                break;
            if (column < left)
                out.append(visible, ' ');
            else
                out += shown_character(line, p, end);
            used += visible;
        }
        column += columns;
        p = end;
    }
    return out;
}

// The bytes that change one row from what it shows to what it should show.
void update_row(std::string& out, int row, const ShownRow& was, const ShownRow& now, bool utf8) {
    if (was.Text == now.Text && (was.Colour == now.Colour || now.Text.empty()))
        return;
    // The part both rows begin with is left alone, whole characters only.
    size_t from = 0;
    if (was.Colour == now.Colour) {
        for (size_t p = 0; p < was.Text.size() && p < now.Text.size();) {
            const size_t end = char_end(now.Text, p, utf8);
            if (end > was.Text.size() || char_end(was.Text, p, utf8) != end ||
                was.Text.compare(p, end - p, now.Text, p, end - p) != 0)
                break;
            from = p = end;
        }
    }
    out += go_to(row, static_cast<int>(text_columns(now.Text, 0, from, utf8)) + 1);
    out += now.Colour;
    out.append(now.Text, from, std::string::npos);
    if (text_columns(was.Text, 0, was.Text.size(), utf8) >
        text_columns(now.Text, 0, now.Text.size(), utf8))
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
    // The cursor's column and the columns of the character under it (a wide one takes two).
    const std::string& line = text.Lines[text.Row].Text;
    const size_t column = cursor_column(text);
    const size_t under =
        text.Col < line.size()
            ? char_columns(line, text.Col, char_end(line, text.Col, text.Utf8), text.Utf8)
            : 1;
    if (column < view.Left || column + under > view.Left + width)
        view.Left = column > width / 2 ? column - width / 2 : 0;
}

std::string status_line(const EditText& text, const std::string& name, ScreenSize size) {
    char where[64];
    std::snprintf(where, sizeof where, "Line %zu/%zu Col %zu", text.Row + 1, text.Lines.size(),
                  cursor_column(text) + 1);
    std::string line = " veked  " + name + "  " + where + "  " + (text.Insert ? "Ins" : "Ovr") +
                       "  ^G Help  ^Z Save  ^X Abort";
    // A UTF-8 terminal is sent no byte that may not stand alone: one column for one byte.
    for (char& c : line)
        c = text.Utf8 && static_cast<unsigned char>(c) >= 0x80 ? '?' : shown_char(c);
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
    update_row(out, 1, shown.Rows[0], top, text.Utf8);
    shown.Rows[0] = top;
    for (size_t r = 1; r < rows; ++r) {
        const size_t index = view.Top + r - 1;
        ShownRow now;
        if (index < text.Lines.size()) {
            const std::string& line = text.Lines[index].Text;
            now.Colour = is_quoted(line) ? QuoteColour : TextColour;
            now.Text = shown_part(line, view.Left, width, text.Utf8);
        } else {
            now.Colour = TextColour;
        }
        update_row(out, static_cast<int>(r) + 1, shown.Rows[r], now, text.Utf8);
        shown.Rows[r] = now;
    }
    out += go_to(static_cast<int>(text.Row - view.Top) + 2,
                 static_cast<int>(cursor_column(text) - view.Left) + 1);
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
