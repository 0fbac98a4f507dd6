// The article store: completing the header, numbering, expiring and writing articles.
#pragma once

#include "compose/reply.h"
#include "news/groups.h"

#include <cstdio>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

// Six characters that no other run overlapping this one uses for the same caller; vekpost
// takes them from its message file's unique name. Empty: a random part is used.
extern std::string MessageIdUnique;

// The composed text as the store reads it: its header fields and where its body begins.
struct ComposedArticle {
    // The header's fields in order, each whole with its continuation lines, every line ending
    // in a newline, NUL bytes and CR characters removed. The header ends at a truly empty
    // line (or a message separator, or the end of the text), or at a line that is no header
    // field, which then begins the body.
    std::vector<std::string> Fields;
    long BodyStart = 0;        // the stream offset of the body's first byte
    bool EightBitBody = false; // the body holds a byte above 127
    std::string Utf8Body;      // an 8-bit body converted to UTF-8 (empty otherwise)
};

// Reads the composed text's header from the stream's start and looks through its body (an
// 8-bit body is read whole and converted to UTF-8). The stream is left at the body's start.
ComposedArticle read_composed_article(std::FILE* composed);

// The name of a header field: the text before the first colon, trailing blanks removed;
// empty when the line has no colon.
std::string header_field_name(const std::string& line);

// The header of a stored copy, its ending empty line included: the lines the poster writes
// itself (Path, Newsgroups, Subject, Message-ID, From, Date, References; the MIME lines of
// UTF-8 text when the Subject or the body holds 8-bit bytes), then the composed fields that
// the poster does not write itself (names compared in any letter case, with or without a
// blank after the colon; Approved lines and the lines only a news server writes, such as Xref
// and NNTP-Posting-Host, are never taken), then Organization when the text has none. The
// caller's 8-bit text is converted to UTF-8, in the header as encoded words.
std::string stored_header(const ArticleHeader& article, const ComposedArticle& composed);

// Copies the body from the stream's position to its end, every CR LF written as LF. False
// when a read or a write fails.
bool copy_body(std::FILE* in, std::FILE* out);

// True when the message file holds nothing but white space (or cannot be read): there is
// nothing to post.
bool message_is_empty(const std::string& message_file);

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
// A copy that cannot be written whole is removed and its number given back. The composed
// text is read again unless `prepared` holds it already.
std::optional<std::string> write_messgae(std::FILE* composed, int group,
                                         const ArticleHeader& article,
                                         const ComposedArticle* prepared = nullptr);

// Removes the oldest articles of the group beyond its keep count (Low up to High - Keep, and
// below Next), reporting each; an article that a feed queue still names stays (see
// queued_articles), and nothing is removed when the queue files cannot all be read. The range
// must be known (find_message_range). Returns the number of articles kept because they are
// queued.
// queued: the paths of queued_articles, read here when null. removed receives the number of
// article files removed.
int expire_group(GroupEntry& group, const std::string& dir,
                 const std::unordered_set<std::string>* queued = nullptr, int* removed = nullptr);

// The expiry run for the whole spool: every group of the table that has a directory is
// expired by its keep count as posting does, queued articles kept; one log line per group.
// Returns the errorlevel: 0, or 1 when the newsgroup table or the queue files cannot be read.
int expire_spool();

// Scans the group directory for the lowest and highest article numbers.
void find_message_range(const std::string& dir, GroupEntry& group);

// The words of a Newsgroups value (split at blanks, line ends, commas and colons).
std::vector<std::string> newsgroup_words(const std::string& newsgroups);

// The first group of the message file's Newsgroups line that the caller may not post to
// (moderated, or above the caller's Maximus privilege or keys), or empty when there is none.
std::string refused_group(const std::string& message_file);
