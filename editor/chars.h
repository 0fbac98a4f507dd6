// Characters of the edited text. In a UTF-8 text a character is a whole UTF-8 sequence together
// with the combining marks that follow it, so that the cursor, a deletion or a wrap never
// lands between a letter and its accent; in a text of a single-byte set every byte is one.
// A byte that starts no valid UTF-8 sequence counts as a character of its own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The length of the valid UTF-8 sequence at `at` (shortest form, no surrogate, at most
// U+10FFFF), or 0 when none starts there.
size_t utf8_sequence_length(std::string_view text, size_t at);
// The code point of the valid sequence at `at` (whose length is given).
char32_t utf8_code_point(std::string_view text, size_t at, size_t length);
// True when the text is valid UTF-8 from end to end.
bool is_valid_utf8(std::string_view text);
// The text with every byte that starts no valid sequence replaced by "?": valid, and never
// longer than it was, so that a line within its length limit stays within it.
std::string valid_utf8(std::string_view text);

// Columns a code point takes on a terminal: 2 for East Asian wide and fullwidth characters,
// 0 for combining marks and other zero-width characters, else 1 (as the C library's UTF-8
// locale knows them, the same measure as the line editors').
int code_point_columns(char32_t c);

// True when a zero-width character (a combining mark) that joins the one before it starts at
// `at`.
bool is_joining(std::string_view text, size_t at);
// The byte after the character that starts at `at`.
size_t char_end(std::string_view text, size_t at, bool utf8);
// The start of the character that ends at `at` (at > 0).
size_t char_start(std::string_view text, size_t at, bool utf8);
// Columns of the character that starts at `at` and ends at `end`: a mark without a letter
// before it is shown on a blank of its own and takes one.
size_t char_columns(std::string_view text, size_t at, size_t end, bool utf8);
// Columns of the text from `from` to `to` (both character boundaries).
size_t text_columns(std::string_view text, size_t from, size_t to, bool utf8);
// The boundary of the last character that begins at or before the column: the byte index
// whose column is the largest one not past `column`.
size_t index_at_column(std::string_view text, size_t column, bool utf8);
