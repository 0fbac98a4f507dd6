// The caller's search pattern, pattern tests on article headers, and the header listing.
#pragma once

#include <optional>
#include <string>

struct MessageList;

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
