// The article store: header completion, the article file format, numbering and expiry.
#include "poster/store.h"

#include "common/colours.h"
#include "common/control.h"
#include "common/exit.h"
#include "common/log.h"
#include "common/strings.h"
#include "common/textfile.h"
#include "common/user.h"
#include "compose/headers.h"
#include "line/port.h"
#include "news/newstree.h"
#include "news/rights.h"
#include "posix/os.h"
#include "poster/feeds.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

// Turns a composed message into stored articles, one file per subscribed group, and removes old
// ones. post_article leads: it reads and completes the header, reads the text once, lets
// write_messgae store a copy per group (or one in "junk"), and queues a stored path for the
// selected feeds. The numbers live in Groups.Entries, where find_message_range sets them from the
// directory and writing and expiry move High and Low on. expire_spool does the expiry for the
// whole table without posting. Both ways need the feeds loaded before expire_group, which spares
// queued articles.
std::string MessageIdUnique;

namespace {

// Header fields of the composed text that the stored article gets from the poster instead.
// "Approved" is dropped too: a caller must not approve articles for moderated groups.
constexpr const char* ReplacedFields[] = {"Path", "Newsgroups", "Subject",    "Message-ID",
                                          "From", "Date",       "References", "Approved"};
// Written only by a news server: an upstream refuses an article that already has them.
constexpr const char* ServerFields[] = {"Xref",          "NNTP-Posting-Host", "NNTP-Posting-Date",
                                        "X-Trace",       "X-Complaints-To",   "Injection-Info",
                                        "Injection-Date"};
// Replaced as well when the poster declares the charset of an 8-bit text itself.
constexpr const char* MimeFields[] = {"MIME-Version", "Content-Type", "Content-Transfer-Encoding"};

template <size_t N> bool is_one_of(const std::string& name, const char* const (&names)[N]) {
    for (const char* candidate : names)
        if (compare_nocase(name.c_str(), candidate) == 0)
            return true;
    return false;
}

// MessageIdUnique is used when it has exactly six characters. Otherwise six are drawn at random
// and not kept, so two articles in one run get different ones.
std::string unique_part() {
    if (MessageIdUnique.size() == 6)
        return MessageIdUnique;
    static const char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::string part;
    // sizeof counts the closing NUL, hence the minus one: the index runs from 0 to 61.
    for (int i = 0; i < 6; ++i)
        part += Letters[random() % (sizeof Letters - 1)];
    return part;
}

// Log level 7 and up sends the message to the log, 5 and 6 print it on standard output, and lower
// levels say nothing.
void report_deleted(const std::string& path) {
    if (get_log_level() > 6)
        log_message(5, "Deleted %s", path.c_str());
    else if (get_log_level() > 4)
        std::printf("Deleted %s\n", path.c_str());
}

// "123.tmp" gives 123 and a name without a leading digit gives 0. The test before each step keeps
// number * 10 + 9 within a long; a longer run of digits is cut off there.
long leading_number(const char* name) {
    long number = 0;
    for (; *name >= '0' && *name <= '9'; ++name) {
        if (number > (LONG_MAX - 9) / 10)
            break;
        number = number * 10 + (*name - '0');
    }
    return number;
}

void load_groups_once() {
    if (!Groups.Loaded)
        load_group_table();
}

} // namespace

// Runs of separators count as one, so "comp.lang.c,, misc.test" gives two words. Duplicates stay
// in; post_article skips them.
std::vector<std::string> newsgroup_words(const std::string& newsgroups) {
    std::vector<std::string> words;
    size_t p = 0;
    while ((p = newsgroups.find_first_not_of(" \r\n,:", p)) != std::string::npos) {
        size_t end = newsgroups.find_first_of(" \r\n,:", p);
        words.push_back(newsgroups.substr(p, end == std::string::npos ? end : end - p));
        p = end;
    }
    return words;
}

// Date and Message-ID come from the same moment. The References are those of the answered article
// followed by its own Message-ID; without an answered Message-ID the article keeps the ones it
// came with, trimmed in the same way.
void complete_header(ArticleHeader& article, const ArticleHeader& answered) {
    std::time_t now = os::now();
    // A four-digit year and a numeric zone, as Usenet and mail require; the zone's name
    // follows as a comment.
    article.Date = os::format_time("%a, %d %b %Y %H:%M:%S %z (%Z)", now);
    // The time part is year, day of the year and clock: 5 March 2024, 14:07:09 gives
    // "24065140709", set between the unique part and the user's local part.
    article.MessageId = "<" + unique_part() + os::format_time("%y%j%H%M%S", now) +
                        address_local_part(User.UserId) + "@" + Sys.Domain.value_or("") + ">";
    std::vector<std::string> ids;
    if (!answered.MessageId.empty()) {
        ids = header_words(answered.References);
        ids.push_back(answered.MessageId);
    } else {
        ids = header_words(article.References);
    }
    std::string references;
    for (const std::string& id : trim_references(ids))
        references += (references.empty() ? "" : " ") + id;
    article.References = references;
}

// "Subject : x" gives "Subject", so a blank before the colon does not let a field slip past the
// lists of replaced names. A line without a colon gives an empty name.
std::string header_field_name(const std::string& line) {
    size_t colon = line.find(':');
    if (colon == std::string::npos)
        return {};
    size_t end = colon;
    while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t'))
        --end;
    return line.substr(0, end);
}

// Starts from the beginning of the file wherever an earlier reader left it, and leaves it at
// BodyStart. Utf8Body is filled only for a body with 8-bit bytes; a plain one is copied from the
// file later.
ComposedArticle read_composed_article(std::FILE* composed) {
    ComposedArticle article;
    std::rewind(composed);
    std::string line;
    // -1 means that no body start is known yet. The offset of each line is taken before it is
    // read, because a line that turns out to be body must be included in it.
    article.BodyStart = -1;
    for (long line_start = std::ftell(composed); read_header_line(composed, line);
         line_start = std::ftell(composed)) {
        if (line.empty())
            continue; // nothing but NUL bytes and CRs, at the end of the text
        if (ends_header(line))
            break;
        if (ends_composed_header(line)) {
            // A line typed into the header that is no field: it and what follows are body.
            article.BodyStart = line_start;
            break;
        }
        if (line.back() != '\n')
            line += '\n'; // the text's last line: still a whole header line
        if (continues_field(line)) {
            // A continuation before any field would continue the poster's own last line.
            if (!article.Fields.empty())
                article.Fields.back() += line;
            continue;
        }
        article.Fields.push_back(line);
    }
    // The header ended at its closing line or at the end of the file, so the body starts where
    // reading stopped.
    if (article.BodyStart < 0)
        article.BodyStart = std::ftell(composed);
    std::fseek(composed, article.BodyStart, SEEK_SET);
    static char block[8192];
    size_t n;
    // The scan stops at the first byte of 0x80 or more. Without the cast, a signed char such as
    // 0xE9 would be negative and never pass the test.
    while (!article.EightBitBody && (n = std::fread(block, 1, sizeof block, composed)) > 0)
        for (size_t i = 0; i < n && !article.EightBitBody; ++i)
            article.EightBitBody = static_cast<unsigned char>(block[i]) >= 0x80;
    std::clearerr(composed);
    std::fseek(composed, article.BodyStart, SEEK_SET);
    if (article.EightBitBody) {
        std::string body;
        while ((n = std::fread(block, 1, sizeof block, composed)) > 0)
            body.append(block, n);
        std::clearerr(composed);
        std::fseek(composed, article.BodyStart, SEEK_SET);
        article.Utf8Body = caller_text_in_utf8(body);
    }
    return article;
}

// Writes the poster's own fields first, then the composed fields that are left, and the blank line
// that ends the header. It depends on complete_header for Message-ID, Date and References.
std::string stored_header(const ArticleHeader& article, const ComposedArticle& composed) {
    // An 8-bit body or subject makes the poster declare the charset. The composed MIME fields are
    // then dropped below, or the article would carry two sets; otherwise they stay.
    const bool mime = composed.EightBitBody || has_eight_bit(article.Subject);
    std::string header;
    header += "Path: " + Sys.SiteName.value_or("") + "\n";
    header += "Newsgroups: " + article.Newsgroups + "\n";
    header +=
        "Subject: " + encode_header_text(caller_text_in_utf8(article.Subject), "UTF-8") + "\n";
    header += "Message-ID: " + article.MessageId + "\n";
    header += "From: " + user_address();
    // The text "(NULL)" in the settings counts as no name, and the address then stands alone.
    if (User.FullName && compare_nocase(User.FullName->c_str(), "(NULL)") != 0) {
        std::string name = *User.FullName;
        // A CR from the settings file would end the line for some readers.
        name.erase(std::remove(name.begin(), name.end(), '\r'), name.end());
        if (has_eight_bit(name)) {
            std::string encoded;
            for (const std::string& word : encoded_words(caller_text_in_utf8(name), "UTF-8"))
                encoded += (encoded.empty() ? "" : " ") + word;
            name = encoded;
        }
        header += " (" + name + ")";
    }
    header += "\n";
    header += "Date: " + article.Date + "\n";
    if (!article.References.empty())
        header += folded_header_line("References", header_words(article.References));
    if (mime)
        header += Utf8MimeLines;
    bool has_organization = false;
    // An entry holds a field with its continuation lines, so dropping it leaves no stray
    // continuation behind for the field before it.
    for (const std::string& field : composed.Fields) {
        const std::string name = header_field_name(field);
        if (is_one_of(name, ReplacedFields) || is_one_of(name, ServerFields) ||
            (mime && is_one_of(name, MimeFields)))
            continue;
        if (compare_nocase(name.c_str(), "Organization") == 0)
            has_organization = true;
        header += encoded_header_field(caller_text_in_utf8(field));
    }
    // A typed Organization wins over the configured one.
    if (!has_organization && Sys.Organization)
        header += "Organization: " + *Sys.Organization + "\n";
    return header + "\n";
}

// Turns CR LF into LF and keeps a CR that stands alone: "a\r\nb\rc" becomes "a\nb\rc". A CR is
// held back until the next byte shows which it is, also when that byte is in the next block.
bool copy_body(std::FILE* in, std::FILE* out) {
    static char block[8192];
    std::string converted;
    bool cr_pending = false; // the last block ended in a CR
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, in)) > 0) {
        converted.clear();
        for (size_t i = 0; i < n; ++i) {
            if (cr_pending && block[i] != '\n')
                converted += '\r';
            cr_pending = block[i] == '\r';
            if (!cr_pending)
                converted += block[i];
        }
        if (std::fwrite(converted.data(), 1, converted.size(), out) != converted.size())
            return false;
    }
    // A CR as the very last byte has no LF after it, so it is written here.
    if (cr_pending && std::fputc('\r', out) == EOF)
        return false;
    // fread returns 0 on a read error as well as at the end; only the end counts as success.
    return !std::ferror(in);
}

// White space alone counts as empty, and so does a file that cannot be opened. Reading stops at
// the first other character.
bool message_is_empty(const std::string& message_file) {
    FilePtr in = open_text_file(message_file, "rb");
    if (!in)
        return true;
    int c;
    while ((c = std::getc(in.get())) != EOF)
        if (!std::isspace(c))
            return false;
    return true;
}

// Sets Low, High and Next from the file names. Files 12 and 15 give 12, 15 and 16; an empty
// directory gives 0, 0 and 1. A missing directory is created, and a failure to do so ends the
// program with status 4.
void find_message_range(const std::string& dir, GroupEntry& group) {
    log_message(12, "Scanning %s for message range", dir.c_str());
    if (create_path(dir) == -1) {
        log_message(0, "Unable to create path %s, aborting.", dir.c_str());
        program_exit(4);
        return;
    }
    // One pass over the directory that keeps only the lowest and highest number: the names
    // are not collected, so a group of a million articles costs no more memory than one of ten.
    long low = 2147483647L;
    long high = 0;
    os::for_each_regular_file(dir, [&](const char* name) {
        log_message(30, "Directory entry %s", name);
        long number = leading_number(name);
        if (number > high)
            high = number;
        if (number < low)
            low = number;
    });
    // With no files, low still has its starting value and would lie far above high.
    if (low > high)
        low = high;
    group.Low = low;
    group.High = high;
    group.Next = high + 1;
    log_message(14, "Range is %ld to %ld, first is %ld", group.Low, group.High, group.Next);
}

// Removes from the low end: with Low 1, High 10 and Keep 5, the numbers 1 to 4 go and Low stops at
// 5. The result is the number of articles spared because they are queued. When the caller gives no
// set and the queue files cannot be read, nothing is removed.
int expire_group(GroupEntry& group, const std::string& dir,
                 const std::unordered_set<std::string>* queued, int* removed) {
    if (removed)
        *removed = 0;
    if (!(group.Low < group.High - group.Keep && group.Low < group.Next))
        return 0;
    // An article still waiting to be sent must not go. The queue files are read when there is
    // something to expire, so a queue renamed by a program that is sending it counts as well.
    std::unordered_set<std::string> read_here;
    if (!queued) {
        bool ok = false;
        read_here = queued_articles(ok);
        if (!ok) {
            log_message(0, "Queue files unreadable: nothing expired in %s", dir.c_str());
            return 0;
        }
        queued = &read_here;
    }
    int kept = 0;
    while (group.Low < group.High - group.Keep && group.Low < group.Next) {
        std::string old = article_path(dir, group.Low);
        // Low moves on before the queue test, so the loop also ends when articles are spared. A
        // spared article then lies below Low until find_message_range scans the directory again.
        ++group.Low;
        // The match is by exact text. It works because queue_article was given the path that
        // article_path built when the article was written.
        if (queued->count(old)) {
            log_message(5, "Kept %s: still queued", old.c_str());
            ++kept;
            continue;
        }
        // The file is removed whether or not the caller wants a count. A number without a file
        // fails here and is not counted.
        if (std::remove(old.c_str()) == 0 && removed)
            ++*removed;
        report_deleted(old);
    }
    return kept;
}

// Returns 1 before anything is removed when the group table or the queue files cannot be read,
// otherwise 0. The queues are read once and the same set serves every group.
int expire_spool() {
    if (!load_group_table()) {
        log_message(0, "The newsgroup table cannot be read: nothing expired");
        return 1;
    }
    load_feeds();
    bool ok = false;
    const std::unordered_set<std::string> queued = queued_articles(ok);
    if (!ok) {
        log_message(0, "Queue files unreadable: nothing expired");
        return 1;
    }
    for (GroupEntry& group : Groups.Entries) {
        const std::string dir = group_directory(group.Name);
        // Tested before the scan, because find_message_range would create the missing directory.
        if (!os::is_directory(dir)) {
            log_message(3, "Expiring %s: no directory", group.Name.c_str());
            continue;
        }
        find_message_range(dir, group);
        int removed = 0;
        int kept = expire_group(group, dir, &queued, &removed);
        log_message(3, "Expiring %s: keep %ld, %d removed, %d kept while queued",
                    group.Name.c_str(), static_cast<long>(group.Keep), removed, kept);
    }
    return 0;
}

// Stores one copy in the group at index, which must be valid, and returns its path, or nothing on
// failure. A caller that writes several copies passes prepared, so the text is not parsed again
// for each.
std::optional<std::string> write_messgae(std::FILE* composed, int index,
                                         const ArticleHeader& article,
                                         const ComposedArticle* prepared) {
    GroupEntry& group = Groups.Entries[index];
    std::string dir = group_directory(group.Name);
    create_path(dir);
    // A negative High marks a group that has not been scanned; later copies in this run go on from
    // the numbers in memory.
    if (group.High < 0)
        find_message_range(dir, group);

    expire_group(group, dir);

    // The file is created exclusively: when another node has taken the number since the
    // scan, the next one is used, so no stored article is ever overwritten.
    std::FILE* out = nullptr;
    std::string path;
    // If High is 15 and another node has just created 16, that open fails with EEXIST and 17 is
    // tried. Any other error ends the loop, since a higher number would not help.
    do {
        ++group.High;
        path = article_path(dir, group.High);
        log_message(14, "Opening %s", path.c_str());
        out = std::fopen(path.c_str(), "wbx");
    } while (!out && errno == EEXIST);
    if (!out) {
        --group.High;
        log_message(0, "Unable to open %s to write message file", path.c_str());
        return std::nullopt;
    }

    ComposedArticle read_here;
    if (!prepared) {
        read_here = read_composed_article(composed);
        prepared = &read_here;
    }
    // The copy for an earlier group has read the file to its end, so each copy must go back to the
    // start of the body.
    std::fseek(composed, prepared->BodyStart, SEEK_SET);
    const std::string header = stored_header(article, *prepared);
    bool written = std::fwrite(header.data(), 1, header.size(), out) == header.size();
    if (prepared->EightBitBody) {
        // The converted text goes through copy_body as well, so its line ends are treated like
        // those of a plain body.
        FilePtr body(os::open_memory_stream(prepared->Utf8Body));
        written = written && body && copy_body(body.get(), out);
    } else {
        written = written && copy_body(composed, out);
    }
    // Buffered data may fail to reach the disk as late as this, for example when it is full. The
    // calls stand before "&& written" so that the file is flushed and closed even after an earlier
    // failure.
    written = std::fflush(out) == 0 && written;
    written = std::fclose(out) == 0 && written;
    if (!written) {
        // A cut-off copy is never left for the reader or the feeds; its number is given back.
        const int err = errno;
        std::remove(path.c_str());
        --group.High;
        log_message(0, "Unable to write %s: %s", path.c_str(), os::error_text(err).c_str());
        return std::nullopt;
    }
    log_message(3, "Written %s", path.c_str());
    return path;
}

// Returns nothing when the message cannot be opened or a needed "junk" group does not exist. A
// returned header does not prove that a copy was stored; stored_copies tells that.
std::optional<ArticleHeader> post_article(const std::string& message_file,
                                          const ArticleHeader& answered, int* stored_copies) {
    if (stored_copies)
        *stored_copies = 0;
    FilePtr composed = open_text_file(message_file, "r");
    if (!composed)
        return std::nullopt;
    put_printf("\n%sPosting message...%s", colour::BrightCyan, colour::Cyan);
    add_uupc_user();
    load_groups_once();
    load_feeds();

    log_message(9, "%s, %d", "vekpost", __LINE__);
    ArticleHeader article = read_article_header(composed.get(), false);
    complete_header(article, answered);
    clear_feed_selection();

    // Read once for all groups, so the copies share the same text and, through article, the same
    // Message-ID.
    const ComposedArticle text = read_composed_article(composed.get());

    std::optional<std::string> stored;
    int copies = 0;
    std::vector<std::string> seen; // a group named again gets no second copy
    for (const std::string& word : newsgroup_words(article.Newsgroups)) {
        if (std::find(seen.begin(), seen.end(), word) != seen.end())
            continue;
        seen.push_back(word);
        log_message(5, "Searching for group %s", word.c_str());
        int index = find_group(word);
        if (index >= 0) {
            stored = write_messgae(composed.get(), index, article, &text);
            if (stored)
                ++copies;
        } else {
            log_message(11, "Not subscribed to %s - ignoring group", word.c_str());
        }
        // Feeds are tested for groups without a local copy too, so a feed can get an article whose
        // groups this system does not carry.
        select_feeds(word);
    }
    if (!stored) {
        // The fallback gives the article a file, and with it a path that the feeds can be sent.
        int junk = find_group("junk");
        if (junk < 0) {
            log_message(0, "No \"junk\" group in newsgroup files - aborting.");
            program_exit(4);
            return std::nullopt;
        }
        stored = write_messgae(composed.get(), junk, article, &text);
        if (stored)
            ++copies;
    }
    if (stored) {
        // A selected feed gets a single path even if the article was stored in several groups, so
        // it is not sent the same article twice.
        for (size_t i = 0; i < FeedTable.size(); ++i)
            if (FeedTable[i].Selected)
                queue_article(i, *stored);
    }
    composed.reset();
    log_message(9, "%s, %d", "vekpost", __LINE__);
    // The composed text is the user's only copy until one is stored, so it stays when nothing
    // could be written.
    if (copies > 0)
        std::remove(message_file.c_str());
    if (stored_copies)
        *stored_copies = copies;
    return article;
}

// Returns the first group the caller may not post to, or an empty string when there is none or the
// file cannot be opened. One refused group is enough, even if others would be allowed.
std::string refused_group(const std::string& message_file) {
    FilePtr composed = open_text_file(message_file, "r");
    if (!composed)
        return {};
    ArticleHeader article = read_article_header(composed.get(), false);
    composed.reset();
    load_groups_once();
    for (const std::string& word : newsgroup_words(article.Newsgroups)) {
        int index = find_group(word);
        // A group missing from the table has no rights to test, and post_article stores no copy
        // under its name.
        if (index < 0)
            continue;
        const GroupEntry& group = Groups.Entries[index];
        // A moderated group is refused whatever rights the caller has.
        if (group.Moderated || !caller_has_group_right(group, GroupRight::Post))
            return word;
    }
    return {};
}
