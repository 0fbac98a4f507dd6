// Threads in the reader. The thread data of a group is read in one pass over the articles'
// headers, which fills the subject cache on the way, and kept beside it in the message list:
// later thread commands and listings in the group open no file.
#include "reader/threads.h"

#include "common/colours.h"
#include "common/log.h"
#include "common/strings.h"
#include "common/textfile.h"
#include "common/user.h"
#include "line/port.h"
#include "news/mime.h"
#include "news/newstree.h"
#include "news/threads.h"
#include "reader/msglist.h"
#include "reader/prompt.h"
#include "reader/screen.h"
#include "reader/search.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace {

// Header fields are read whole however often they are folded, up to these sizes; of a longer
// References line the end is kept, since its last IDs are the nearest ancestors.
constexpr size_t MaxFieldBytes = 1024;
constexpr size_t MaxReferencesBytes = 16 * 1024;
// Characters of an author's name kept for the listing.
constexpr size_t NameCharacters = 30;
// Characters of a thread line after the number and its mark, as wide as the subject
// listing's lines (70 less the 9 of "Subject: ").
constexpr size_t LineCharacters = 61;
// Levels of answers the tree shows; deeper ones are drawn at the last with a mark.
constexpr int32_t MaxDepth = 10;

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The header fields that the thread data needs from one article.
struct ThreadFields {
    std::string MessageId, References, From;
};

// Reads the header of the article at the position: Message-ID, References and From, and the
// Subject line into the list's cache when it is not there yet. Stops as soon as all of them
// are read. False when the file cannot be opened.
bool read_thread_fields(MessageList* list, int position, ThreadFields& fields) {
    const std::string name = article_path(User.CurrentDir.value_or(""), number_at(list, position));
    TextReader file(name);
    if (!file) {
        log_message(3, "Unable to open message %s", name.c_str());
        return false;
    }
    enum { Other, MessageId, References, From } field = Other;
    bool have_id = false, have_refs = false, have_from = false;
    std::string piece;
    bool line_start = true;
    while (file.read_line(piece)) {
        const bool starts = line_start;
        line_start = !piece.empty() && piece.back() == '\n';
        if (piece.empty())
            continue;
        if (starts && (piece[0] == '\n' || piece[0] == '\r'))
            break; // the end of the header
        if (starts && piece[0] != ' ' && piece[0] != '\t') {
            // A new header line: the one before it is complete.
            if (have_id && have_refs && have_from && has_subject(list, position))
                break;
            field = Other;
            if (!have_id && starts_nocase(piece, "Message-ID:")) {
                field = MessageId;
                have_id = true;
                piece.erase(0, 11);
            } else if (!have_refs && starts_nocase(piece, "References:")) {
                field = References;
                have_refs = true;
                piece.erase(0, 11);
            } else if (!have_from && starts_nocase(piece, "From:")) {
                field = From;
                have_from = true;
                piece.erase(0, 5);
            } else if (!has_subject(list, position) && starts_with(piece, "Subject: ")) {
                // Cached as the subject listing caches it.
                decode_for_caller(piece);
                list->subject[position] = piece;
            }
        }
        switch (field) {
        case MessageId:
            if (fields.MessageId.size() < MaxFieldBytes)
                fields.MessageId += piece;
            break;
        case From:
            if (fields.From.size() < MaxFieldBytes)
                fields.From += piece;
            break;
        case References:
            fields.References += piece;
            if (fields.References.size() > 2 * MaxReferencesBytes)
                fields.References.erase(0, fields.References.size() - MaxReferencesBytes);
            break;
        case Other:
            break;
        }
    }
    return true;
}

// The subject text cached for a position: the Subject line without "Subject: " and its line
// end; empty when the article has none.
std::string subject_text(const MessageList* list, int position) {
    std::string line = list->subject.line(static_cast<size_t>(position));
    if (starts_with(line, "Subject: "))
        line.erase(0, 9);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

// The text of one thread line: the tree (two blanks a level, the deepest levels drawn at the
// last with "> "), the author's name, and the subject when it is not the answered article's.
std::string thread_text(const MessageList* list, const ThreadLine& line) {
    std::string text;
    if (line.depth > MaxDepth)
        text.assign(2 * (MaxDepth - 1), ' ').append("> ");
    else
        text.assign(2 * static_cast<size_t>(line.depth), ' ');
    text += thread_author(list->threads, line.position);
    const std::string subject = subject_text(list, line.position);
    const int32_t parent = list->threads.parent[line.position];
    if (parent < 0 || subject_without_re(subject) != subject_without_re(subject_text(list, parent)))
        text.append("  ").append(subject);
    text.resize(text_prefix_length(text, LineCharacters, User.Charset));
    return text;
}

// One line in the colours of the reader's refusals.
void refuse(const char* text) {
    put_printf("\n%s%s%s", colour::BrightRed, text, colour::Cyan);
}

bool has_article(const MessageList* list, int position) {
    return !list_is_empty(list) && position >= 0 && position < list->count;
}

} // namespace

void read_thread_data(MessageList* list) {
    if (!list || list->threads.Read)
        return;
    const auto count = static_cast<size_t>(std::max(list->count, 0));
    log_message(9, "Reading the threads of %ld messages", static_cast<long>(count));
    ThreadBuilder builder(count);
    ThreadFields fields;
    for (size_t position = 0; position < count; ++position) {
        fields.MessageId.clear();
        fields.References.clear();
        fields.From.clear();
        if (!read_thread_fields(list, static_cast<int>(position), fields))
            continue;
        // The name is decoded as the listing decodes what it shows.
        std::string name = author_name(fields.From);
        decode_for_caller(name);
        name.resize(text_prefix_length(name, NameCharacters, User.Charset));
        builder.add(position, fields.MessageId, fields.References, name);
    }
    list->threads = builder.finish();
}

int list_thread(MessageList* list, int position) {
    LineCount = 1;
    PageBuffer page;
    page.add("\n");
    std::vector<ThreadLine> lines;
    if (has_article(list, position)) {
        read_thread_data(list);
        lines = thread_order(list->threads, position);
    }
    int shown = 0;
    for (const ThreadLine& line : lines) {
        const std::string text = thread_text(list, line);
        page.add_line(number_at(list, line.position), text.c_str(),
                      line.position == position ? '*' : ' ');
        ++shown;
        if (++LineCount >= screen_rows()) {
            page.flush();
            const int key =
                prompt_for_key(static_cast<int>(shown * 100L / std::ssize(lines)), list);
            LineCount = 1;
            if (key != 13 && key != 10 && key != ' ' && key != 't' && key != 'T')
                return key;
            put("\r", 1);
            clear_eol();
        }
    }
    page.flush();
    return prompt_for_key(100, list);
}

bool next_in_thread(int, MessageList*& list, int& position) {
    int32_t next = -1;
    if (has_article(list, position)) {
        read_thread_data(list);
        next = thread_next(list->threads, position);
    }
    if (next < 0) {
        refuse("No more articles in this thread");
        return false;
    }
    position = next;
    return true;
}

bool previous_in_thread(int, MessageList*& list, int& position) {
    int32_t previous = -1;
    if (has_article(list, position)) {
        read_thread_data(list);
        previous = thread_previous(list->threads, position);
    }
    if (previous < 0) {
        refuse("No prior articles in this thread");
        return false;
    }
    position = previous;
    return true;
}

bool answered_article(int, MessageList*& list, int& position) {
    int32_t parent = NoParent;
    if (has_article(list, position)) {
        read_thread_data(list);
        parent = list->threads.parent[position];
    }
    if (parent == NoParent) {
        refuse("This article answers no other");
        return false;
    }
    if (parent < 0) {
        refuse("The answered article is not in this group");
        return false;
    }
    position = parent;
    return true;
}
