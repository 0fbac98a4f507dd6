// The article store: header completion, the article file format, numbering and expiry.
#include "poster/store.h"

#include "common/colours.h"
#include "common/control.h"
#include "common/exit.h"
#include "common/join.h"
#include "common/log.h"
#include "common/port.h"
#include "common/strings.h"
#include "common/textfile.h"
#include "common/user.h"
#include "posix/os.h"
#include "poster/feeds.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <random>

std::string MessageIdUnique;

namespace {

// Header lines of the composed text that the stored article gets from the poster instead.
// "Approved:" is dropped too: a caller must not approve articles for moderated groups.
constexpr const char* ReplacedLines[] = {"Path: ", "Newsgroups: ", "Subject: ",    "Message-ID: ",
                                         "From: ", "Date: ",       "References: ", "Approved:"};

bool begins_nocase(const std::string& line, const char* prefix) {
    size_t n = std::char_traits<char>::length(prefix);
    return line.size() >= n && compare_nocase(line.substr(0, n).c_str(), prefix) == 0;
}

bool is_replaced_line(const std::string& line) {
    for (const char* prefix : ReplacedLines)
        if (begins_nocase(line, prefix))
            return true;
    return false;
}

// One line of the composed header, up to 8191 characters, a CR before the newline dropped.
bool read_header_line(std::FILE* f, std::string& line) {
    return read_text_line(f, line, 8191);
}

std::string unique_part() {
    if (MessageIdUnique.size() == 6)
        return MessageIdUnique;
    static const char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::string part;
    for (int i = 0; i < 6; ++i)
        part += Letters[random() % (sizeof Letters - 1)];
    return part;
}

std::string article_path(const std::string& dir, long number) {
    return dir + "/" + std::to_string(number);
}

void report_deleted(const std::string& path) {
    if (get_log_level() > 6)
        log_message(5, "Deleted %s", path.c_str());
    else if (get_log_level() > 4)
        std::printf("Deleted %s\n", path.c_str());
}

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

void complete_header(ArticleHeader& article, const ArticleHeader& answered) {
    std::time_t now = os::now();
    article.Date = os::format_time("%a, %d %b %y %H:%M:%S %Z", now);
    article.MessageId = "<" + unique_part() + os::format_time("%y%j%H%M%S", now) + User.UserId +
                        "@" + Sys.Domain.value_or("") + ">";
    if (!answered.MessageId.empty()) {
        article.References = answered.References.empty()
                                 ? answered.MessageId
                                 : answered.References + " " + answered.MessageId;
    }
}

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
    if (low > high)
        low = high;
    group.Low = low;
    group.High = high;
    group.Next = high + 1;
    log_message(14, "Range is %ld to %ld, first is %ld", group.Low, group.High, group.Next);
}

std::optional<std::string> write_messgae(std::FILE* composed, int index,
                                         const ArticleHeader& article) {
    std::rewind(composed);
    GroupEntry& group = Groups.Entries[index];
    std::string dir = group_directory(group.Name);
    create_path(dir);
    if (group.High < 0)
        find_message_range(dir, group);

    while (group.Low < group.High - group.Keep && group.Low < group.Next) {
        std::string old = article_path(dir, group.Low);
        std::remove(old.c_str());
        ++group.Low;
        report_deleted(old);
    }

    // The file is created exclusively: when another node has taken the number since the
    // scan, the next one is used, so no stored article is ever overwritten.
    std::FILE* out = nullptr;
    std::string path;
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

    std::fprintf(out, "Path: %s\n", Sys.SiteName.value_or("").c_str());
    std::fprintf(out, "Newsgroups: %s\n", article.Newsgroups.c_str());
    std::fprintf(out, "Subject: %s\n", article.Subject.c_str());
    std::fprintf(out, "Message-ID: %s\n", article.MessageId.c_str());
    std::fprintf(out, "From: %s@%s", User.UserId.c_str(), Sys.Domain.value_or("").c_str());
    if (User.FullName && compare_nocase(User.FullName->c_str(), "(NULL)") != 0)
        std::fprintf(out, " (%s)", User.FullName->c_str());
    std::fputs("\n", out);
    std::fprintf(out, "Date: %s\n", article.Date.c_str());
    if (!article.References.empty())
        std::fprintf(out, "References: %s\n", article.References.c_str());

    bool has_organization = false;
    std::string line;
    std::string ending = "\n";
    while (read_header_line(composed, line)) {
        if (line[0] == '\n' || line[0] == '\r') {
            ending = line;
            break;
        }
        if (begins_nocase(line, "Organization: "))
            has_organization = true;
        if (!is_replaced_line(line))
            std::fputs(line.c_str(), out);
    }
    if (!has_organization && Sys.Organization)
        std::fprintf(out, "Organization: %s\n", Sys.Organization->c_str());
    std::fputs(ending.c_str(), out);

    static char block[8192];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, composed)) > 0)
        std::fwrite(block, 1, n, out);
    std::fclose(out);
    log_message(3, "Written %s", path.c_str());
    return path;
}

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

    std::optional<std::string> stored;
    int copies = 0;
    for (const std::string& word : newsgroup_words(article.Newsgroups)) {
        log_message(5, "Searching for group %s", word.c_str());
        int index = find_group(word);
        if (index >= 0) {
            stored = write_messgae(composed.get(), index, article);
            if (stored)
                ++copies;
        } else {
            log_message(11, "Not subscribed to %s - ignoring group", word.c_str());
        }
        select_feeds(word);
    }
    if (!stored) {
        int junk = find_group("junk");
        if (junk < 0) {
            log_message(0, "No \"junk\" group in newsgroup files - aborting.");
            program_exit(4);
            return std::nullopt;
        }
        stored = write_messgae(composed.get(), junk, article);
        if (stored)
            ++copies;
    }
    if (stored) {
        for (size_t i = 0; i < FeedTable.size(); ++i)
            if (FeedTable[i].Selected)
                queue_article(i, *stored);
    }
    composed.reset();
    log_message(9, "%s, %d", "vekpost", __LINE__);
    if (copies > 0)
        std::remove(message_file.c_str());
    if (stored_copies)
        *stored_copies = copies;
    return article;
}

std::string refused_group(const std::string& message_file) {
    FilePtr composed = open_text_file(message_file, "r");
    if (!composed)
        return {};
    ArticleHeader article = read_article_header(composed.get(), false);
    composed.reset();
    load_groups_once();
    for (const std::string& word : newsgroup_words(article.Newsgroups)) {
        int index = find_group(word);
        if (index < 0)
            continue;
        const GroupEntry& group = Groups.Entries[index];
        if (group.Moderated)
            return word;
        if (User.LastUser) {
            // A PostPriv of 0 is no requirement, as in the reader's own check: the table
            // cannot tell "not set" from the lowest privilege of 0.
            if (group.PostPriv != 0 && group.PostPriv > User.LastUser->privilege())
                return word;
            if (group.PostKeys != 0 && (group.PostKeys & User.LastUser->keys()) == 0)
                return word;
        }
    }
    return {};
}
