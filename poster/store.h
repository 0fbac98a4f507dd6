// The article store: completing the header, numbering, expiring and writing articles.
#pragma once

#include "common/groups.h"
#include "compose/reply.h"

#include <cstdio>
#include <optional>
#include <string>

// Six characters that no other run overlapping this one uses for the same caller; vekpost
// takes them from its message file's unique name. Empty: a random part is used.
extern std::string MessageIdUnique;

// Stores the composed article in every known group of its Newsgroups line (in "junk" when
// none takes it) and queues it for the feeds. None when the message file cannot be read.
// stored_copies receives the number of article files written; the message file is removed
// only when at least one was.
std::optional<ArticleHeader> post_article(const std::string& message_file,
                                          const ArticleHeader& answered,
                                          int* stored_copies = nullptr);

// Sets Date, MessageId and References of the article from the clock and the answered article.
void complete_header(ArticleHeader& article, const ArticleHeader& answered);

// Writes one numbered copy of the composed text into the group's directory, after expiring
// old articles. Returns the path written, or none.
std::optional<std::string> write_messgae(std::FILE* composed, int group,
                                         const ArticleHeader& article);

// Scans the group directory for the lowest and highest article numbers.
void find_message_range(const std::string& dir, GroupEntry& group);

// The words of a Newsgroups value (split at blanks, line ends, commas and colons).
std::vector<std::string> newsgroup_words(const std::string& newsgroups);

// The first group of the message file's Newsgroups line that the caller may not post to
// (moderated, or above the caller's Maximus privilege or keys), or empty when there is none.
std::string refused_group(const std::string& message_file);
