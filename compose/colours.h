// Screen colours of the composing programs: ANSI SGR sequences on a black background.
#pragma once

namespace colour {
inline constexpr const char* Cyan = "\x1b[0;40;36m";
inline constexpr const char* BrightCyan = "\x1b[1;40;36m";
inline constexpr const char* BrightGreen = "\x1b[1;40;32m";
inline constexpr const char* BrightYellow = "\x1b[1;40;33m";
inline constexpr const char* BrightRed = "\x1b[1;40;31m";
inline constexpr const char* White = "\x1b[0;40;37m";
} // namespace colour
