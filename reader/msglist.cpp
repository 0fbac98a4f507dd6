// The message list of the current group: one position per article file, ascending by number.
#include "reader/msglist.h"

#include "common/log.h"
#include "line/port.h"
#include "news/rights.h"
#include "common/strings.h"
#include "common/user.h"
#include "posix/os.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The name the reader's trace and failure lines carry.
constexpr const char* ModuleName = "vek";

constexpr size_t InitialSlots = 50;

constexpr char SubjectPrefix[] = "Subject: ";
constexpr size_t SubjectPrefixLength = sizeof SubjectPrefix - 1;
constexpr uint32_t PrefixLeftOut = 0x80000000u;
constexpr uint32_t LineEndLeftOut = 0x40000000u;
constexpr uint32_t WhereBits = 0x3FFFFFFFu;

} // namespace

void SubjectCache::set(size_t position, const std::string& line) {
    if (position >= at_.size())
        return;
    const bool left_out = line.compare(0, SubjectPrefixLength, SubjectPrefix) == 0;
    const char* text = line.c_str() + (left_out ? SubjectPrefixLength : 0);
    // The texts are kept as C strings: a line holding a zero byte ends there, as it does for
    // the pattern matcher.
    size_t length = std::strlen(text);
    const bool ends_line = length > 0 && text[length - 1] == '\n';
    if (ends_line)
        --length;
    const size_t need = length + 1;
    size_t block;
    size_t offset = 0;
    if (need > BlockBytes) {
        // A text larger than a block gets a block of its own.
        if (blocks_.size() >= MaxBlocks)
            return; // the cache is full: the article is read again when it is needed
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(need));
        arena_bytes_ += need;
        block = blocks_.size() - 1;
    } else {
        if (fill_used_ + need > BlockBytes) {
            if (blocks_.size() >= MaxBlocks)
                return;
            blocks_.push_back(std::make_unique_for_overwrite<char[]>(BlockBytes));
            arena_bytes_ += BlockBytes;
            fill_block_ = blocks_.size() - 1;
            fill_used_ = 0;
        }
        block = fill_block_;
        offset = fill_used_;
        fill_used_ += need;
    }
    char* dest = blocks_[block].get() + offset;
    std::memcpy(dest, text, length);
    dest[length] = '\0';
    at_[position] = (left_out ? PrefixLeftOut : 0) | (ends_line ? LineEndLeftOut : 0) |
                    (1 + static_cast<uint32_t>(block << 16 | offset));
}

const std::string& SubjectCache::line(size_t position) const {
    line_.clear();
    if (!has(position))
        return line_;
    const uint32_t value = at_[position];
    const uint32_t where = (value & WhereBits) - 1;
    if (value & PrefixLeftOut)
        line_.assign(SubjectPrefix, SubjectPrefixLength);
    line_ += blocks_[where >> 16].get() + (where & 0xFFFF);
    if (value & LineEndLeftOut)
        line_ += '\n';
    return line_;
}

int compare_numbers(uint32_t a, uint32_t b) {
    // Not a - b: the difference of two unsigned numbers far apart does not fit an int.
    return a < b ? -1 : (a > b ? 1 : 0);
}

MessageList* empty_message_list() {
    auto* list = new (std::nothrow) MessageList;
    if (list) {
        list->number.assign(2, 0);
        list->subject.resize(2);
    }
    return list;
}

MessageList* create_message_list() {
    // A group the caller may not read is an empty group; the refusal has been told.
    if (!group_read_allowed())
        return empty_message_list();

    auto* list = new (std::nothrow) MessageList;
    if (!list)
        return nullptr;
    list->number.assign(InitialSlots, 0);

    const std::string dir = User.CurrentDir.value_or("");
    const std::string search = dir + "/*";
    log_message(9, "Searching for messages in \"%s\"", search.c_str());

    // The names are taken as the directory is read: the list never holds them all at once.
    size_t count = 0;
    long entries = 0;
    bool ok = os::for_each_regular_file(dir, [&](const char* name) {
        ++entries;
        log_message(17, "  %s", name);
        // The leading decimal number of the name: "5.bak" is article 5, "README" and "0" none.
        long value = read_decimal(name);
        if (value == 0)
            return;
        log_message(19, "    %03d  - message %ld", static_cast<int>(count), value);
        list->number[count++] = static_cast<uint32_t>(value);
        if (count == list->number.size()) {
            list->number.resize(count * 2, 0);
            log_message(30, "Reallocating message list for %ld entries",
                        static_cast<long>(list->number.size()));
        }
    });
    if (ok)
        log_message(12, "Read %ld entries in %s", entries, search.c_str());

    log_message(30, "Reallocating message list for %ld entries", static_cast<long>(count + 2));
    list->number.resize(count + 2);
    list->number[count] = 0;
    list->number[count + 1] = 0;
    list->number.shrink_to_fit();
    list->subject.resize(count + 2);
    list->count = static_cast<int32_t>(count);

    if (count > 0) {
        log_message(30, "Sorting message list");
        std::sort(list->number.begin(), list->number.begin() + static_cast<long>(count),
                  [](uint32_t a, uint32_t b) { return compare_numbers(a, b) < 0; });
    } else {
        put_printf("\nNo messages in this area.");
        log_message(3, "Reading \"%s\" (%s), where there are no messages!",
                    User.NewsGroup.value_or("").c_str(), dir.c_str());
        list->number[0] = 0;
    }
    return list;
}

void free_message_list(MessageList* list) {
    delete list;
}

int seek_message(const MessageList* list, long n) {
    if (!list)
        return 0;
    log_message(30, "Seeking message %ld in a list of %d messages", n,
                static_cast<int>(list->count));
    const uint32_t wanted = static_cast<uint32_t>(n);
    int position = 0;
    while (position < list->count && list->number[position] < wanted)
        ++position;
    log_message(30, "Message %ld found at position %ld", static_cast<long>(list->number[position]),
                static_cast<long>(position));
    return position;
}

long number_at(const MessageList* list, int position) {
    if (!list || position < 0 || position >= static_cast<int>(list->number.size()))
        return 0;
    return static_cast<long>(list->number[position]);
}

bool list_is_empty(const MessageList* list) {
    return !list || list->count <= 0;
}

bool has_subject(const MessageList* list, int position) {
    return list && position >= 0 && position < list->count &&
           position < static_cast<int>(list->subject.size()) && list->subject[position].has_value();
}

CommandResult rebuild_list(MessageList*& list, int& position, RebuildForm form) {
    free_message_list(list);
    list = create_message_list();
    if (!list) {
        if (form == RebuildForm::Step)
            log_message(0, "%s (%d): Unable to re-create message list.\n", ModuleName, __LINE__);
        else
            log_message(0, "%s (%d): Unable to re-create message list.", ModuleName, __LINE__);
        // Carry on in an empty group rather than with a list that is gone.
        list = empty_message_list();
        position = 0;
        return CommandResult::ShowPrompt;
    }
    position = seek_message(list, User.CurrentMessage);
    return CommandResult::ShowPrompt;
}
