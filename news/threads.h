// Threads of a group: which article answers which, from the Message-ID and References lines.
//
// An article's parent is the nearest article of its References, from the last ID backwards,
// that is in the group; an article whose References name none starts a thread. Answers are
// kept in number order, so a thread reads depth first, each article followed by its answers.
// Duplicate IDs, References that loop or name the article itself, and garbage never make a
// cycle: every article appears once in exactly one thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The parent of an article that starts its thread.
constexpr int32_t NoParent = -1;      // it has no References
constexpr int32_t ParentNotHere = -2; // its References name no usable article of the group

// The threads of a message list's articles, by position (ascending numbers). Built once per
// group, in the pass over the headers that also fills the list's subject cache.
struct ThreadData {
    bool Read = false; // built for the list's articles
    // For each position: the answered article's position, or NoParent / ParentNotHere.
    std::vector<int32_t> parent;
    // The first answer of each position and the next answer to the same parent, or -1.
    std::vector<int32_t> first_answer;
    std::vector<int32_t> next_answer;
    // Where each position's author name begins in names (the empty name at 0).
    std::vector<uint32_t> name_at;
    // The author names, each ended by a NUL and kept once however many articles share it.
    std::string names;
};

// Collects the header fields of a group's articles and makes their ThreadData. Only
// fixed-size hashes of the IDs are kept while collecting, so a group of 100,000 articles with
// long References costs little more than their count.
class ThreadBuilder {
  public:
    explicit ThreadBuilder(size_t count);
    // The article at a position: its Message-ID and References values as they stand in the
    // header (garbage allowed) and its author's name as it is to be shown. A position never
    // added counts as an article without those lines.
    void add(size_t position, std::string_view message_id, std::string_view references,
             std::string_view name);
    ThreadData finish();

  private:
    size_t count_;
    std::vector<uint64_t> id_;         // hash of each position's Message-ID, 0 for none
    std::vector<uint32_t> refs_begin_; // each position's range in refs_
    std::vector<uint32_t> refs_end_;
    std::vector<uint64_t> refs_; // hashes of the References IDs, in header order
    std::vector<uint32_t> name_at_;
    std::string names_;
    std::unordered_map<uint64_t, uint32_t> name_index_; // name hash to its offset, for reuse
};

// The first "<...>" of a Message-ID value, brackets included; empty when there is none.
std::string_view message_id_of(std::string_view value);

// Each "<...>" of a References value in turn; text outside the brackets is skipped.
std::vector<std::string_view> reference_ids(std::string_view value);

// The author's name of a From value: the phrase before "<address>", else the comment of
// "address (comment)", else the address itself. Quotes around a phrase are dropped.
std::string author_name(std::string_view from_value);

// The position that starts the thread of a position.
int32_t thread_start(const ThreadData& threads, int32_t position);
// The next and previous article of the position's thread in thread order; -1 at an end.
int32_t thread_next(const ThreadData& threads, int32_t position);
int32_t thread_previous(const ThreadData& threads, int32_t position);
// The author name kept for a position (empty when there is none).
std::string_view thread_author(const ThreadData& threads, int32_t position);

// One article of a thread in thread order, with its depth below the thread's start (0).
struct ThreadLine {
    int32_t position;
    int32_t depth;
};
// Every article of the position's thread in thread order.
std::vector<ThreadLine> thread_order(const ThreadData& threads, int32_t position);

// A subject with its leading "Re:" prefixes (any letter case, any number) and the blanks
// around the text removed: answers that keep the subject compare equal to what they answer.
std::string_view subject_without_re(std::string_view subject);
