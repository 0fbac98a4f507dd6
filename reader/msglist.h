// The message list: article numbers of the current group with their cached Subject lines.
#pragma once

#include "news/threads.h"
#include "reader/command.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The Subject lines of a list's articles, held in one arena: the texts lie one after the
// other in large blocks, and each position keeps only where its text begins (4 bytes), so
// that a group of 100,000 articles costs little more than its subjects' own length once
// they are all read. The leading "Subject: " and the final line end that every cached line
// has are not stored but put back when the line is asked for. A line is never changed once cached;
// setting it again leaves the old text unused in the arena until the list is freed.
//
// subject[position] is used like a std::optional<std::string>: has_value(), *, value_or(),
// assigning a line or std::nullopt.
class SubjectCache {
  public:
    class Slot;
    SubjectCache() = default;
    SubjectCache(SubjectCache&&) noexcept = default;
    SubjectCache& operator=(SubjectCache&&) noexcept = default;
    SubjectCache(const SubjectCache&) = delete;
    SubjectCache& operator=(const SubjectCache&) = delete;

    // n positions; new positions are empty.
    void resize(size_t n) { at_.resize(n, 0); }
    size_t size() const { return at_.size(); }
    bool has(size_t position) const { return position < at_.size() && at_[position] != 0; }
    // The cached line (empty when there is none), built in a buffer of the cache that is
    // valid until the next call.
    const std::string& line(size_t position) const;
    void set(size_t position, const std::string& line);
    void clear(size_t position) { at_[position] = 0; }
    // Bytes the arena holds, for the benchmarks.
    size_t arena_bytes() const { return arena_bytes_; }

    Slot operator[](size_t position) { return Slot(this, position); }
    const Slot operator[](size_t position) const {
        return Slot(const_cast<SubjectCache*>(this), position);
    }

    class Slot {
      public:
        bool has_value() const { return cache_->has(position_); }
        explicit operator bool() const { return has_value(); }
        std::string operator*() const { return cache_->line(position_); }
        std::string value_or(const std::string& fallback) const {
            return has_value() ? cache_->line(position_) : fallback;
        }
        Slot& operator=(const std::string& line) {
            cache_->set(position_, line);
            return *this;
        }
        Slot& operator=(std::nullopt_t) {
            cache_->clear(position_);
            return *this;
        }
        void reset() { cache_->clear(position_); }

      private:
        friend class SubjectCache;
        Slot(SubjectCache* cache, size_t position) : cache_(cache), position_(position) {}
        SubjectCache* cache_;
        size_t position_;
    };

  private:
    static constexpr size_t BlockBytes = 64 * 1024;
    static constexpr size_t MaxBlocks = 16383;
    // Per position 0 (nothing cached) or 1 + (block << 16 | offset), with the top bit set
    // when the line's "Subject: " was left out and the next one when its final line end was.
    std::vector<uint32_t> at_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    size_t fill_block_ = 0; // the block that new texts go into
    size_t fill_used_ = BlockBytes;
    size_t arena_bytes_ = 0;
    mutable std::string line_;
};

struct MessageList {
    int32_t count = 0;
    // The article numbers, ascending; count + 2 slots, the two spare ones hold 0.
    std::vector<uint32_t> number;
    // count + 2 slots: for each position the article's "Subject: " header line (line end
    // included), once read.
    SubjectCache subject;
    // Who answers whom among the articles, by position; read with the headers on the first
    // thread command in the group.
    ThreadData threads;
};

// Lists the regular files of User.CurrentDir whose names begin with a nonzero number. Tells
// the caller when there are none. Null only when the record cannot be allocated.
MessageList* create_message_list();
// A list without articles: count 0 and the two spare numbers 0.
MessageList* empty_message_list();
void free_message_list(MessageList* list);
// The first position whose number is not below n (compared as unsigned 32-bit), or count.
int seek_message(const MessageList* list, long n);
// Sort order of article numbers: negative, 0 or positive as a is below, equal to or above b.
int compare_numbers(uint32_t a, uint32_t b);

// The number at a position; 0 outside the list (the two spare slots hold 0 as well).
long number_at(const MessageList* list, int position);
// True when the list holds no article (or there is no list).
bool list_is_empty(const MessageList* list);
// True when a Subject line is cached for the position of an article of the list.
bool has_subject(const MessageList* list, int position);

// Which failure text rebuild_list logs: after stepping through the joined groups (+ and -)
// the text ends with a line end, after the group dialogues (g and j) it does not.
enum class RebuildForm { Step, Dialog };

// After a change of group: a new list of the current group and the position of
// CurrentMessage in it. When no list can be made the failure is logged and the list is
// replaced by an empty one, so the caller can still change group or quit. The prompt
// follows.
CommandResult rebuild_list(MessageList*& list, int& position, RebuildForm form);
