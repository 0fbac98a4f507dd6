// Reply templates: header reading, From splitting, template header and quoting.
#include "compose/reply.h"

#include "common/colours.h"
#include "common/control.h"
#include "line/keys.h"
#include "common/log.h"
#include "news/mime.h"
#include "line/port.h"
#include "common/strings.h"
#include "common/textfile.h"
#include "common/user.h"
#include "compose/headers.h"
#include "posix/os.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// Blank and tab alone count here, while is_white also takes line ends. continues_field depends on
// the difference: with is_white, the empty line "\n" would look like a continuation.
bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// The cast matters for 8-bit text: std::isspace has undefined behaviour for a negative char other
// than EOF.
bool is_white(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Adds a repeated header value behind the earlier one.
void add_value(std::string& field, const std::string& value, const char* separator) {
    // The separator goes between values, so two Newsgroups fields "a" and "b" become "a,b" and a
    // single one stays bare.
    if (!field.empty())
        field += separator;
    field += value;
}

} // namespace

bool is_message_separator(const std::string& line) {
    return line.rfind(MessageSeparator, 0) == 0;
}

// The keyword runs to the first blank and so keeps its colon: "Subject: Hi\n" gives "Subject:" and
// "Hi". This is why take_header_field compares against names with the colon. On false the keyword
// is untouched, but value may already have been emptied.
bool split_header_line(const std::string& line, std::string& keyword, std::string& value) {
    size_t end = line.find_first_of(" \t\r\n");
    if (end == 0 || end == std::string::npos)
        return false;
    size_t start = line.find_first_not_of(" \t", end);
    if (start == std::string::npos)
        return false;
    size_t stop = line.find_first_of("\r\n", start);
    value = line.substr(start, stop == std::string::npos ? stop : stop - start);
    if (value.empty())
        return false;
    keyword = line.substr(0, end);
    return true;
}

namespace {

// One header field, unfolded (its continuation lines joined without their line ends).
void take_header_field(ArticleHeader& h, const std::string& field, bool answered) {
    std::string keyword, value;
    if (!split_header_line(field, keyword, value))
        return;
    // Repeated Newsgroups and References fields accumulate. For Subject, Message-ID and
    // Followup-To a later field replaces the earlier one.
    if (keyword == "Newsgroups:") {
        add_value(h.Newsgroups, value, ",");
        log_message(14, "Found \"Newsgroups: %s\"", h.Newsgroups.c_str());
    } else if (keyword == "Subject:") {
        if (answered && !wildcard_match(value.c_str(), "Re: *"))
            h.Subject = "Re: " + value;
        else
            h.Subject = value;
        log_message(14, "Found \"Subject: %s\"", h.Subject.c_str());
    } else if (compare_nocase(keyword.c_str(), "Message-ID:") == 0) {
        h.MessageId = value;
        log_message(14, "Found \"Message-ID: %s\"", h.MessageId.c_str());
    } else if (keyword == "From:") {
        FromAddress from = parse_from_address(value);
        h.From = from.Address;
        // A later From without a personal name replaces the address but keeps the name found
        // before.
        if (!from.Name.empty())
            h.FromName = from.Name;
        log_message(14, "Found \"From: %s (%s)\"", from.Address.c_str(), from.Name.c_str());
    } else if (compare_nocase(keyword.c_str(), "References:") == 0) {
        add_value(h.References, value, " ");
        log_message(14, "Found \"References: %s\"", h.References.c_str());
    } else if (compare_nocase(keyword.c_str(), "Followup-To:") == 0) {
        h.FollowupTo = value;
        log_message(14, "Found \"Followup-To: %s\"", h.FollowupTo.c_str());
    }
}

} // namespace

bool read_header_line(std::FILE* in, std::string& line) {
    if (!read_full_line(in, line))
        return false;
    // A NUL would cut the line for every C string reader after us, and a CR on its own is
    // taken as a line end by some: neither may start a line of its own in a header.
    line.erase(
        std::remove_if(line.begin(), line.end(), [](char ch) { return ch == '\0' || ch == '\r'; }),
        line.end());
    return true;
}

bool ends_header(const std::string& line) {
    // Comparing with a bare "\n" works for CR LF text because read_header_line has already removed
    // the CR. A line holding just blanks does not match and counts as a continuation.
    return line == "\n" || is_message_separator(line);
}

bool continues_field(const std::string& line) {
    return !line.empty() && is_blank(line[0]);
}

bool starts_field(const std::string& line) {
    size_t at = 0;
    // Bytes above 127 fail one of the two range checks whether char is signed or not. "Subject :
    // x" passes, while "Hello there: x" fails because a "t" and not a colon follows the blank.
    while (at < line.size() && line[at] > ' ' && line[at] < 0x7f && line[at] != ':')
        ++at;
    if (at == 0)
        return false;
    while (at < line.size() && is_blank(line[at]))
        ++at;
    return at < line.size() && line[at] == ':';
}

bool ends_composed_header(const std::string& line) {
    return ends_header(line) || (!continues_field(line) && !starts_field(line));
}

// Works one field behind the input: a field is complete once the next one starts or the header
// ends, so it is held in field until then. The line that ends the header is consumed, which leaves
// the stream at the body for quote_text.
ArticleHeader read_article_header(std::FILE* in, bool answered) {
    ArticleHeader h;
    std::string line;
    std::string field; // the field read so far, unfolded
    while (read_header_line(in, line)) {
        if (answered ? ends_header(line) : ends_composed_header(line))
            break;
        if (continues_field(line)) {
            // A continuation line before the first field has nothing to join and is dropped.
            if (!field.empty()) {
                // The newline goes but the continuation keeps its leading blank, so "Subject: a\n"
                // and " b\n" join as "Subject: a b\n".
                chop_newline(field);
                field += line;
            }
            continue;
        }
        if (!field.empty())
            take_header_field(h, field, answered);
        field = line;
    }
    // The last field is still pending when the loop stops.
    if (!field.empty())
        take_header_field(h, field, answered);
    return h;
}

FromAddress parse_from_address(const std::string& value) {
    FromAddress result;
    const size_t n = value.size();
    size_t p = 0;
    char state = ' ';
    while (p < n) {
        log_message(15, "Parsing from address in state \"%c\"", state);
        switch (state) {
        case ' ':
            while (p < n && is_white(value[p]))
                ++p;
            state = '?';
            break;
        case '?':
            switch (value[p]) {
            case '"':
            case '\'':
                // The opening quote itself becomes the state, so the default case searches for the
                // same character as the end.
                state = value[p++];
                break;
            case '(':
                ++p;
                state = ')';
                break;
            case '<':
                ++p;
                state = 'a';
                break;
            case ' ':
                ++p;
                state = ' ';
                break;
            default:
                state = 'a';
                break;
            }
            break;
        case 'a': {
            // A "<" further on means the text up to it is an unquoted name. In "Joe Doe <joe@x>"
            // the blank before "<" is trimmed, giving "Joe Doe", and the address starts behind the
            // "<".
            size_t lt = value.find('<', p);
            if (lt != std::string::npos) {
                size_t end = lt;
                while (end > p && is_white(value[end - 1]))
                    --end;
                result.Name = value.substr(p, end - p);
                p = lt + 1;
            }
            size_t start = p;
            while (p < n && !is_white(value[p]) && value[p] != '>')
                ++p;
            result.Address = value.substr(start, p - start);
            if (p < n && value[p] == '>')
                ++p;
            state = ' ';
            break;
        }
        default: { // inside a quoted name or a comment, ended by the state character
            size_t end = value.find(state, p);
            // An unclosed quote or comment takes the rest of the value as the name.
            if (end == std::string::npos)
                end = n;
            result.Name = value.substr(p, end - p);
            p = end < n ? end + 1 : n;
            state = ' ';
            break;
        }
        }
    }
    return result;
}

void write_reply_header(std::FILE* out, const ArticleHeader& answered) {
    // Followup-To wins over Newsgroups, and the caller's current group is the last resort.
    // value_or returns by value, so the whole expression is a temporary whose life this reference
    // extends.
    const std::string& groups = !answered.FollowupTo.empty()   ? answered.FollowupTo
                                : !answered.Newsgroups.empty() ? answered.Newsgroups
                                                               : User.NewsGroup.value_or("");
    std::fprintf(out, "Newsgroups: %s\n", groups.c_str());
    std::fprintf(out, "Subject: %s\n", answered.Subject.c_str());
    // No newline yet, since the name may follow on this line. The "\n\n" of the attribution, or of
    // the caller when there is no Message-ID, ends the line and adds the empty line that closes
    // the header.
    std::fprintf(out, "From: %s", user_address().c_str());
    if (User.FullName && compare_nocase(User.FullName->c_str(), "(NULL)") != 0)
        std::fprintf(out, " (%s)", User.FullName->c_str());
    if (!answered.MessageId.empty()) {
        std::fprintf(out, "\n\nIn article %s, %s", answered.MessageId.c_str(),
                     answered.From.c_str());
        if (!answered.FromName.empty())
            std::fprintf(out, " (%s)", answered.FromName.c_str());
        std::fputs(" wrote:\n", out);
    }
}

// Fills PendingLine from the input and writes it out once it ends in a newline. Text without one
// waits for the next add or for flush. Whatever stays pending between rounds is at most Longest
// characters, so each round has room to take more and the loop ends.
void LineQuoter::add(const std::string& line) {
    constexpr size_t Room = 89;     // the longest quoted line, its newline not counted
    constexpr size_t Longest = 80;  // longer lines are broken
    constexpr size_t FirstCut = 72; // column 73, counted from 0
    std::string rest = line;
    while (!rest.empty()) {
        // The inner min keeps the unsigned subtraction from wrapping around.
        size_t take = std::min(rest.size(), Room - std::min(PendingLine.size(), Room));
        PendingLine += rest.substr(0, take);
        rest.erase(0, take);
        if (PendingLine.size() > Longest) {
            size_t cut = FirstCut;
            // The line's own newline counts as white space: an 85-character word with its newline
            // is cut at 85 and gets the newline back, so it goes out whole. With no white space at
            // all, cut stops at the end of the 89 characters.
            while (cut < PendingLine.size() && !is_white(PendingLine[cut]))
                ++cut;
            std::string after = cut < PendingLine.size() ? PendingLine.substr(cut + 1) : "";
            PendingLine.erase(cut);
            PendingLine += '\n';
            // What followed the cut goes back in front of the unread input. With 100 characters
            // and a blank at index 75, characters 76 to 88 return to rest and start the next
            // quoted line.
            rest = after + rest;
            size_t first = 0;
            while (first < rest.size() && is_white(rest[first]))
                ++first;
            // Also swallows the newline left over after an unbroken 89-character word, which would
            // otherwise produce an empty quoted line.
            rest.erase(0, first);
        }
        if (!PendingLine.empty() && PendingLine.back() == '\n') {
            std::fprintf(Out, ">%s", PendingLine.c_str());
            PendingLine.clear();
        }
    }
}

void LineQuoter::flush() {
    if (!PendingLine.empty())
        std::fprintf(Out, ">%s", PendingLine.c_str());
    PendingLine.clear();
}

std::FILE* open_decoded_message(std::FILE* in, long offset, std::string& holder) {
    std::fseek(in, offset, SEEK_SET);
    std::string message;
    std::string line;
    while (read_text_line(in, line, 4096) && !is_message_separator(line))
        message += line;
    // Rewinds past the text just collected, so that on a null return the caller can quote from the
    // stream directly.
    std::fseek(in, offset, SEEK_SET);
    if (!article_needs_decoding(message, User.Charset))
        return nullptr;
    holder = decode_article(message, User.Charset);
    return os::open_memory_stream(holder);
}

void quote_text(std::FILE* in, std::FILE* out) {
    LineQuoter quoter(out);
    std::string line;
    while (read_text_line(in, line)) {
        if (is_message_separator(line))
            break;
        if (line.empty())
            continue;
        quoter.add(line);
    }
    // Needed for a last line without a newline, which add keeps back.
    quoter.flush();
}

std::optional<ArticleHeader> compose_followup(const std::string& reply_file,
                                              const std::string& message_file, long offset,
                                              bool verbose) {
    FilePtr in = open_text_file(reply_file, "r");
    if (!in) {
        log_message(1, "Couldn't open original message file %s", reply_file.c_str());
        return std::nullopt;
    }
    // Opened after the source, so a missing reply file leaves the message file's contents alone.
    FilePtr out = open_text_file(message_file, "w");
    if (!out) {
        log_message(1, "Couldn't open temporary file %s", message_file.c_str());
        return std::nullopt;
    }
    // The answered text is quoted as the caller reads it: decoded, in the caller's set.
    std::string decoded;
    if (std::FILE* memory = open_decoded_message(in.get(), offset, decoded)) {
        // Hands the memory stream to in, which closes the original file. The new stream holds this
        // one message, so its offset is 0.
        in.reset(memory);
        offset = 0;
    }
    std::fseek(in.get(), offset, SEEK_SET);
    log_message(9, "%s, %d", "vekpost", __LINE__);
    ArticleHeader answered = read_article_header(in.get(), true);
    write_reply_header(out.get(), answered);
    if (answered.MessageId.empty())
        std::fputs("\n\n", out.get());
    // Going back makes quote_text start at the header lines; otherwise it continues at the body,
    // where read_article_header stopped.
    if (verbose)
        std::fseek(in.get(), offset, SEEK_SET);
    quote_text(in.get(), out.get());
    // decoded is declared after in and is destroyed before it, so the stream is closed here while
    // its text still exists.
    in.reset();
    // flush adds no newline, so this ends an unfinished last line, or leaves an empty line after a
    // finished one.
    std::fputs("\n", out.get());
    out.reset();
    log_message(7, "Finished writing quoted message to %s", message_file.c_str());
    return answered;
}

std::optional<ArticleHeader> compose_new_article(const std::string& message_file) {
    // The file comes before the prompt, so the caller is not asked for a subject that could not be
    // stored.
    FilePtr out = open_text_file(message_file, "w");
    if (!out)
        return std::nullopt;
    put_printf("\n%sSubject:%s ", colour::BrightYellow, colour::BrightGreen);
    ArticleHeader article;
    get_string(article.Subject, 70);
    // With just Subject filled in, the groups fall back to User.NewsGroup and no attribution is
    // written, hence the "\n\n" that follows.
    write_reply_header(out.get(), article);
    std::fputs("\n\n", out.get());
    out.reset();
    log_message(7, "Finished creating message to %s", message_file.c_str());
    put(colour::Cyan);
    return article;
}
