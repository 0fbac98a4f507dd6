// The caller's search pattern, pattern tests on article headers, and the header listing.
#pragma once

#include <optional>
#include <string>

struct MessageList;

// A header line as the caller reads it: encoded words decoded, in the caller's set. Most
// lines hold neither an encoded word nor an 8-bit byte and are left alone. Every text of an
// article that a listing shows is taken through here.
void decode_for_caller(std::string& line);

// The lines of one page of a listing, sent together.
class PageBuffer {
  public:
    void add(const char* text);
    // One listing line: the number in 7 columns, the mark (a blank in the subject listing),
    // the text, in the listing's colours.
    void add_line(long number, const char* text, char mark = ' ');
    void flush();

  private:
    std::string page_;
};

// The default offered at the pattern prompt for a Subject line: "Subject: *", up to 20
// characters of the subject text (a leading "Re:" dropped) and "*".
std::string pattern_default(const std::string& subject_line);

// Asks the caller for a new SearchPattern; the default comes from the Subject line, or is
// the current pattern when there is no line.
void enter_pattern(const std::optional<std::string>& subject_line);

// True when a header line of the article at the position matches the pattern (letters
// folded). A cached Subject line answers a "Subject: " pattern without opening the file;
// every Subject line read on the way is cached.
bool message_matches(MessageList* list, int position, const char* pattern);

// The next or previous position that matches SearchPattern (any position when there is
// none); the given position when there is none.
int search_forward(MessageList* list, int position);
int search_backward(MessageList* list, int position);

// Lists one header line per matching article from the start position on, with page pauses;
// returns the key that ended the listing.
int list_messages(MessageList* list, int start, const char* header_pattern);
