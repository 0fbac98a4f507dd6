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

namespace {

// One step of an edit: a key, or "t" and the characters typed one by one.
struct Step {
    char Key; // t type, E Enter, B Backspace, D Delete, Y ^Y, L R U N cursor, H Home, Z End
    std::string Typed = {};
};

// The characters of UTF-8 text, each as typed: a lead byte and its continuation bytes.
std::vector<std::string> characters(const std::string& text) {
    std::vector<std::string> out;
    for (unsigned char c : text) {
        if ((c & 0xC0) == 0x80 && !out.empty())
            out.back() += static_cast<char>(c);
        else
            out.emplace_back(1, static_cast<char>(c));
    }
    return out;
}

void run(EditText& text, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        switch (step.Key) {
        case 't':
            for (const std::string& c : characters(step.Typed))
                type_text(text, c);
            break;
        case 'E':
            split_line(text);
            break;
        case 'B':
            delete_before(text);
            break;
        case 'D':
            delete_at(text);
            break;
        case 'Y':
            delete_line(text);
            break;
        case 'L':
            cursor_left(text);
            break;
        case 'R':
            cursor_right(text);
            break;
        case 'U':
            cursor_up(text);
            break;
        case 'N':
            cursor_down(text);
            break;
        case 'H':
            cursor_home(text);
            break;
        case 'Z':
            cursor_end(text);
            break;
        }
    }
}

} // namespace

TEST(EditorText, Utf8EditsWorkOnWholeCharacters) {
    const std::string acute = "\xcc\x81"; // U+0301, a combining mark
    const struct {
        const char* what;
        std::string file;
        size_t wrap;
        std::vector<Step> steps;
        std::vector<std::string> want;
        size_t col;    // the cursor's byte in its line
        size_t column; // the cursor's screen column
    } cases[] = {
        {"typing",
         "",
         78,
         {{'t', "Caf\xc3\xa9 \xc3\xbc"
                "ber Stra\xc3\x9f"
                "e"}},
         {"Caf\xc3\xa9 \xc3\xbc"
          "ber Stra\xc3\x9f"
          "e"},
         19,
         16},
        {"backspace over a two-byte letter and retype",
         "",
         78,
         {{'t', "Stra\xc3\x9f"},
          {'B'},
          {'t', "\xc3\x9f"
                "e"}},
         {"Stra\xc3\x9f"
          "e"},
         7,
         6},
        {"delete under the cursor",
         "Caf\xc3\xa9!",
         78,
         {{'R'}, {'R'}, {'R'}, {'D'}},
         {"Caf!"},
         3,
         3},
        {"a letter and its mark are one character",
         "e" + acute + "x",
         78,
         {{'R'}, {'L'}, {'D'}},
         {"x"},
         0,
         0},
        {"a mark typed joins the letter before it",
         "e",
         78,
         {{'Z'}, {'t', acute}},
         {"e" + acute},
         3,
         1},
        {"wide characters take two columns",
         "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e",
         78,
         {{'Z'}, {'L'}, {'B'}},
         {"\xe6\x97\xa5\xe8\xaa\x9e"},
         3,
         2},
        {"wrap at the last blank, by columns",
         "",
         10,
         {{'t', "\xe6\x97\xa5\xe6\x9c\xac \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"}},
         {"\xe6\x97\xa5\xe6\x9c\xac", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"},
         9,
         6},
        {"a word wider than the line breaks between characters",
         "",
         5,
         {{'t', "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"}},
         {"\xe6\x97\xa5\xe6\x9c\xac", "\xe8\xaa\x9e"},
         3,
         2},
        {"backspace joins at a line's start",
         "Stra\xc3\x9f\ne",
         78,
         {{'N'}, {'B'}},
         {"Stra\xc3\x9f"
          "e"},
         6,
         5},
        {"a join never leaves the cursor inside a character",
         "Caf\n" + acute + " ok",
         78,
         {{'Z'}, {'D'}},
         {"Caf" + acute + " ok"},
         5,
         3},
        {"^Y keeps the column without cutting a wide character",
         "abc\n\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e",
         78,
         {{'R'}, {'R'}, {'R'}, {'Y'}},
         {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"},
         3,
         2},
        {"up and down keep the screen column",
         "abc\n\xe6\x97\xa5\xe6\x9c\xac",
         78,
         {{'Z'}, {'N'}},
         {"abc", "\xe6\x97\xa5\xe6\x9c\xac"},
         3,
         2},
        {"a changed line's broken bytes become question marks",
         "a\xff\xc3"
         "b",
         78,
         {{'Z'}, {'t', "!"}},
         {"a??b!"},
         5,
         5},
    };
    for (const auto& c : cases) {
        EditText text;
        text.Utf8 = true;
        load_text(text, c.file);
        text.WrapWidth = c.wrap;
        run(text, c.steps);
        EXPECT_EQ(lines(text), c.want) << c.what;
        EXPECT_EQ(text.Col, c.col) << c.what;
        EXPECT_EQ(cursor_column(text), c.column) << c.what;
    }

    // Overwriting: a two-byte letter replaced by a one-byte one and back.
    EditText text;
    text.Utf8 = true;
    load_text(text, "Caf\xc3\xa9s");
    text.Insert = false;
    run(text, {{'Z'}, {'L'}, {'L'}, {'t', "e"}, {'L'}, {'t', "\xc3\xbc"}});
    EXPECT_EQ(lines(text)[0], "Caf\xc3\xbcs");
}

TEST(EditorText, UntouchedUtf8LinesStayByteForByte) {
    EditText text;
    text.Utf8 = true;
    const std::string file = "broken \xc3(\r\nfine \xc3\xa9\n";
    load_text(text, file);
    EXPECT_EQ(text_bytes(text), file);
    text.Row = 1;
    cursor_end(text);
    type_text(text, "!");
    EXPECT_EQ(text_bytes(text), "broken \xc3(\r\nfine \xc3\xa9!\n");

    // A refused edit changes nothing, not even the broken bytes of a full line.
    const std::string full = "\xff" + std::string(MaxLineLength - 1, 'x') + "\r\n";
    load_text(text, full);
    cursor_end(text);
    EXPECT_FALSE(type_text(text, "y"));
    EXPECT_EQ(text_bytes(text), full);
}
