// Feeds: the Feeds file, feed selection by group patterns, and the article queues.
#include "poster/feeds.h"

#include "common/control.h"
#include "common/log.h"
#include "news/newstree.h"
#include "common/strings.h"
#include "posix/os.h"

#include <algorithm>

// Parses the Feeds file into FeedTable, picks the feeds that take an article's groups, and appends
// article paths to their queue files. load_feeds comes first, as the other functions work on the
// table it fills. For one article, clear_feed_selection drops old marks, select_feeds runs once
// per group and adds marks, and the caller then hands the indexes of marked entries to
// queue_article. queued_articles goes the other way: it reads the queue folders back, so that
// expiry can spare what is still waiting.
std::vector<FeedEntry> FeedTable;

namespace {

std::vector<std::string> split_words(const std::string& line) {
    std::vector<std::string> words;
    size_t p = 0;
    while (true) {
        p = line.find_first_not_of(" \t\r\n", p);
        if (p == std::string::npos)
            break;
        size_t end = line.find_first_of(" \t\r\n", p);
        words.push_back(line.substr(p, end == std::string::npos ? end : end - p));
        // When the word ran to the end of the line, p becomes npos here; the next search then
        // finds nothing and ends the loop.
        p = end;
    }
    return words;
}

// The word must not be empty, as word[0] is read; split_words yields no empty words. "/batch=news"
// sets Batch to "news", and a later /batch= for the same feed replaces it.
void add_item(FeedEntry& feed, const std::string& word) {
    if (compare_nocase(word.substr(0, 7).c_str(), "/batch=") == 0) {
        feed.Batch = word.substr(7);
    } else if (word[0] == '/') {
        log_message(0, "Unknown \"feeds\" option \"%s\" - ignored.", word.c_str());
    } else {
        feed.Patterns.push_back(feed_pattern(word));
    }
}

} // namespace

// "comp" becomes "comp*" and "comp.lang." becomes "comp.lang". A leading '!' passes through, so
// "!alt" is stored as "!alt*" and select_feeds interprets the sign.
std::string feed_pattern(const std::string& word) {
    if (!word.empty() && word.back() == '.')
        return word.substr(0, word.size() - 1);
    if (!word.empty() && word.back() == '*')
        return word;
    return word + "*";
}

void load_feeds() {
    // The old entries go with their marks and queue handles, so an index or reference taken before
    // a reload no longer holds.
    FeedTable.clear();
    std::string name = Sys.SystemDir + "/Feeds";
    FilePtr f = open_text_file(name, "r");
    if (!f) {
        log_message(6, "No \"%s\" file found - not feeding subnodes\n", name.c_str());
        return;
    }
    std::string line;
    while (read_text_line(f.get(), line)) {
        std::vector<std::string> words = split_words(line);
        // The empty test must come first, as a blank line has no words[0]. An indented '#' starts
        // a comment too, because the first word is tested and not the first column.
        if (words.empty() || words[0][0] == '#')
            continue;
        size_t first_item = 0;
        // Text in the first column opens a feed, an indented line adds to the last one: "hub comp"
        // followed by "  !comp.sys /batch=out" gives hub two patterns and the batch folder "out".
        if (line[0] != ' ' && line[0] != '\t') {
            FeedEntry& feed = FeedTable.emplace_back();
            feed.Site = words[0];
            first_item = 1;
        } else if (FeedTable.empty()) {
            continue; // a continuation line before the first feed line
        }
        for (size_t i = first_item; i < words.size(); ++i)
            add_item(FeedTable.back(), words[i]);
    }
    f.reset();
    if (get_log_level() > 9)
        dump_feeds();
}

void dump_feeds() {
    for (size_t i = 0; i < FeedTable.size(); ++i) {
        const FeedEntry& feed = FeedTable[i];
        log_message(10, "%04d %-12s  /batch=%s", static_cast<int>(i), feed.Site.c_str(),
                    feed.Batch.c_str());
        for (const std::string& pattern : feed.Patterns)
            log_message(25, "         %s", pattern.c_str());
    }
}

void clear_feed_selection() {
    for (FeedEntry& feed : FeedTable)
        feed.Selected = false;
}

// Marks add up over the groups of one article: a feed marked for one group is skipped for the
// next, so a negated pattern cannot undo it. With "comp*", "!comp.sys*" and "comp.sys.mac*", the
// group comp.sys.mac.apps is taken, given back and taken again, so the feed is marked.
void select_feeds(const std::string& group) {
    if (FeedTable.empty())
        return;
    log_message(14, "Testing for subfeed of %s", group.c_str());
    for (FeedEntry& feed : FeedTable) {
        if (feed.Selected)
            continue;
        // Later patterns refine earlier ones: a negated pattern only takes back what a plain
        // pattern before it took, and a plain pattern after it can take the group again.
        bool taken = false;
        for (const std::string& pattern : feed.Patterns) {
            bool negated = pattern[0] == '!';
            if (!taken && !negated)
                taken = wildcard_match(group.c_str(), pattern.c_str()) != 0;
            else if (taken && negated && wildcard_match(group.c_str(), pattern.c_str() + 1))
                taken = false;
        }
        if (taken) {
            feed.Selected = true;
            log_message(13, "Feeding %s to %s", group.c_str(), feed.Site.c_str());
        }
    }
}

void queue_article(size_t index, const std::string& path) {
    if (index >= FeedTable.size())
        return;
    FeedEntry& feed = FeedTable[index];
    // The queue is opened for the first article and stays open for later ones. After a failed open
    // it is still null, so the next article tries again.
    if (!feed.Queue) {
        std::string dir = Sys.SpoolDir.value_or("") + "/" + feed.Batch;
        create_path(dir);
        std::string name = dir + "/" + feed.Site;
        feed.Queue = open_text_file(name, "a");
        if (feed.Queue)
            log_message(12, "Opened %s as article queue for %s", name.c_str(), feed.Site.c_str());
        else
            log_message(0, "Open failed for %s as article queue for %s", name.c_str(),
                        feed.Site.c_str());
    }
    if (feed.Queue) {
        // One write per line straight to the file, so lines queued by other nodes at the same
        // time never interleave, and a line that does not fit whole is not left half written.
        std::string line = path + "\n";
        int err = os::append_whole(fileno(feed.Queue.get()), line.data(), line.size());
        if (err == 0)
            log_message(9, "Feeding %s to %s", path.c_str(), feed.Site.c_str());
        else
            log_message(0, "Unable to queue %s for %s: %s", path.c_str(), feed.Site.c_str(),
                        os::error_text(err).c_str());
    }
}

// The folders come from FeedTable, so load_feeds must have run; an empty table gives an empty set
// with ok true. A failure does not stop the scan, so with ok false the set may be incomplete and
// must not decide what to delete.
std::unordered_set<std::string> queued_articles(bool& ok) {
    ok = true;
    std::unordered_set<std::string> paths;
    std::vector<std::string> dirs;
    for (const FeedEntry& feed : FeedTable) {
        std::string dir = Sys.SpoolDir.value_or("") + "/" + feed.Batch;
        // Feeds may share a batch folder; its files are read once.
        if (std::find(dirs.begin(), dirs.end(), dir) != dirs.end())
            continue;
        dirs.push_back(dir);
        if (!os::path_exists(dir))
            continue; // nothing queued for it yet
        bool listed = true;
        std::vector<std::string> names = os::list_regular_files(dir, &listed);
        if (!listed) {
            log_message(0, "Unable to read the queue folder %s", dir.c_str());
            ok = false;
        }
        for (const std::string& name : names) {
            FilePtr f = open_text_file(dir + "/" + name, "r");
            if (!f) {
                log_message(0, "Unable to read the queue file %s", (dir + "/" + name).c_str());
                ok = false;
                continue;
            }
            std::string line;
            while (read_full_line(f.get(), line)) {
                size_t start = line.find_first_not_of(" \t\r\n");
                if (start == std::string::npos)
                    continue;
                size_t end = line.find_first_of(" \t\r\n", start);
                paths.insert(line.substr(start, end == std::string::npos ? end : end - start));
            }
        }
    }
    return paths;
}

void close_article_queues() {
    log_message(10, "Closing article queues");
    for (FeedEntry& feed : FeedTable)
        feed.Queue.reset();
}
