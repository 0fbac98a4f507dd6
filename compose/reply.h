// Reply templates: reading an article header, splitting a From value, writing the template
// header and quoting the answered text. Shared by vekpost and vekmail.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

// The header values of one article. An empty text means the article has no such value.
struct ArticleHeader {
    std::string Newsgroups;
    std::string Subject;
    std::string Date;
    std::string MessageId;
    std::string From;     // the address part of the From line
    std::string FromName; // the personal name of the From line
    std::string References;
    std::string FollowupTo;
};

// A mail file holds several messages, each ending at a line that begins with these bytes.
inline constexpr const char* MessageSeparator = "\x01\x01\x01\x01";
bool is_message_separator(const std::string& line);

// Splits a header line into its keyword (the first word, as written) and its value (the rest
// of the line without leading blanks and line end). False when either is missing.
bool split_header_line(const std::string& line, std::string& keyword, std::string& value);

// Reads one line whole, however long, up to and including its newline (none at the end of
// the stream). NUL bytes and CR characters are removed, so a CR LF line end becomes LF and no
// CR or NUL can end or split a header line for a later reader. False at the end of the stream.
bool read_header_line(std::FILE* in, std::string& line);

// True for the line that ends a header: a truly empty line ("\n" as read_header_line gives
// it) or a message separator.
bool ends_header(const std::string& line);

// True for a line that continues a folded header field (it begins with a blank or a tab).
bool continues_field(const std::string& line);

// True for a line that begins a header field: a name of printable ASCII characters (no
// blank, no colon), blanks allowed after it, then a colon.
bool starts_field(const std::string& line);

// True for the line that ends the header of a composed text: the empty line or message
// separator of ends_header, or a line that neither begins a field nor continues one (a text
// typed into the header). Such a line belongs to the body.
bool ends_composed_header(const std::string& line);

// Reads header lines from the stream's position up to and including the line that ends the
// header (an empty line, a message separator, or the end of the stream). Lines are read whole
// and folded fields are unfolded before their values are taken. For an answered
// article the Subject gets "Re: " in front unless it already has it; a composed article keeps
// its Subject as written, and its header also ends at a line that is no header field
// (ends_composed_header); that line is read but not taken.
ArticleHeader read_article_header(std::FILE* in, bool answered);

struct FromAddress {
    std::string Address;
    std::string Name;
};

// Splits a From value into address and personal name. Understands "addr (Name)",
// "\"Name\" <addr>", "Name <addr>" and "<addr>".
FromAddress parse_from_address(const std::string& value);

// Writes the Newsgroups, Subject and From lines of a template answering the article, and the
// attribution line when the article has a Message-ID (the From line is left without its
// newline when it has not).
void write_reply_header(std::FILE* out, const ArticleHeader& answered);

// Quotes text one input line at a time: every output line begins with ">", lines longer than
// 80 characters are broken at the first blank at column 73 or later, or after 89 characters
// when there is none.
class LineQuoter {
  public:
    explicit LineQuoter(std::FILE* out) : Out(out) {}
    // One piece of input as read_text_line gives it (normally a whole line with its newline).
    void add(const std::string& line);
    // Writes a last line that had no newline. Call once at the end of the input.
    void flush();

  private:
    std::FILE* Out;
    std::string PendingLine;
};

// The message at offset (up to the end of the stream or the next message separator) as the
// caller reads it, when it needs decoding for the caller's terminal (MIME, encoded words,
// 8-bit text for a terminal of another set): the decoded message is put into holder and a
// stream over it is returned, at its start. Null when the message is quoted as it stands;
// the stream is then left at offset.
std::FILE* open_decoded_message(std::FILE* in, long offset, std::string& holder);

// Quotes the input from its position to its end or to the next message separator.
void quote_text(std::FILE* in, std::FILE* out);

// Writes the follow-up template for the article at offset in reply_file into message_file
// (emptied first). With verbose the quote begins with the answered article's header.
// Returns the answered article's header, or none when either file cannot be opened.
std::optional<ArticleHeader> compose_followup(const std::string& reply_file,
                                              const std::string& message_file, long offset,
                                              bool verbose);

// Asks the caller for a subject and writes the new-article template into message_file.
// Returns a header holding only the typed subject, or none when the file cannot be created.
std::optional<ArticleHeader> compose_new_article(const std::string& message_file);
