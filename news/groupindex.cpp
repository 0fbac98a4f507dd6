// The fast machinery of the newsgroup table. Group lists of 100,000 lines and more are read,
// sorted and searched here at about the cost of reading the file and sorting its names.
#include "news/groupindex.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

// The names of the table, one after the other in the blocks of its arena.
const char* NameArena::keep(std::string_view text) {
    const size_t need = text.size() + 1;
    if (need > free_bytes_) {
        // A name larger than a block gets a block of its own; the rest of the last block
        // stays for the names after it.
        const size_t bytes = std::max(need, BlockBytes);
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(bytes));
        if (bytes > BlockBytes) {
            char* own = blocks_.back().get();
            std::memcpy(own, text.data(), text.size());
            own[text.size()] = '\0';
            return own;
        }
        free_ = blocks_.back().get();
        free_bytes_ = bytes;
    }
    char* kept = free_;
    std::memcpy(kept, text.data(), text.size());
    kept[text.size()] = '\0';
    free_ += need;
    free_bytes_ -= need;
    return kept;
}

namespace group_index {

namespace {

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

} // namespace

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

namespace {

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

SortKey make_key(std::string_view name, uint32_t index) {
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

// The entries being sorted.
const std::vector<GroupEntry>* Sorting = nullptr;

// Whole names, then the order read: for keys whose first 24 bytes are alike.
bool names_before(const SortKey& a, const SortKey& b) {
    const std::vector<GroupEntry>& entries = *Sorting;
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
    Sorting = &entries;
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

// A hash index over the names of the sorted table, built once the table is loaded. For
// each name it holds the index that the binary search finds (which matters only when a
// name occurs twice) and where the entry kept the name's characters. A hit counts only when
// that entry still holds exactly the name looked up, so an index that no longer matches the
// table never gives a wrong answer.
class GroupNameIndex {
  public:
    // keys: the sort keys of the table, in table order.
    void build(const std::vector<GroupEntry>& entries, const std::vector<SortKey>& keys,
               const std::function<int(const std::string&)>& search) {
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
            size_t index = has_twin ? static_cast<size_t>(search(entries[i].Name)) : i;
            uint32_t hash = keys[i].hash;
            size_t at = hash & mask_;
            while (slots_[at].name)
                at = (at + 1) & mask_;
            slots_[at] = Slot{entries[index].Name.data(), hash, static_cast<uint32_t>(index)};
        }
    }

    int find(const std::vector<GroupEntry>& entries, const std::string& name) const {
        if (slots_.empty())
            return -1;
        uint32_t hash = hash_name(name);
        for (size_t at = hash & mask_; slots_[at].name; at = (at + 1) & mask_) {
            const Slot& slot = slots_[at];
            if (slot.hash != hash || slot.index >= entries.size())
                continue;
            // The characters are compared where the slot says they are, so that they can be
            // fetched while the entry is checked.
            const GroupName& held = entries[slot.index].Name;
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

} // namespace

void sort_and_index(std::vector<GroupEntry>& entries,
                    const std::function<int(const std::string&)>& search) {
    std::vector<SortKey> keys = sort_by_name(entries);
    NameIndex.build(entries, keys, search);
}

int find_indexed(const std::vector<GroupEntry>& entries, const std::string& name) {
    return NameIndex.find(entries, name);
}

ListLines::ListLines(std::FILE* f) : file_(f), block_(65536, '\0') {}

size_t ListLines::estimate_lines() {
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

bool ListLines::next(std::string_view& line) {
    for (;;) {
        if (end_ - at_ < MaxRead && !at_end_)
            refill();
        if (at_ == end_)
            return false;
        size_t limit = std::min(end_ - at_, MaxRead);
        const char* start = block_.data() + at_;
        const void* newline = std::memchr(start, '\n', limit);
        size_t length =
            newline ? static_cast<size_t>(static_cast<const char*>(newline) - start) + 1 : limit;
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

// Moves what is left of the block to its start and reads more behind it.
void ListLines::refill() {
    std::memmove(block_.data(), block_.data() + at_, end_ - at_);
    end_ -= at_;
    at_ = 0;
    size_t n = std::fread(block_.data() + end_, 1, block_.size() - end_, file_);
    end_ += n;
    at_end_ = n == 0;
}

} // namespace group_index
