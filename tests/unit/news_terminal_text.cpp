#include "line/charinput.h"
#include "news/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(TerminalText, ControlsOfTheArticleAreShownAsMarks) {
    struct Case {
        const char* charset;
        TextUse use;
        std::string text, shown;
    };
    const Case cases[] = {
        // C0 controls, ESC and DEL in any set; TAB and the line ends stay in a body.
        {"UTF-8", TextUse::Body, "a\x1b]52;c;SGk=\x07 \x1b[2J\x7f\x08\x0c\x00z\tx\r\n"s,
         "a?]52;c;SGk=? ?[2J????z\tx\r\n"},
        {"CP437", TextUse::Body, "\x1b[6n\x1b[c", "?[6n?[c"},
        // C1 controls: characters for UTF-8 (a byte of no valid character too), bytes in
        // Latin-1, letters in CP437 and KOI8-R.
        {"UTF-8", TextUse::Body,
         "\xc2\x9b"
         "2J \xc2\x9d"
         "0;x caf\xc3\xa9 \xe2\x82\xac",
         "?2J ?0;x caf\xc3\xa9 \xe2\x82\xac"},
        {"UTF-8", TextUse::Body, "\x9b\xc3 \xed\xa0\x80 \xf4\x90\x80\x80", "?? ??? ????"},
        {"ISO-8859-1", TextUse::Body, "\x9b\x85 caf\xe9", "?? caf\xe9"},
        {"CP437", TextUse::Body, "\x9b\x82\xdb", "\x9b\x82\xdb"},
        {"KOI8-R", TextUse::Body, "\x80\x9b", "\x80\x9b"},
        {"ASCII", TextUse::Body, "\x9b", "?"},
        // One line: a line end only at its very end.
        {"UTF-8", TextUse::Line, "a\rb\nc\tx\r\n", "a?b?c\tx\r\n"},
        {"UTF-8", TextUse::Line, "x\n", "x\n"},
        // Colour sequences of an ANSI picture, and nothing else.
        {"CP437", TextUse::ColouredBody, "\x1b[1;31m\xdb\x1b[0m\x1b[m",
         "\x1b[1;31m\xdb\x1b[0m\x1b[m"},
        {"UTF-8", TextUse::ColouredBody, "\x1b[2J\x1b[6n\x1b]0;t\x07\x1b[1;31\x1b[",
         "?[2J?[6n?]0;t??[1;31?["},
        {"UTF-8", TextUse::Body, "\x1b[1;31m", "?[1;31m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text) + " " + c.charset);
        EXPECT_EQ(terminal_text(c.text, c.charset, c.use), c.shown);
    }
}

// A long line arrives in pieces: a character or colour sequence cut between two of them is
// held back for the next piece instead of being marked.
TEST(TerminalText, UnfinishedTailsOfPieces) {
    struct Case {
        const char* charset;
        TextUse use;
        std::string text;
        size_t tail;
    };
    const Case cases[] = {
        {"UTF-8", TextUse::Body, "ab\xc3", 1},
        {"UTF-8", TextUse::Body, "ab\xe2\x82", 2},
        {"UTF-8", TextUse::Body, "ab\xf0\x9f\x98", 3},
        {"UTF-8", TextUse::Body, "ab\xc3\xa9", 0},
        {"UTF-8", TextUse::Body, "ab\x80\x80\x80", 0},
        {"CP437", TextUse::Body, "ab\xc3", 0},
        {"CP437", TextUse::ColouredBody, "ab\x1b[1;3", 5},
        {"CP437", TextUse::ColouredBody, "ab\x1b", 1},
        {"CP437", TextUse::ColouredBody, "ab\x1b[1m", 0},
        {"CP437", TextUse::Body, "ab\x1b[1;3", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(unfinished_tail(c.text, c.charset, c.use), c.tail);
    }
}

TEST(TerminalText, ColumnsAndCutsBetweenWholeCharacters) {
    const std::string wide = "\xe6\xbc\xa2\xe5\xad\x97\xe6\xbc\xa2"; // three wide characters
    const std::string combined = "e\xcc\x81x";                       // e, combining acute, x
    EXPECT_EQ(text_columns(wide, "UTF-8"), 6);
    EXPECT_EQ(text_columns(combined + "\r\n", "UTF-8"), 2);
    EXPECT_EQ(text_columns("\x82\x94\n", "CP437"), 2);
    EXPECT_EQ(column_prefix_length(wide, 3, "UTF-8"), 3u);
    EXPECT_EQ(column_prefix_length(wide, 4, "UTF-8"), 6u);
    EXPECT_EQ(column_prefix_length(combined, 1, "UTF-8"), 3u); // the mark stays with its e
    EXPECT_EQ(column_prefix_length("\xc3\xbc\xc3\xbc\xc3\xbc", 10, "UTF-8", 5), 4u);
    EXPECT_EQ(column_prefix_length("\xc3\xbc\xc3\xbc", 1, "CP437"), 1u);
    EXPECT_EQ(column_prefix_length("abc", 70, "UTF-8"), 3u);
}

} // namespace
