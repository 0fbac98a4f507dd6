// Search patterns and the header listing. Subject lines are cached in the message list as
// they are met, so later listings and Subject searches need not open the articles again.
#include "reader/search.h"

#include "common/colours.h"
#include "common/log.h"
#include "common/strings.h"
#include "common/textfile.h"
#include "common/user.h"
#include "line/charinput.h"
#include "line/keys.h"
#include "line/port.h"
#include "news/mime.h"
#include "news/newstree.h"
#include "news/terminal_text.h"
#include "reader/msglist.h"
#include "reader/prompt.h"
#include "reader/screen.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>
#include <vector>

namespace {

// The pattern prompt's field, in bytes.
constexpr size_t PatternFieldBytes = 50;
// A listed header line is cut to this many columns; its text (after "Subject: " or "From: ")
// to this many bytes, so that the listing line (colours, number and text) stays within 256.
constexpr size_t ListedColumns = 70;
constexpr size_t ListedTextBytes = 220;

bool has_pattern() {
    return User.SearchPattern && *User.SearchPattern != "*";
}

bool starts_with(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

bool in_list(const MessageList* list, int position) {
    return position >= 0 && position < list->count &&
           position < static_cast<int>(list->subject.size());
}

// The caller's pattern against a header line as the caller reads it, both in the caller's
// set: ASCII letters in either case, and in UTF-8 "?" and the character after a "*" stand
// for whole characters.
bool caller_match(const std::string& line, const char* pattern) {
    if (input_set(User.Charset) == InputSet::Utf8)
        return wildcard_match_utf8(line.c_str(), pattern) != 0;
    return wildcard_match(line.c_str(), pattern) != 0;
}

// The file of the article with that number in the current group.
std::string article_file(long number) {
    return article_path(User.CurrentDir.value_or(""), number);
}

bool ends_header(const std::string& line) {
    return line[0] == '\n' || line[0] == '\r';
}

bool is_continuation(const std::string& line) {
    return !line.empty() && (line[0] == ' ' || line[0] == '\t');
}

// The header lines of an article as the listing and the search read them. A field that holds
// an encoded word comes as one line, its pieces and folded lines joined, so that it is
// decoded whole (a word is never shown half); any other line comes piece by piece as the
// file gives it.
class HeaderReader {
  public:
    explicit HeaderReader(const std::string& path) : file_(path) {}
    explicit operator bool() const { return static_cast<bool>(file_); }

    bool read_line(std::string& line) {
        if (!next_piece(line))
            return false;
        if (line.empty() || ends_header(line))
            return true;
        // Most fields are one piece on one line: the next piece is looked at in a buffer of
        // its own and kept for the next call when it starts another field.
        const bool line_ends = line.back() == '\n';
        if (!next_piece(peek_))
            return true;
        if (line_ends && !is_continuation(peek_)) {
            has_peek_ = true;
            return true;
        }
        // The whole field: the pieces of its first line, then its continuation lines.
        std::vector<std::string> pieces{line, std::move(peek_)};
        peek_.clear();
        read_field(pieces);
        bool encoded = false;
        for (const std::string& p : pieces)
            encoded = encoded || p.find("=?") != std::string::npos;
        if (!encoded) {
            // Given out as read: the first piece now, the others in turn.
            ahead_.insert(ahead_.begin(), std::make_move_iterator(pieces.begin() + 1),
                          std::make_move_iterator(pieces.end()));
            return true;
        }
        line.clear();
        for (const std::string& p : pieces)
            for (char c : p)
                if (c != '\n' && c != '\r')
                    line += c;
        line += '\n';
        return true;
    }

  private:
    static constexpr size_t MaxFieldBytes = 4096;

    // The rest of a field of several pieces, after its first two.
    void read_field(std::vector<std::string>& pieces) {
        size_t size = pieces[0].size() + pieces[1].size();
        bool line_ends = !pieces[1].empty() && pieces[1].back() == '\n';
        if (pieces[1].empty())
            return; // a piece cut at a NUL byte: the field goes no further
        std::string piece;
        while (size < MaxFieldBytes && next_piece(piece)) {
            if (line_ends && !is_continuation(piece)) {
                ahead_.insert(ahead_.begin(), std::move(piece));
                return;
            }
            line_ends = !piece.empty() && piece.back() == '\n';
            size += piece.size();
            pieces.push_back(std::move(piece));
            if (pieces.back().empty())
                return;
        }
    }

    bool next_piece(std::string& piece) {
        if (has_peek_) {
            piece.swap(peek_);
            has_peek_ = false;
            return true;
        }
        if (ahead_.empty())
            return file_.read_line(piece);
        piece = std::move(ahead_.front());
        ahead_.erase(ahead_.begin());
        return true;
    }

    TextReader file_;
    // The piece after the last line given out, when it was read to see whether the line
    // went on.
    std::string peek_;
    bool has_peek_ = false;
    // Pieces read ahead, given out before the file is read on.
    std::vector<std::string> ahead_;
};

} // namespace

void decode_for_caller(std::string& line) {
    if (header_needs_decoding(line))
        line = decode_header_text(line, User.Charset);
}

std::string pattern_default(const std::string& subject_line) {
    // The line and the text are cut between whole characters of the caller's set, and the
    // text by the columns it takes; the whole pattern stays within the 50 bytes of the field.
    constexpr size_t LineBytes = 88;
    constexpr size_t TextColumns = 20;
    constexpr size_t TextBytes = PatternFieldBytes - 12;
    std::string line = subject_line.substr(
        0, column_prefix_length(subject_line, LineBytes, User.Charset, LineBytes));
    std::string text;
    size_t end = line.find_first_of(" \t\r\n");
    if (end != std::string::npos) {
        text = line.substr(end + 1);
        size_t stop = text.find_first_of("\r\n");
        if (stop != std::string::npos)
            text.resize(stop);
    }
    if (text.size() >= 3 && compare_nocase(text.substr(0, 3).c_str(), "re:") == 0)
        text.erase(0, std::min<size_t>(4, text.size()));
    // The offer is shown and edited on the caller's screen: no control of the article in it.
    text = terminal_text(text, User.Charset, TextUse::Line);
    text.resize(column_prefix_length(text, TextColumns, User.Charset, TextBytes));
    return "Subject: *" + text + "*";
}

void enter_pattern(const std::optional<std::string>& subject_line) {
    std::string pattern =
        subject_line ? pattern_default(*subject_line) : User.SearchPattern.value_or("");
    put_printf("\n%sPattern:%s %s\r\x1b[9C", colour::BrightYellow, colour::BrightGreen,
               pattern.c_str());
    int key = get_key(0);
    if (key == '#') {
        pattern.clear();
    } else if (key != 13) {
        log_message(25, "Pressed %04x initially", key);
        unpress(key);
        edit_line(pattern, PatternFieldBytes, 0, 9);
    }
    put_printf("%s", colour::Cyan);
    if (pattern.empty())
        User.SearchPattern.reset();
    else
        User.SearchPattern = pattern;
}

bool message_matches(MessageList* list, int position, const char* pattern) {
    if (!in_list(list, position) || number_at(list, position) == 0)
        return false;
    if (has_subject(list, position) && starts_with(pattern, "Subject: ")) {
        const std::string& subject = list->subject.line(position);
        log_message(14, "Comparing mlist->subject=\"%s\" with pattern=\"%s\"", subject.c_str(),
                    pattern);
        return caller_match(subject, pattern);
    }
    std::string name = article_file(number_at(list, position));
    HeaderReader file(name);
    if (!file) {
        log_message(3, "Unable to open message %s", name.c_str());
        return false;
    }
    log_message(14, "Searching message header of \"%s\" for pattern=\"%s\"", name.c_str(), pattern);
    std::string line;
    while (file.read_line(line) && !ends_header(line)) {
        decode_for_caller(line);
        if (!has_subject(list, position) && starts_with(line, "Subject: "))
            list->subject[position] = line;
        if (caller_match(line, pattern)) {
            log_message(18, "Match between %s and %s", line.c_str(), pattern);
            return true;
        }
    }
    return false;
}

int search_forward(MessageList* list, int position) {
    if (has_pattern()) {
        const char* pattern = User.SearchPattern->c_str();
        log_message(23, "Searching for message matching \"%s\"", pattern);
        for (int p = position + 1; p < list->count; ++p)
            if (message_matches(list, p, pattern))
                return p;
        put_printf("\n%sNo more matching messages%s", colour::BrightRed, colour::Cyan);
        ContinuousMode = 0;
        return position;
    }
    if (position + 1 < list->count && number_at(list, position + 1) != 0)
        return position + 1;
    return position;
}

int search_backward(MessageList* list, int position) {
    if (has_pattern()) {
        const char* pattern = User.SearchPattern->c_str();
        log_message(23, "Searching for message matching \"%s\"", pattern);
        for (int p = std::min(position, list->count) - 1; p >= 0; --p)
            if (message_matches(list, p, pattern))
                return p;
        put_printf("\n%sNo prior matching messages%s", colour::BrightRed, colour::Cyan);
        return position;
    }
    if (position <= 0)
        return 0;
    int previous = std::min(position, list->count) - 1;
    return previous >= 0 && number_at(list, previous) != 0 ? previous : position;
}

namespace {

// The header line being read for the listing; kept so that its room is reused from article
// to article.
std::string HeaderLine;

// Reads the article's header for the listing: keeps the line that matches the header
// pattern, tests SearchPattern when the article is not yet known to match, and caches the
// Subject line. Returns false when the file cannot be opened.
bool read_listing_header(MessageList* list, int position, const char* header_pattern,
                         bool& matching, std::string& found) {
    long number = number_at(list, position);
    std::string name = article_file(number);
    HeaderReader file(name);
    if (!file) {
        log_message(3, "Unable to open message %s", name.c_str());
        return false;
    }
    bool kept = false;
    std::string& line = HeaderLine;
    while (file.read_line(line) && !ends_header(line)) {
        // Encoded words are matched, cached and listed as the caller reads them.
        decode_for_caller(line);
        if (!has_subject(list, position) && starts_with(line, "Subject: ")) {
            list->subject[position] = line;
            log_message(22, "list_messages: Subject set to %s for message %ld", line.c_str(),
                        number);
        }
        if (wildcard_match_case(line.c_str(), header_pattern)) {
            log_message(25, "Read message header, found \"%s\" line", header_pattern);
            found = line;
            kept = true;
            if (matching)
                break;
        }
        if (!matching && caller_match(line, User.SearchPattern->c_str())) {
            log_message(25, "Read message header, matched pattern \"%s\"",
                        User.SearchPattern->c_str());
            matching = true;
            if (kept)
                break;
        }
    }
    return true;
}

} // namespace

// A page is sent with one write when it is full or the listing ends, so that a page does not
// cost one write (and one carrier check) per line.
void PageBuffer::add(const char* text) {
    page_ += text;
}

// The line as put_printf would format "%s%7ld%c%s%s\n" (cyan, the number, the mark, the
// text, green), at most 256 bytes; built by hand, since a page of lines is made for every
// screen of the listing.
void PageBuffer::add_line(long number, const char* text, char mark) {
    const size_t start = page_.size();
    page_ += colour::Cyan;
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    const size_t width = static_cast<size_t>(end - digits);
    if (width < 7)
        page_.append(7 - width, ' ');
    page_.append(digits, width);
    page_ += mark;
    page_ += text;
    page_ += colour::BrightGreen;
    page_ += '\n';
    if (page_.size() - start > 256)
        page_.resize(start + 256);
}

void PageBuffer::flush() {
    if (!page_.empty())
        put(page_.c_str(), static_cast<int>(page_.size()));
    page_.clear();
}

int list_messages(MessageList* list, int start, const char* header_pattern) {
    LineCount = 1;
    PageBuffer page;
    page.add("\n");
    int key = 0;
    bool stopped = false;
    const std::string header = header_pattern;
    const size_t text_index = header.empty() ? 0 : header.size() - 1;
    long first = number_at(list, 0);
    long last = list->count > 0 ? number_at(list, list->count - 1) : first;

    std::string line; // the listed header line; its room is reused from article to article
    for (int position = std::max(start, 0); position < list->count; ++position) {
        bool matching = !has_pattern();
        bool needs_reading = true;
        if (has_subject(list, position)) {
            line = list->subject.line(position);
            if (!matching && starts_with(*User.SearchPattern, "Subject:")) {
                if (caller_match(line, User.SearchPattern->c_str())) {
                    log_message(25, "Subject passed pattern test without reading message");
                    matching = true;
                } else {
                    log_message(25, "Subject failed pattern test");
                    continue;
                }
            }
            if (matching && starts_with(header, "Subject:")) {
                log_message(25, "No need to read message - subject line already held");
                needs_reading = false;
            }
        }
        if (needs_reading) {
            line.clear();
            read_listing_header(list, position, header_pattern, matching, line);
        }
        if (!matching)
            continue;

        if (!line.empty())
            line.pop_back(); // the line end
        // 70 columns of the line as the caller's terminal shows them, cut between whole
        // characters, and no more bytes than the listing line has room for.
        line = terminal_text(line, User.Charset, TextUse::Line);
        line.resize(
            column_prefix_length(line, ListedColumns, User.Charset, text_index + ListedTextBytes));
        const char* text = line.size() > text_index ? line.c_str() + text_index : "";
        page.add_line(number_at(list, position), text);

        if (++LineCount >= screen_rows()) {
            int percent = last == first ? 0 : static_cast<int>(position * 100L / (last - first));
            page.flush();
            int k = prompt_for_key(percent, list);
            if (k == 13 || k == 10 || k == ' ' || k == 'l') {
                put("\r", 1);
                clear_eol();
            } else {
                stopped = true;
                key = k;
            }
            LineCount = 1;
        }
        if (stopped)
            break;
    }
    page.flush();
    if (!stopped)
        key = prompt_for_key(100, list);
    return key;
}
