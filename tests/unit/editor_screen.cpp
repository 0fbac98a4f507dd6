// The editor's screen: the first drawing, updates that send only what changed, scrolling.
#include "editor/screen.h"

#include <gtest/gtest.h>

namespace {

const std::string White = "\x1b[0;40;37m";
const std::string Green = "\x1b[0;40;32m";
const std::string Status = "\x1b[0;47;34m";

EditText loaded(const std::string& bytes) {
    EditText text;
    load_text(text, bytes);
    return text;
}

} // namespace

TEST(EditorScreen, FirstDrawingClearsAndShowsEveryLineInItsColour) {
    EditText text = loaded("Subject: x\n> quoted\n\tcontrol\x1b[2J\n");
    const ScreenSize size{5, 20};
    View view;
    ShownScreen shown;
    std::string out = update_screen(text, view, "status", Status.c_str(), shown, size);
    EXPECT_EQ(out, White + "\x1b[2J" + "\x1b[1;1H" + Status + "status" + "\x1b[2;1H" + White +
                       "Subject: x" + "\x1b[3;1H" + Green + "> quoted" + "\x1b[4;1H" + White +
                       " control.[2J" + "\x1b[2;1H");
}

TEST(EditorScreen, UpdatesSendOnlyTheChangedPartOfARow) {
    EditText text = loaded("hello\nsecond line\n");
    const ScreenSize size{5, 20};
    View view;
    ShownScreen shown;
    update_screen(text, view, "s", Status.c_str(), shown, size);
    text.Col = 5;
    type_char(text, '!');
    EXPECT_EQ(update_screen(text, view, "s", Status.c_str(), shown, size),
              "\x1b[2;6H" + White + "!" + "\x1b[2;7H");
    // A shorter row is cleared to its end; a row that turns into a quote is drawn again.
    text.Row = 1;
    text.Col = 0;
    text.Lines[1].Text = ">sec";
    EXPECT_EQ(update_screen(text, view, "s", Status.c_str(), shown, size),
              "\x1b[3;1H" + Green + ">sec" + "\x1b[K" + "\x1b[3;1H");
    // Nothing changed: only the cursor is placed.
    EXPECT_EQ(update_screen(text, view, "s", Status.c_str(), shown, size), "\x1b[3;1H");
}

TEST(EditorScreen, ViewFollowsTheCursor) {
    std::string bytes;
    for (int i = 0; i < 30; ++i)
        bytes += "line " + std::to_string(i) + "\n";
    bytes += std::string(50, 'w') + "\n";
    EditText text = loaded(bytes);
    const ScreenSize size{5, 20}; // four text rows of 19 columns
    View view;
    text.Row = 10;
    scroll_to_cursor(text, view, size);
    EXPECT_EQ(view.Top, 7u);
    text.Row = 2;
    scroll_to_cursor(text, view, size);
    EXPECT_EQ(view.Top, 2u);
    // A long line scrolls sideways by half a screen.
    text.Row = 30;
    text.Col = 40;
    scroll_to_cursor(text, view, size);
    EXPECT_EQ(view.Left, 31u);
    ShownScreen shown;
    std::string out = update_screen(text, view, "s", Status.c_str(), shown, size);
    EXPECT_NE(out.find("\x1b[5;1H" + White + std::string(19, 'w')), std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 7), "\x1b[5;10H");
}

TEST(EditorScreen, SizesThatCannotBeRight) {
    const struct {
        int rows, cols, want_rows, want_cols;
    } cases[] = {{25, 80, 25, 80},
                 {0, 0, 24, 80},
                 {-1, 132, 24, 132},
                 {1, 5, 3, 20},
                 {9999, 9999, 200, 400}};
    for (const auto& c : cases) {
        ScreenSize size = screen_size(c.rows, c.cols);
        EXPECT_EQ(size.Rows, c.want_rows);
        EXPECT_EQ(size.Cols, c.want_cols);
    }
}

TEST(EditorScreen, Utf8RowsAreSentInWholeCharactersAndCountedInColumns) {
    EditText text;
    text.Utf8 = true;
    // A wide character, a letter with a combining mark, a C1 control and a broken byte.
    load_text(text, "\xe6\x97\xa5"
                    "e\xcc\x81\xc2\x85\xff\n");
    const ScreenSize size{3, 40};
    View view;
    ShownScreen shown;
    cursor_end(text);
    std::string out = update_screen(text, view, "s", Status.c_str(), shown, size);
    // Five columns before the cursor: two, one, one, one.
    EXPECT_NE(out.find("\x1b[2;1H" + White +
                       "\xe6\x97\xa5"
                       "e\xcc\x81.?"),
              std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 6), "\x1b[2;6H");
    EXPECT_EQ(status_line(text, "m", size).find("Col 6"), 20u);

    // A character typed at the end goes out whole, after the unchanged characters.
    type_text(text, "\xc3\x9f");
    EXPECT_EQ(update_screen(text, view, "s", Status.c_str(), shown, size),
              "\x1b[2;6H" + White + "\xc3\x9f" + "\x1b[2;7H");
    // The mark goes with its letter: deleting only changes what follows it.
    text.Col = 3;
    delete_at(text);
    EXPECT_EQ(update_screen(text, view, "s", Status.c_str(), shown, size),
              "\x1b[2;3H" + White + ".?\xc3\x9f" + "\x1b[K" + "\x1b[2;3H");
}

TEST(EditorScreen, WideCharactersAtTheScreenEdges) {
    EditText text;
    text.Utf8 = true;
    std::string line;
    for (int i = 0; i < 15; ++i)
        line += "\xe6\x97\xa5"; // thirty columns
    load_text(text, line + "\n");
    const ScreenSize size{3, 10}; // nine columns written
    ShownScreen shown;
    View view;
    std::string out = update_screen(text, view, "s", Status.c_str(), shown, size);
    // Four wide characters fit in nine columns; the ninth stays empty.
    EXPECT_NE(out.find(White + line.substr(0, 12) + "\x1b[2;1H"), std::string::npos);
    // Scrolled sideways to an odd column: the cut half is a blank.
    view.Left = 3;
    text.Col = 9; // column 6
    shown.Valid = false;
    out = update_screen(text, view, "s", Status.c_str(), shown, size);
    EXPECT_NE(out.find(White + " " + line.substr(0, 12) + "\x1b[2;4H"), std::string::npos);
}
