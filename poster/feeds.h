// Feeds: the sites this system feeds, the groups each takes, and their article queues.
#pragma once

#include "common/textfile.h"

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

struct FeedEntry {
    std::string Site;             // the feed's name, also the name of its queue file
    std::string Batch = "comp12"; // directory below SpoolDir holding the queue file
    FilePtr Queue;                // the article queue, once opened in this run
    bool Selected = false;        // the article being posted goes to this feed
    std::vector<std::string> Patterns;
};

// The feeds of the Feeds file in file order; empty when there is no Feeds file.
extern std::vector<FeedEntry> FeedTable;

// The stored form of a group pattern: a trailing '.' names exactly that group, a trailing
// '*' stays, anything else gets '*' appended.
std::string feed_pattern(const std::string& word);

// Reads "<SystemDir>/Feeds" into FeedTable, replacing what an earlier call read.
void load_feeds();
void dump_feeds();
void clear_feed_selection();
// Marks every feed that takes the group.
void select_feeds(const std::string& group);
// Appends the stored article's path to the feed's queue, as one whole line.
void queue_article(size_t feed, const std::string& path);
void close_article_queues();

// Every article path that a file in the batch folder of a feed names (the first word of each
// line): the queue files, a queue file that a sending program renamed there, and what it keeps
// there for a later run. Expiry leaves these articles alone until they are no longer named.
// ok is false when a batch folder or a file in it cannot be read (logged).
std::unordered_set<std::string> queued_articles(bool& ok);
