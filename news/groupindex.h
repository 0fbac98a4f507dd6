// The fast machinery of the newsgroup table: the arena of its names, the list file cut into
// lines from large blocks, the word scanner, the radix sort of the names and the hash index
// of the names. news/groups.cpp builds the table with them.
#pragma once

#include "news/groupentry.h"

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace group_index {

// Reads a list file in large blocks and cuts it into lines exactly as the line reader of the
// text files reads them: a read takes up to 254 characters, up to and including a newline;
// a NUL ends what the reader sees of it; a CR right before the newline is dropped. The lines
// are handed out in place, without copying them.
class ListLines {
  public:
    explicit ListLines(std::FILE* f);
    // About the number of lines of the file, judged from its size and the lines of its first
    // block (exact when the file fits in one block), so that the file is read only once.
    // Asked before the first line is read.
    size_t estimate_lines();
    // The next line to parse, without its line end. The rest of an over-long line is not a
    // line of its own, and reads of one character or none are skipped.
    bool next(std::string_view& line);

  private:
    void refill();

    static constexpr size_t MaxRead = 254;
    static constexpr size_t MostLinesReserved = 1 << 20;
    std::FILE* file_;
    std::string block_;
    size_t at_ = 0;           // the next unread character of the block
    size_t end_ = 0;          // the end of what the block holds
    bool at_end_ = false;     // the file has no more
    bool continuing_ = false; // inside a line longer than one read
};

// The next word of the line from position at on (blanks, tabs, newlines and carriage returns
// separate words); empty when the line has no more words.
std::string_view next_word(std::string_view line, size_t& at);

// Sorts the entries by name in byte order, equal names in the order read, and builds the
// name index over the sorted table. search is the table's own binary search: for a name that
// occurs twice the index gives the entry that the search finds.
void sort_and_index(std::vector<GroupEntry>& entries,
                    const std::function<int(const std::string&)>& search);

// The entry of the sorted table with exactly that name, as the binary search finds it; -1
// when the index does not know the name (the table may have changed since it was built).
int find_indexed(const std::vector<GroupEntry>& entries, const std::string& name);

} // namespace group_index
