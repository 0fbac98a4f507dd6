// The newsgroup table: every group the system carries, read from the list files that NewsList
// names, sorted by name and searched by binary search.
#include "common/groups.h"

#include "common/control.h"
#include "common/log.h"
#include "common/strings.h"
#include "common/textfile.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>

GroupTable Groups;

namespace {

// The option values of the latest DEFAULT line. They are not reset between list files.
struct Defaults {
    int Keep = 200;
    int Moderated = 0;
    int ReadPriv = 0;
    int PostPriv = 0;
    uint32_t ReadKeys = 0;
    uint32_t PostKeys = 0;
};

Defaults GroupDefaults;

void create_table() {
    if (Groups.Loaded)
        return;
    Groups.Loaded = true;
    Groups.Entries.clear();
    Groups.Entries.reserve(100);
    GroupDefaults = Defaults{};
    GroupDefaults.Keep = Sys.ListFormat == 1 ? 999999 : 200;
}

bool is_word_separator(char c) {
    // Most characters are above the blank: one comparison settles them.
    return static_cast<unsigned char>(c) <= ' ' &&
           (c == ' ' || c == '\t' || c == '\n' || c == '\r');
}

// The position of the first character at or after at that may separate words: every
// separator is at most a blank, and so are few other characters. Eight characters are
// looked at together, since most of a list line is words.
size_t skip_to_low_character(std::string_view line, size_t at) {
    constexpr uint64_t Ones = 0x0101010101010101ull;
    constexpr uint64_t Highs = 0x8080808080808080ull;
    for (; at + 8 <= line.size(); at += 8) {
        uint64_t chunk;
        std::memcpy(&chunk, line.data() + at, 8);
        if constexpr (std::endian::native == std::endian::big)
            chunk = __builtin_bswap64(chunk);
        // A byte of the chunk is below 0x21 when (byte - 0x21) borrows while the byte itself
        // is below 0x80; the lowest such byte is exact.
        uint64_t low = (chunk - 0x21 * Ones) & ~chunk & Highs;
        if (low != 0)
            return at + static_cast<size_t>(std::countr_zero(low)) / 8;
    }
    while (at < line.size() && static_cast<unsigned char>(line[at]) > ' ')
        ++at;
    return at;
}

// The next word of the line from position at on (blanks, tabs, newlines and carriage returns
// separate words); empty when the line has no more words.
std::string_view next_word(std::string_view line, size_t& at) {
    while (at < line.size() && is_word_separator(line[at]))
        ++at;
    size_t start = at;
    for (;;) {
        at = skip_to_low_character(line, at);
        if (at >= line.size() || is_word_separator(line[at]))
            break;
        ++at; // another character below the blank, part of the word
    }
    return line.substr(start, at - start);
}

bool has_prefix_nocase(std::string_view word, std::string_view prefix) {
    if (word.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char a = word[i];
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a + 32);
        if (a != prefix[i])
            return false;
    }
    return true;
}

// One option word of a group line or a DEFAULT line; unknown words are ignored.
template <typename Target> void apply_option(std::string_view word, Target& target) {
    auto value = [&](std::string_view prefix) { return std::string(word.substr(prefix.size())); };
    if (has_prefix_nocase(word, "/keep="))
        target.Keep = static_cast<int>(read_decimal(value("/keep=")));
    else if (has_prefix_nocase(word, "/mod"))
        target.Moderated = 1;
    else if (has_prefix_nocase(word, "/rkeys="))
        target.ReadKeys = parse_keys(value("/rkeys=").c_str());
    else if (has_prefix_nocase(word, "/pkeys="))
        target.PostKeys = parse_keys(value("/pkeys=").c_str());
    else if (has_prefix_nocase(word, "/rpriv="))
        target.ReadPriv = parse_privilege(value("/rpriv=").c_str());
    else if (has_prefix_nocase(word, "/ppriv="))
        target.PostPriv = parse_privilege(value("/ppriv=").c_str());
}

void parse_list_line(std::string_view line) {
    size_t at = 0;
    if (line.substr(0, 7) == "DEFAULT") {
        next_word(line, at);
        for (std::string_view word = next_word(line, at); !word.empty(); word = next_word(line, at))
            apply_option(word, GroupDefaults);
        return;
    }
    if (line.empty() || line[0] < 'a' || line[0] > 'z')
        return;

    GroupEntry& entry = Groups.Entries.emplace_back();
    entry.Name = std::string(next_word(line, at));
    entry.Keep = GroupDefaults.Keep;
    entry.Moderated = GroupDefaults.Moderated;
    entry.High = -1;
    entry.Next = 0;
    if (Sys.ListFormat == 1) {
        // name, highest and lowest number, flag word: "m" marks a moderated group.
        entry.Low = 0;
        next_word(line, at);
        next_word(line, at);
        entry.Moderated = next_word(line, at).starts_with('m') ? 1 : 0;
        return;
    }
    entry.Low = -1;
    for (std::string_view word = next_word(line, at); !word.empty(); word = next_word(line, at))
        apply_option(word, entry);
}

std::vector<std::string> list_file_names(const std::string& list) {
    std::vector<std::string> names;
    size_t i = 0;
    auto separator = [](char c) { return c == '+' || c == ' ' || c == '\t' || c == '\n'; };
    while (i < list.size()) {
        while (i < list.size() && separator(list[i]))
            ++i;
        size_t start = i;
        while (i < list.size() && !separator(list[i]))
            ++i;
        if (i > start)
            names.push_back(list.substr(start, i - start));
    }
    return names;
}

uint32_t hash_name(std::string_view name) {
    return static_cast<uint32_t>(std::hash<std::string_view>{}(name));
}

// Sort keys: the first 24 bytes of a name as three big-endian integers, zero-padded past the
// end, so that comparing the integers orders the names by those bytes and most comparisons
// need not reach the names themselves; the hash of the name for the name index; its entry.
struct SortKey {
    std::array<uint64_t, 3> prefix;
    uint32_t hash;
    uint32_t index;
};

SortKey make_key(const std::string& name, uint32_t index) {
    SortKey key{{}, hash_name(name), index};
    unsigned char bytes[sizeof key.prefix] = {};
    std::memcpy(bytes, name.data(), std::min(name.size(), sizeof bytes));
    for (size_t i = 0; i < key.prefix.size(); ++i) {
        uint64_t chunk;
        std::memcpy(&chunk, bytes + 8 * i, 8);
        if constexpr (std::endian::native == std::endian::little)
            chunk = __builtin_bswap64(chunk);
        key.prefix[i] = chunk;
    }
    return key;
}

// Whole names, then the order read: for keys whose first 24 bytes are alike.
bool names_before(const SortKey& a, const SortKey& b) {
    const std::vector<GroupEntry>& entries = Groups.Entries;
    int order = entries[a.index].Name.compare(entries[b.index].Name);
    if (order != 0)
        return order < 0;
    return a.index < b.index;
}

// Byte order of the names, then the order read.
inline bool key_before(const SortKey& a, const SortKey& b) {
    for (size_t i = 0; i < a.prefix.size(); ++i) {
        if (a.prefix[i] != b.prefix[i])
            return a.prefix[i] < b.prefix[i];
    }
    return names_before(a, b);
}

// Byte d (0 to 23) of the name prefix of a key.
unsigned key_byte(const SortKey& key, size_t d) {
    return static_cast<unsigned>(key.prefix[d / 8] >> (56 - 8 * (d % 8))) & 0xFF;
}

// The number of leading prefix bytes (up to 24) that all n keys share.
size_t common_prefix_bytes(const SortKey* keys, size_t n) {
    const std::array<uint64_t, 3>& first = keys[0].prefix;
    std::array<uint64_t, 3> differ{};
    for (size_t i = 1; i < n; ++i) {
        for (size_t w = 0; w < differ.size(); ++w)
            differ[w] |= keys[i].prefix[w] ^ first[w];
    }
    for (size_t w = 0; w < differ.size(); ++w) {
        if (differ[w] != 0)
            return 8 * w + static_cast<size_t>(std::countl_zero(differ[w])) / 8;
    }
    return 8 * differ.size();
}

// Radix sort from the first byte on: the keys are distributed by byte d into 256 runs, and
// each run is then sorted by the bytes after d. Small runs, and keys alike in all 24 bytes,
// are sorted by comparison. Group names share long prefixes, which a comparison sort would
// compare again and again.
void radix_sort(SortKey* keys, SortKey* scratch, size_t n, size_t d) {
    while (n > 32 && d < 24) {
        size_t count[256] = {};
        for (size_t i = 0; i < n; ++i)
            ++count[key_byte(keys[i], d)];
        if (count[key_byte(keys[0], d)] == n) {
            // All alike in this byte: group names share long prefixes, so look for the first
            // byte where any two keys differ in one pass rather than one pass a byte.
            d = std::max(d + 1, common_prefix_bytes(keys, n));
            continue;
        }
        size_t start[256];
        size_t at = 0;
        for (size_t b = 0; b < 256; ++b) {
            start[b] = at;
            at += count[b];
        }
        for (size_t i = 0; i < n; ++i)
            scratch[start[key_byte(keys[i], d)]++] = keys[i];
        std::copy(scratch, scratch + n, keys);
        size_t first = 0;
        for (size_t b = 0; b < 256; ++b) {
            if (count[b] > 1)
                radix_sort(keys + first, scratch, count[b], d + 1);
            first += count[b];
        }
        return;
    }
    std::sort(keys, keys + n, [](const SortKey& a, const SortKey& b) { return key_before(a, b); });
}

// Sorts the entries by name in byte order, equal names in the order read, and returns their
// keys in the new order. The names are sorted as small keys and the entries moved once,
// which is much faster than sorting the entries themselves.
std::vector<SortKey> sort_by_name(std::vector<GroupEntry>& entries) {
    std::vector<SortKey> keys;
    keys.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        keys.push_back(make_key(entries[i].Name, static_cast<uint32_t>(i)));
    auto scratch = std::make_unique_for_overwrite<SortKey[]>(keys.size());
    radix_sort(keys.data(), scratch.get(), keys.size(), 0);
    // Put every entry in its place by following the cycles of the permutation.
    std::vector<uint32_t> source(keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        source[i] = keys[i].index;
    for (size_t start = 0; start < source.size(); ++start) {
        if (source[start] == start)
            continue;
        GroupEntry held = std::move(entries[start]);
        size_t at = start;
        while (source[at] != start) {
            size_t from = source[at];
            entries[at] = std::move(entries[from]);
            source[at] = static_cast<uint32_t>(at);
            at = from;
        }
        entries[at] = std::move(held);
        source[at] = static_cast<uint32_t>(at);
    }
    return keys;
}

// The binary search over the sorted table, with its traces when traced is true.
int binary_search(const std::string& name, bool traced) {
    const std::vector<GroupEntry>& entries = Groups.Entries;
    long low = 0;
    long high = static_cast<long>(entries.size()) - 1;
    long last = -1;
    int found = -1;
    while (low <= high) {
        long mid = low + (high - low) / 2;
        if (traced) {
            log_message(121, "low %ld, mid %ld, high %ld", low, mid, high);
            log_message(124, "low %s, mid %s, high %s", entries[low].Name.c_str(),
                        entries[mid].Name.c_str(), entries[high].Name.c_str());
        }
        last = mid;
        // std::string compares as unsigned bytes.
        int order = name.compare(entries[mid].Name);
        if (order == 0) {
            found = static_cast<int>(mid);
            break;
        }
        if (order < 0)
            high = mid - 1;
        else
            low = mid + 1;
    }
    if (traced && last >= 0)
        log_message(14, "Search ended at %s", entries[last].Name.c_str());
    return found;
}

// A hash index over the names of the sorted table, built once the table is loaded. For
// each name it holds the index that the binary search finds (which matters only when a
// name occurs twice) and where the entry kept the name's characters. A hit counts only when
// that entry still holds exactly the name looked up, so an index that no longer matches the
// table never gives a wrong answer.
class GroupNameIndex {
  public:
    // keys: the sort keys of the table, in table order.
    void build(const std::vector<SortKey>& keys) {
        const std::vector<GroupEntry>& entries = Groups.Entries;
        size_t capacity = 16;
        while (capacity < entries.size() + entries.size() / 4)
            capacity *= 2;
        slots_.assign(capacity, Slot{});
        mask_ = capacity - 1;
        auto same_name = [&](size_t a, size_t b) {
            return keys[a].hash == keys[b].hash && entries[a].Name == entries[b].Name;
        };
        for (size_t i = 0; i < entries.size(); ++i) {
            if (i > 0 && same_name(i - 1, i))
                continue; // the first of a run has taken the slot
            bool has_twin = i + 1 < entries.size() && same_name(i, i + 1);
            size_t index =
                has_twin ? static_cast<size_t>(binary_search(entries[i].Name, false)) : i;
            uint32_t hash = keys[i].hash;
            size_t at = hash & mask_;
            while (slots_[at].name)
                at = (at + 1) & mask_;
            slots_[at] = Slot{entries[index].Name.data(), hash, static_cast<uint32_t>(index)};
        }
    }

    int find(const std::string& name) const {
        if (slots_.empty())
            return -1;
        const std::vector<GroupEntry>& entries = Groups.Entries;
        uint32_t hash = hash_name(name);
        for (size_t at = hash & mask_; slots_[at].name; at = (at + 1) & mask_) {
            const Slot& slot = slots_[at];
            if (slot.hash != hash || slot.index >= entries.size())
                continue;
            // The characters are compared where the slot says they are, so that they can be
            // fetched while the entry is checked.
            const std::string& held = entries[slot.index].Name;
            if (held.data() == slot.name && held.size() == name.size() &&
                std::memcmp(slot.name, name.data(), name.size()) == 0)
                return static_cast<int>(slot.index);
        }
        return -1;
    }

  private:
    struct Slot {
        const char* name = nullptr; // null marks a free slot
        uint32_t hash = 0;
        uint32_t index = 0;
    };
    std::vector<Slot> slots_;
    size_t mask_ = 0;
};

GroupNameIndex NameIndex;

// Reads a list file in large blocks and cuts it into lines exactly as the line reader of the
// text files reads them: a read takes up to 254 characters, up to and including a newline;
// a NUL ends what the reader sees of it; a CR right before the newline is dropped. The lines
// are handed out in place, without copying them.
class ListLines {
  public:
    explicit ListLines(std::FILE* f) : file_(f), block_(65536, '\0') {}

    // About the number of lines of the file, judged from its size and the lines of its first
    // block (exact when the file fits in one block), so that the file is read only once.
    // Asked before the first line is read.
    size_t estimate_lines() {
        long size = -1;
        if (std::fseek(file_, 0, SEEK_END) == 0)
            size = std::ftell(file_);
        std::rewind(file_);
        refill();
        size_t lines = static_cast<size_t>(std::count(block_.data(), block_.data() + end_, '\n'));
        if (at_end_ || end_ < block_.size() || size <= static_cast<long>(end_))
            return lines + 1;
        // An eighth more, since the lines further on may be shorter; a table that needs more
        // still grows as it is read.
        double estimate = 1.125 * static_cast<double>(lines + 1) * static_cast<double>(size) /
                          static_cast<double>(end_);
        return static_cast<size_t>(std::min(estimate, static_cast<double>(MostLinesReserved)));
    }

    // The next line to parse, without its line end. The rest of an over-long line is not a
    // line of its own, and reads of one character or none are skipped.
    bool next(std::string_view& line) {
        for (;;) {
            if (end_ - at_ < MaxRead && !at_end_)
                refill();
            if (at_ == end_)
                return false;
            size_t limit = std::min(end_ - at_, MaxRead);
            const char* start = block_.data() + at_;
            const void* newline = std::memchr(start, '\n', limit);
            size_t length = newline
                                ? static_cast<size_t>(static_cast<const char*>(newline) - start) + 1
                                : limit;
            at_ += length;
            std::string_view read(start, length);
            if (const void* nul = std::memchr(start, '\0', length))
                read = read.substr(0, static_cast<size_t>(static_cast<const char*>(nul) - start));
            bool ends_line = read.ends_with('\n');
            bool tail = continuing_;
            continuing_ = !ends_line;
            size_t seen = read.size() - (read.ends_with("\r\n") ? 1 : 0);
            if (tail || seen <= 1)
                continue;
            if (ends_line) {
                read.remove_suffix(read.ends_with("\r\n") ? 2 : 1);
                if (read.ends_with('\r'))
                    read.remove_suffix(1);
            }
            line = read;
            return true;
        }
    }

  private:
    // Moves what is left of the block to its start and reads more behind it.
    void refill() {
        std::memmove(block_.data(), block_.data() + at_, end_ - at_);
        end_ -= at_;
        at_ = 0;
        size_t n = std::fread(block_.data() + end_, 1, block_.size() - end_, file_);
        end_ += n;
        at_end_ = n == 0;
    }

    static constexpr size_t MaxRead = 254;
    static constexpr size_t MostLinesReserved = 1 << 20;
    std::FILE* file_;
    std::string block_;
    size_t at_ = 0;           // the next unread character of the block
    size_t end_ = 0;          // the end of what the block holds
    bool at_end_ = false;     // the file has no more
    bool continuing_ = false; // inside a line longer than one read
};

} // namespace

void load_newsgroups(const std::string& file_name) {
    create_table();
    FilePtr f(std::fopen(file_name.c_str(), "r"));
    if (!f)
        return;
    log_message(11, "Loading newsgroups from %s", file_name.c_str());
    ListLines list(f.get());
    // Room for one entry per line, so that a long list does not move the table again and
    // again as it grows.
    std::vector<GroupEntry>& entries = Groups.Entries;
    size_t lines = list.estimate_lines();
    if (entries.size() + lines > entries.capacity())
        entries.reserve(entries.size() + lines);
    std::string_view line;
    while (list.next(line))
        parse_list_line(line);
}

void load_group_table() {
    create_table();
    if (Sys.NewsList) {
        // A name that is an absolute path (a news server's active file) is used as it is.
        for (const std::string& name : list_file_names(*Sys.NewsList))
            load_newsgroups(name[0] == '/' ? name : Sys.SystemDir + "/" + name);
    }
    NameIndex.build(sort_by_name(Groups.Entries));
    std::vector<GroupEntry>& entries = Groups.Entries;
    log_message(9, "Loaded %d groups into %p", static_cast<int>(entries.size()),
                static_cast<void*>(entries.data()));
    if (get_log_level() > 25)
        dump_group_table();
}

int find_group(const std::string& name) {
    log_message(11, "Searching for group \"%s\"", name.c_str());
    // Without the search traces in the log, a hit in the name index gives the same answer
    // as the search below, much faster. Misses always go through the search.
    if (get_log_level() < 14) {
        int indexed = NameIndex.find(name);
        if (indexed >= 0)
            return indexed;
    }
    return binary_search(name, true);
}

int group_is_moderated(const std::string& name) {
    if (!Groups.Loaded)
        load_group_table();
    int index = find_group(name);
    return index >= 0 ? Groups.Entries[index].Moderated : 0;
}

void dump_group_table() {
    const std::vector<GroupEntry>& entries = Groups.Entries;
    for (size_t i = 0; i < entries.size(); ++i) {
        const GroupEntry& e = entries[i];
        log_message(10, "%04d - %-40s   m=%d k=%6ld h=%6ld l=%6ld", static_cast<int>(i),
                    e.Name.c_str(), e.Moderated, static_cast<long>(e.Keep), e.High, e.Low);
    }
}
