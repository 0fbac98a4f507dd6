// Articles of today's Usenet: MIME headers and bodies decoded, character sets converted to
// the caller's terminal set.
#pragma once

#include <string>
#include <string_view>

#include "common/charset.h"

// Text in the set `from` converted to the terminal's set `to` (see os::convert_text).
// Text in the same set, and ASCII text for an ASCII-compatible terminal, is returned as it
// is. A set that cannot be converted from counts as text without a declared set.
std::string text_for_terminal(std::string_view text, std::string_view from, const std::string& to);

// Text whose set nobody declared (an article without MIME headers, raw 8-bit header
// text): each line is read as UTF-8 when it is valid UTF-8, else in the control file's
// UndeclaredCharset (Windows-1252 unless the board says otherwise), and converted for the
// terminal. A terminal of the UndeclaredCharset set itself (a CP437 board with CP437
// articles) gets the bytes as they stand.
std::string undeclared_text(std::string_view text, const std::string& to);

// A header line or value with its RFC 2047 encoded words decoded, in the terminal's set.
// Text outside encoded words is taken as undeclared text. Lines without an encoded word or
// an 8-bit byte come back unchanged.
std::string decode_header_text(std::string_view text, const std::string& to);

// True when a header line may read differently once decoded: it holds "=?" or an 8-bit
// byte.
bool header_needs_decoding(std::string_view text);

// True when the article's header declares MIME (MIME-Version, Content-Type or
// Content-Transfer-Encoding).
bool has_mime_headers(std::string_view article);

// True when the article must be decoded before the terminal of the set shows it: it has
// MIME headers or encoded words, or holds 8-bit bytes and the terminal is not of the set in
// which undeclared text is read. Any other article is shown byte for byte.
bool article_needs_decoding(std::string_view article, const std::string& to);

// The article as the caller reads it, in the terminal's set, lines ending in LF:
// - header fields that hold encoded words decoded (and unfolded onto one line), the other
//   lines as they are;
// - the body of a MIME article decoded: quoted-printable and base64 undone, text/plain
//   shown, text/html reduced to text when no plain text stands beside it, every other part
//   named in one line "[type, file name, size]"; multipart/alternative shows one version;
// - the body of any other article taken as undeclared text.
std::string decode_article(std::string_view article, const std::string& to);

// The body of an article (the text after the empty line that ends its header), decoded
// as decode_article decodes it.
std::string decoded_body(std::string_view article, const std::string& to);

// The bytes of the first `characters` characters of a text as the terminal shows them (a
// UTF-8 character counts once, whatever its bytes); the whole length when it is shorter.
size_t text_prefix_length(std::string_view text, size_t characters, const std::string& charset);

// Quoted-printable and base64 undone (pure; exposed for the tests).
std::string decode_quoted_printable(std::string_view text);
std::string decode_base64(std::string_view text);
// An HTML text (in UTF-8) reduced to plain text: tags removed, block ends as line ends,
// entities replaced.
std::string html_to_text(std::string_view html);
