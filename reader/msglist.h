// The message list: article numbers of the current group with their cached Subject lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct MessageList {
    int32_t count = 0;
    // The article numbers, ascending; count + 2 slots, the two spare ones hold 0.
    std::vector<uint32_t> number;
    // For each position the article's "Subject: " header line (line end included), once read.
    std::vector<std::optional<std::string>> subject;
};

// The reader's list of the current group.
extern MessageList* mlist;

MessageList* create_message_list();
void free_message_list(MessageList* list);
int seek_message(const MessageList* list, long n);
int compare_numbers(uint32_t a, uint32_t b);
