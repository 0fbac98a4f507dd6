// Showing one article: the header with the dull lines hidden, then the body page by page.
#pragma once

#include "common/colours.h"

#include <cstdio>

struct MessageList;

// The caller's screen size as the pager uses it: a Cols or Rows below 1 (a hand-edited
// settings file) counts as 80 columns and 24 rows.
int screen_cols();
int screen_rows();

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
