// Finding out which character set the caller's terminal shows, for a caller who never chose.
#pragma once

#include <string>

// How long the terminal has to answer.
constexpr int DetectionWaitMs = 1000;

// Asks the terminal on the caller's line where its cursor stands before and after one
// two-byte UTF-8 character, then erases the character. "UTF-8" when the cursor moved one
// column; "CP437" when it moved two, or when no answer came within DetectionWaitMs. Keys the
// caller typed meanwhile are kept for the next reads; an answer that comes too late is passed
// over by the prompts. The set found is kept for child programs (set_line_charset).
std::string detect_terminal_charset();
