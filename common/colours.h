// Screen colours: ANSI SGR sequences on a black background, as the caller's terminal shows them.
#pragma once

namespace colour {
inline constexpr const char* Cyan = "\x1b[0;40;36m";          // ordinary text and prompts
inline constexpr const char* BrightCyan = "\x1b[1;40;36m";    // key names, names, Subject lines
inline constexpr const char* BrightGreen = "\x1b[1;40;32m";   // the caller's typing, values
inline constexpr const char* BrightYellow = "\x1b[1;40;33m";  // labels, From lines, menu letters
inline constexpr const char* BrightRed = "\x1b[1;40;31m";     // errors and refusals
inline constexpr const char* Green = "\x1b[0;40;32m";         // quoted body lines, listings
inline constexpr const char* White = "\x1b[0;40;37m";         // body text; left at exit
inline constexpr const char* BrightMagenta = "\x1b[1;40;35m"; // the reader's banner
inline constexpr const char* BrightBlue = "\x1b[1;40;34m";    // the reader's banner
inline constexpr const char* BlueOnWhite = "\x1b[0;47;34m";   // the help viewer's More prompt
} // namespace colour
