// Articles of today's Usenet: MIME headers and bodies decoded, character sets converted to
// the caller's terminal set.
#pragma once

#include <string>
#include <string_view>

// The caller's terminal set as it is kept in the settings: a known spelling of UTF-8, CP437,
// ISO-8859-1 or ASCII in that form, another set the C library converts in capitals; empty
// when the name is no set the system can convert to.
std::string charset_setting(std::string_view typed);

// The name of a setting as a MIME charset parameter names it (CP437 is IBM437, ASCII is
// US-ASCII).
std::string mime_charset_name(const std::string& setting);
