// Showing one article: the header with the dull lines hidden, then the body page by page.
#pragma once

#include <cstdio>

struct MessageList;

// Shows the article at the position (its number is CurrentMessage) and returns the key that
// ended the display; "n" when the file cannot be opened.
int display_message(MessageList* list, int position);

// Shows the header from the start of the file; leaves the file at the line that ends it.
void show_header(std::FILE* file, MessageList* list, int position);

// Shows the rest of the file page by page; returns the key that ended the display.
int show_body(std::FILE* file, MessageList* list);

// True when a body line counts as quoted: a '>' among its first five characters before
// any '<'.
bool is_quoted_line(const char* line);
