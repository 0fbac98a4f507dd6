// The edited text: lines kept byte for byte, editing at the cursor, word wrap and the limits.
#include "editor/text.h"

#include <gtest/gtest.h>

namespace {

EditText loaded(const std::string& bytes) {
    EditText text;
    EXPECT_EQ(load_text(text, bytes), LoadResult::Ok);
    return text;
}

void type(EditText& text, const std::string& keys) {
    for (char c : keys)
        type_char(text, c);
}

std::vector<std::string> lines(const EditText& text) {
    std::vector<std::string> out;
    for (const TextLine& line : text.Lines)
        out.push_back(line.Text);
    return out;
}

} // namespace

TEST(EditorText, UntouchedLinesAreWrittenBackByteForByte) {
    const std::string files[] = {
        "",
        "no line end",
        "CR LF\r\nLF\nlast without\r",
        "8-bit \xe9\xff and a tab\there\n\n\n",
        std::string("NUL \0 inside\r\r\n", 15),
    };
    for (const std::string& bytes : files)
        EXPECT_EQ(text_bytes(loaded(bytes)), bytes);
}

TEST(EditorText, CursorStartsBelowTheHeader) {
    const struct {
        std::string bytes;
        size_t row;
        size_t lines; // after the start
    } cases[] = {
        {"Newsgroups: a\nSubject: s\nFrom: f\n\n", 4, 5}, // a new article: a line to type on
        {"Newsgroups: a\n\nIn article <1@x> wrote:\n>q\n", 2, 4},
        {"To: a\r\n\r\nbody", 2, 3},
        {"\nbody\n", 1, 2},
        {"no header\nat all\n", 0, 2},
        {"", 0, 1},
        {"last line empty, no end\n", 0, 1},
    };
    for (const auto& c : cases) {
        EditText text = loaded(c.bytes);
        start_below_header(text);
        EXPECT_EQ(text.Row, c.row) << c.bytes;
        EXPECT_EQ(text.Col, 0u) << c.bytes;
        EXPECT_EQ(text.Lines.size(), c.lines) << c.bytes;
        // Saved without typing, the text is as it was.
        EXPECT_EQ(text_bytes(text), c.bytes);
    }
    // Typed on the added line, the text becomes the body.
    EditText text = loaded("Subject: s\n\n");
    start_below_header(text);
    type(text, "Hello");
    EXPECT_EQ(text_bytes(text), "Subject: s\n\nHello\n");
}

TEST(EditorText, OnlyEditedLinesChangeTheirLineEnd) {
    EditText text = loaded("one\r\ntwo\r\nthree");
    text.Row = 1;
    text.Col = 3;
    type(text, "!");
    EXPECT_EQ(text_bytes(text), "one\r\ntwo!\nthree");
    // Joining the last line keeps the text's missing line end.
    delete_at(text);
    EXPECT_EQ(text_bytes(text), "one\r\ntwo!three");
    EXPECT_TRUE(text.Modified);
}

TEST(EditorText, TypingInsertsOrOverwrites) {
    EditText text = loaded("abc\n");
    text.Col = 1;
    type(text, "XY");
    EXPECT_EQ(lines(text)[0], "aXYbc");
    text.Insert = false;
    type(text, "12345");
    EXPECT_EQ(lines(text)[0], "aXY12345");
    EXPECT_EQ(text.Col, 8u);
}

TEST(EditorText, EnterSplitsAndBackspaceAndDeleteJoin) {
    EditText text = loaded("hello world\nnext\n");
    text.Col = 5;
    split_line(text);
    EXPECT_EQ(lines(text), (std::vector<std::string>{"hello", " world", "next"}));
    EXPECT_EQ(text.Row, 1u);
    EXPECT_EQ(text.Col, 0u);
    // Backspace at a line's start joins it to the line above, the cursor at the seam.
    delete_before(text);
    EXPECT_EQ(lines(text), (std::vector<std::string>{"hello world", "next"}));
    EXPECT_EQ(text.Col, 5u);
    // Delete at a line's end joins the line below.
    cursor_end(text);
    delete_at(text);
    EXPECT_EQ(lines(text), (std::vector<std::string>{"hello worldnext"}));
    // Nothing to join at the text's start or end.
    cursor_end(text);
    EXPECT_FALSE(delete_at(text));
    text.Row = 0;
    text.Col = 0;
    EXPECT_FALSE(delete_before(text));
    EXPECT_EQ(text_bytes(text), "hello worldnext\n");
}

TEST(EditorText, DeleteLine) {
    EditText text = loaded("a\nb\nc\n");
    text.Row = 2;
    delete_line(text);
    EXPECT_EQ(lines(text), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(text.Row, 1u);
    delete_line(text);
    delete_line(text); // the last line left is emptied, not removed
    EXPECT_EQ(lines(text), (std::vector<std::string>{""}));
    EXPECT_EQ(text_bytes(text), "\n");
    EXPECT_FALSE(delete_line(text));
}

TEST(EditorText, CursorMovesAcrossLinesAndKeepsItsColumn) {
    EditText text = loaded("long line here\nab\nanother long one\n");
    text.Col = 10;
    text.WantCol = 10;
    cursor_down(text);
    EXPECT_EQ(text.Col, 2u); // clipped to the short line
    cursor_down(text);
    EXPECT_EQ(text.Col, 10u); // back to the column it had
    EXPECT_FALSE(cursor_down(text));
    cursor_home(text);
    EXPECT_TRUE(cursor_left(text)); // to the end of the line above
    EXPECT_EQ(text.Row, 1u);
    EXPECT_EQ(text.Col, 2u);
    EXPECT_TRUE(cursor_right(text)); // to the start of the line below
    EXPECT_EQ(text.Row, 2u);
    EXPECT_EQ(text.Col, 0u);
    EXPECT_TRUE(cursor_up(text, 10));
    EXPECT_EQ(text.Row, 0u);
    EXPECT_FALSE(cursor_up(text));
}

TEST(EditorText, WordsWrapAtTheWidthWhileTyping) {
    EditText text = loaded("");
    text.WrapWidth = 10;
    type(text, "the quick brown fox");
    EXPECT_EQ(lines(text), (std::vector<std::string>{"the quick", "brown fox"}));
    EXPECT_EQ(text.Row, 1u);
    EXPECT_EQ(text.Col, 9u);
    // A word longer than the width breaks at the width.
    type(text, " abcdefghijklmn");
    EXPECT_EQ(lines(text),
              (std::vector<std::string>{"the quick", "brown fox", "abcdefghij", "klmn"}));
    // Typing inside a line does not wrap it.
    text.Row = 0;
    text.Col = 0;
    type(text, "0123");
    EXPECT_EQ(lines(text)[0], "0123the quick");
    EXPECT_EQ(text_bytes(text), "0123the quick\nbrown fox\nabcdefghij\nklmn\n");
}

TEST(EditorText, LimitsAreRefusedNeverCut) {
    // A text at the limits loads; one line or one byte more is refused.
    std::string at_limit;
    for (size_t i = 0; i < MaxLines; ++i)
        at_limit += (i == 0 ? std::string(MaxLineLength, 'x') : "y") + "\n";
    EditText text;
    EXPECT_EQ(load_text(text, at_limit), LoadResult::Ok);
    EXPECT_EQ(text_bytes(text), at_limit);
    EXPECT_EQ(load_text(text, at_limit + "z\n"), LoadResult::TooManyLines);
    EXPECT_EQ(load_text(text, std::string(MaxLineLength + 1, 'x') + "\r\n"),
              LoadResult::LineTooLong);
    // A CR before the LF is not part of the line's length.
    EXPECT_EQ(load_text(text, std::string(MaxLineLength, 'x') + "\r\n"), LoadResult::Ok);

    // Full text: no new line, by Enter or by wrapping; full line: no more bytes.
    EXPECT_EQ(load_text(text, at_limit), LoadResult::Ok);
    text.Row = 1;
    text.Col = 1;
    EXPECT_FALSE(split_line(text));
    EXPECT_EQ(text.Refusal, "The text is full");
    text.WrapWidth = 3;
    type(text, "abc");
    EXPECT_EQ(text.Lines[1].Text, "yab");
    EXPECT_EQ(text.Refusal, "The text is full");
    text.Row = 0;
    EXPECT_FALSE(type_char(text, 'q'));
    EXPECT_EQ(text.Refusal, "The line is full");
    text.Row = 0;
    text.Col = MaxLineLength;
    EXPECT_FALSE(delete_at(text)); // joining would pass the line limit
    EXPECT_EQ(text.Lines.size(), MaxLines);
    EXPECT_EQ(text.Lines[0].Text.size(), MaxLineLength);
}
