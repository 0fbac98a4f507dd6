// Threads in the reader: the thread data of the current group, the thread listing, and the
// moves along a thread.
#pragma once

struct MessageList;

// Reads the thread data of the list's articles (Message-ID, References and the author's
// name), caching every Subject line met on the way, unless it has been read already.
void read_thread_data(MessageList* list);

// Lists the thread of the article at the position, one line per article in thread order,
// with page pauses; returns the key that ended the listing.
int list_thread(MessageList* list, int position);

// >, < and ^: the next and previous article of the thread and the answered article. Each
// moves the position and returns true, or says in one line why not and returns false.
bool next_in_thread(int key, MessageList*& list, int& position);
bool previous_in_thread(int key, MessageList*& list, int& position);
bool answered_article(int key, MessageList*& list, int& position);
