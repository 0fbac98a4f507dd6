// Names of the character sets a caller's terminal may use, as the settings keep them.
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

// True when a terminal of the set shows every byte as it stands: CP437, the set of the BBS
// terminals the system was made for, and any set the system cannot convert to.
bool shows_bytes_as_they_are(const std::string& charset);
