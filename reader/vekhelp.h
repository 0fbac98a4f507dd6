// The help viewer: display files with colour, cursor, paging, menu and chaining codes.
#pragma once

#include <cstdio>
#include <string>

// Stop codes of the viewer.
constexpr int HelpContinue = 0;
constexpr int HelpEnded = 1;  // the end was reached and no next file is pending
constexpr int HelpQuit = 2;   // the caller quit at a More prompt
constexpr int HelpNoFile = 3; // a file cannot be opened

// Display codes besides the colour attributes 0 to 255.
constexpr int HelpBlinkOn = 0x100;
constexpr int HelpAttributesOff = 0x101;
constexpr int HelpClearEol = 0x102;
constexpr int HelpUp = 0x103;
constexpr int HelpDown = 0x104;
constexpr int HelpLeft = 0x105;
constexpr int HelpRight = 0x106;
constexpr int HelpClearScreen = 0x107;

// Viewer state: LastResponse is the last menu answer; Blinking is set by the blink code.
extern char LastResponse;
extern int Blinking;

// Paging on, no lines counted, no next file pending. Called before every show_help.
void reset_help();
// Shows a help file (and the files it chains to). Returns HelpEnded, HelpQuit or HelpNoFile.
int show_help(const std::string& name);
// The page pause; may switch the file to the pending next one.
int more_prompt(std::FILE*& file);
// Sends one display code (a colour attribute or one of the codes above).
void help_code(int code);
// Switches the open file to the pending next one: HelpContinue, HelpEnded (none pending) or
// HelpNoFile (it cannot be opened; the current file stays open).
int next_help_file(std::FILE*& file);
// The ANSI sequence of a display code.
std::string help_code_sequence(int code);
