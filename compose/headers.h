// Header values that vekpost and vekmail write: the caller's address, the caller's text in
// UTF-8, encoded words for 8-bit text, and the References line of a follow-up.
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

// Text leaves the board in UTF-8: the caller's text is written in the caller's set
// (User.Charset; one the system does not know counts as CP437, whose bytes such a terminal
// sends as they are) and converted on its way out.
//
// True when the caller's set can be converted to UTF-8 (always, where the C library has the
// sets the settings offer).
bool caller_text_convertible();
// True when the message file holds 8-bit text in a set that cannot be converted: the one case
// in which a save is refused (told to the caller and logged here).
bool refuse_unconvertible_text(const std::string& message_file);
// The caller's text in UTF-8. Text without 8-bit bytes is returned as it is; a byte that is no
// character of the set becomes "?", and so does every 8-bit byte when the set cannot be
// converted at all.
std::string caller_text_in_utf8(const std::string& text);

// One header field in UTF-8 ("Name: value\n", continuation lines unfolded) with its 8-bit text
// as RFC 2047 encoded words in UTF-8: in address fields (From, To, Cc, Bcc, Reply-To, Sender)
// the comments, quoted names and bare name words that hold 8-bit bytes, in every other field
// the words from the first to the last that hold them. A field without 8-bit bytes is
// returned unchanged.
std::string encoded_header_field(const std::string& field);

// The MIME lines of a text that leaves in UTF-8.
inline constexpr const char* Utf8MimeLines = "MIME-Version: 1.0\n"
                                             "Content-Type: text/plain; charset=UTF-8\n"
                                             "Content-Transfer-Encoding: 8bit\n";
