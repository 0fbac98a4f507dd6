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
