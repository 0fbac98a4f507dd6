// What a caller types, in the caller's character set: which bytes make one character, where
// the characters of a text begin and end, and how many screen columns they take. Pure byte
// handling; line/keys.cpp reads the keys.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// How the bytes of a set make characters. UTF-8: one to four bytes; ASCII: the 7-bit
// characters only; every other set: one byte per character.
enum class InputSet { Ascii, Utf8, SingleByte };
InputSet input_set(const std::string& charset);

// The number of bytes of the UTF-8 sequence that the byte begins (2 to 4), 0 when it begins
// none (an ASCII byte, a continuation byte, an overlong or out-of-range lead byte).
size_t utf8_sequence_length(unsigned char lead);
// True when `byte` may stand at `index` (1 to 3) of the sequence begun by `lead`: a
// continuation byte, and for the second byte within the range that keeps the sequence
// short, below U+110000 and outside the surrogates.
bool utf8_continues(unsigned char lead, size_t index, unsigned char byte);
// The code point of the valid UTF-8 sequence at the start of the text, and its length in
// `length`; -1 (length 0) when no valid sequence of printable or other character starts there.
long utf8_code_point(std::string_view text, size_t& length);

// True when the byte, typed alone, is a character of the set that the caller may type into
// a text: 0x20 to 0x7E in every set; above 0x7F a byte that the set shows as a character
// (every byte of CP437, 0xA0 to 0xFF of ISO-8859-1, as the C library converts it for other
// sets), never one for ASCII or UTF-8 callers.
bool printable_byte(unsigned char byte, const std::string& charset);
// True when the complete UTF-8 sequence is a character that may be typed into a text: not a
// C1 control character (U+0080 to U+009F).
bool printable_utf8(std::string_view character);

// Where the character after the one at `at` begins (the text's length at its end), and
// where the one before `at` begins (0 at the start). In UTF-8 a byte that begins no valid
// sequence counts as a character of its own, so a cut or invalid text is stepped through too.
size_t next_character(std::string_view text, size_t at, const std::string& charset);
size_t previous_character(std::string_view text, size_t at, const std::string& charset);

// The screen columns that a character (or a text) takes: one per byte of a single-byte set;
// in UTF-8 two for East Asian wide and full-width characters, none for combining marks and
// zero-width characters (as the C library's UTF-8 locale knows them), one for any other
// character and for every invalid byte. Line ends (CR, LF) take none.
int character_columns(std::string_view character, const std::string& charset);
int text_columns(std::string_view text, const std::string& charset);

// The length in bytes of the longest start of the text that takes at most `columns` columns
// and `max_bytes` bytes and ends with a whole character (combining marks stay with the
// character they belong to).
size_t column_prefix_length(std::string_view text, size_t columns, const std::string& charset,
                            size_t max_bytes = std::string_view::npos);

// The length of the longest start of the text that holds at most `max_bytes` bytes and ends
// between two characters.
size_t whole_prefix_length(std::string_view text, size_t max_bytes, const std::string& charset);
