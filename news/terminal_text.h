// Article text made fit for the caller's terminal. Articles come from anyone: no byte of
// theirs may move the cursor, change the title, write the clipboard or make the terminal
// answer as if the caller typed. Every piece of an article reaches the terminal through
// terminal_text, after all decoding, so that no decoder can bring a control back.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// What the text is on the screen, which decides the control characters it keeps.
enum class TextUse {
    // One line (a header line, a listing line, the search offer, a thread line): TAB is
    // kept, and a line end only as the very end of the text.
    Line,
    // Body text: TAB, CR and LF are kept.
    Body,
    // Body text on a board that carries ANSI art: colour sequences ("ESC [" digits and
    // semicolons "m") are kept as well, and nothing else.
    ColouredBody,
};

// The text for a terminal of the caller's set (a setting such as "UTF-8" or "CP437"), with
// every control character it must not see shown as "?": the C0 controls (ESC among them)
// and DEL, and the C1 controls U+0080-U+009F: for a UTF-8 terminal as characters (a byte
// that is no part of a valid UTF-8 character is shown as "?" too), for a set that has them as
// bytes (ISO-8859-x); in CP437 the bytes 0x80-0x9F are letters and stay. Never longer than
// the text.
std::string terminal_text(std::string_view text, const std::string& charset,
                          TextUse use = TextUse::Line);

// The bytes at the end of one piece of a long line that terminal_text must see together with
// the next piece: the start of a UTF-8 character cut by the piece's end, or (ColouredBody)
// of a colour sequence. 0 when the piece ends whole.
size_t unfinished_tail(std::string_view text, const std::string& charset, TextUse use);
