// Header values that vekpost and vekmail write: the caller's address, encoded words for 8-bit
// text, the MIME charset name, and the References line of a follow-up.
#pragma once

#include "news/mime.h" // mime_charset_name

#include <string>
#include <vector>

// The local part of an address for a user ID: every character an address cannot hold unquoted
// (a blank, a quote, a byte above 127, ...) becomes "_", and so does a dot at either end or
// right after another dot. "John Doe" gives "John_Doe".
std::string address_local_part(const std::string& user_id);

// The caller's own address: the local part of User.UserId, "@" and the control file's Domain.
std::string user_address();

// True when the text holds a byte above 127.
bool has_eight_bit(const std::string& text);

// The text as RFC 2047 "Q" encoded words in the charset, each at most 75 characters (the first
// at most first_longest) and never cutting a UTF-8 character.
std::vector<std::string> encoded_words(const std::string& text, const std::string& mime_charset,
                                       size_t first_longest = 75);

// A Subject value for the header: when it holds 8-bit bytes, the words from the first to the
// last that hold them become encoded words (the ASCII words before and after stay as they are),
// folded so that no line grows past 78 characters because of them. Without 8-bit bytes the
// value is returned unchanged.
std::string encode_header_text(const std::string& value, const std::string& mime_charset);

// The References value of an article: the message IDs as whole words. When the header line
// "References: " and the IDs joined by blanks would exceed 998 characters, IDs are dropped from
// the second one on until it fits, keeping at least the first and the last three.
std::vector<std::string> trim_references(const std::vector<std::string>& ids);

// "Name: " and the words joined by blanks, folded between words (a newline and a blank) where
// a line would otherwise pass 78 characters; ends with a newline.
std::string folded_header_line(const std::string& name, const std::vector<std::string>& words);

// The words of a value, split at blanks, tabs and line ends.
std::vector<std::string> header_words(const std::string& value);
