// The caller's prompt line, built from the Prompt template, and the time limit.
#pragma once

#include <string>

struct MessageList;

// Screen columns that the latest expanded prompt takes (escape sequences not counted).
extern int PromptLength;
// Time-limit warnings shown so far in this run: 0, 1 (five minutes) or 2 (two minutes).
extern int WarningsGiven;

// The longest expanded prompt; a longer one is cut, never inside an escape sequence.
constexpr size_t MaxPromptLength = 127;

// Checks the time limit (warnings, and the end of the run with errorlevel 1), then expands
// the Prompt template with the percent for %p. Returns the expanded prompt.
const std::string& expand_prompt(int percent, const MessageList* list);

// Shows the prompt and reads one key with echo; "?" shows the help screens and asks again.
// In continuous mode a space comes back at once. Never returns "?".
int prompt_for_key(int percent, MessageList* list);
