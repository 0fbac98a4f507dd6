// Wildcard matching and the small string helpers shared by the door programs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Whole-text match; '*' any run, '?' one character; ASCII letters folded.
int wildcard_match(const char* text, const char* pattern);
// wildcard_match for UTF-8 texts: "?" and the character after a "*" stand for one whole
// character, however many bytes it has.
int wildcard_match_utf8(const char* text, const char* pattern);
// The same rules with letters compared exactly.
int wildcard_match_case(const char* text, const char* pattern);
// Byte comparison with the 26 ASCII capitals folded to lower case.
int compare_nocase(const char* a, const char* b);
// True when text begins with prefix, ASCII letters folded.
bool starts_nocase(std::string_view text, std::string_view prefix);
// Maximus key letters ("1"-"8", "A"-"X") to a 32-bit key bit set.
uint32_t parse_keys(const char* keys);
// Maximus privilege name (first letter decides) to its number.
int parse_privilege(const char* name);
// ROT13 in place; returns the line it was given.
char* rot13(char* line);
std::string& rot13(std::string& line);
// Joins two texts (either may be empty).
std::string concat_strings(const std::string& first, const std::string& second);

// Reads a decimal integer as the C runtime does: leading blanks, an optional sign, digits up
// to the first other character; no digits give 0.
long read_decimal(const char* text);
inline long read_decimal(const std::string& text) {
    return read_decimal(text.c_str());
}
