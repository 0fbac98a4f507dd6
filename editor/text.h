// The text being edited: its lines, the cursor, and the editing operations. Lines that the
// caller does not touch keep their bytes and their line end exactly as they were read.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Limits a text must stay within; a file or an edit beyond them is refused, never cut.
constexpr size_t MaxLines = 10000;
constexpr size_t MaxLineLength = 4000; // bytes, the line end not counted

struct TextLine {
    std::string Text; // the bytes of the line without its line end
    std::string End;  // the line end as read ("\n", "\r\n", or "" for a last line without one)
    bool Touched = false;
};

// The edited text and the cursor. Row and Col index Lines and the bytes of a line; Col is
// always at the start of a character (editor/chars.h) or at the line's end.
struct EditText {
    std::vector<TextLine> Lines;
    size_t Row = 0;
    size_t Col = 0;
    size_t WantCol = 0; // the screen column that up and down keep to across shorter lines
    bool Insert = true; // false: typing overwrites
    bool Modified = false;
    bool Utf8 = false;     // the text is UTF-8; else every byte is one character
    size_t WrapWidth = 78; // a line typed past this many columns wraps at its last blank
    std::string Refusal;   // why the last operation was refused, empty when it was not
};

enum class LoadResult { Ok, TooManyLines, LineTooLong };

// Splits the bytes into lines at LF. A CR before the LF stays part of the line end. The text's
// set (Utf8) is kept.
LoadResult load_text(EditText& text, const std::string& bytes);
// The bytes of the whole text: untouched lines as read, every other line with an LF.
std::string text_bytes(const EditText& text);

// Puts the cursor at the start of the first line after the first empty line (the line that
// ends a message's header), where the caller writes. When the empty line is the text's last,
// an empty line without a line end is added below it to type on (written back untouched it
// adds nothing). A text without an empty line keeps the cursor on its first line.
void start_below_header(EditText& text);

// Editing at the cursor. Each returns false (and sets Refusal when a limit was in the way)
// when nothing changed. A line of a UTF-8 text that is changed is made valid UTF-8 first (a
// byte that starts no sequence becomes U+FFFD), so a saved text is valid wherever it was
// edited.
bool type_char(EditText& text, char c);
// Types one character: its bytes, whole (a combining mark joins the character before it).
bool type_text(EditText& text, const std::string& character);
bool split_line(EditText& text);    // Enter
bool delete_before(EditText& text); // Backspace: joins with the line above at the start
bool delete_at(EditText& text);     // Delete: joins the line below at the end
bool delete_line(EditText& text);   // the cursor's line goes; a last line is emptied

// Cursor movement; false when the cursor could not move.
bool cursor_left(EditText& text);  // at a line's start: to the end of the line above
bool cursor_right(EditText& text); // at a line's end: to the start of the line below
bool cursor_up(EditText& text, size_t count = 1);
bool cursor_down(EditText& text, size_t count = 1);
bool cursor_home(EditText& text);
bool cursor_end(EditText& text);

// A line shown in the quote colour: one that begins with ">".
bool is_quoted(const std::string& line);

// The screen column of the cursor in its line (the columns of what stands before it).
size_t cursor_column(const EditText& text);
