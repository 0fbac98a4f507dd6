// The newsgroup table: every group the system carries, read from the list files that NewsList
// names, sorted by name and searched by binary search.
#include "common/groups.h"

#include "common/control.h"
#include "common/log.h"
#include "common/strings.h"
#include "common/textfile.h"

#include <algorithm>
#include <cstring>
#include <functional>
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
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Splits the line into words at blanks, tabs, newlines and carriage returns.
void split_words(std::string_view line, std::vector<std::string_view>& words) {
    words.clear();
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_word_separator(line[i]))
            ++i;
        size_t start = i;
        while (i < line.size() && !is_word_separator(line[i]))
            ++i;
        if (i > start)
            words.push_back(line.substr(start, i - start));
    }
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

// The words of the line being read; kept between lines to save allocations.
std::vector<std::string_view> words;

void parse_list_line(std::string_view line) {
    if (line.substr(0, 7) == "DEFAULT") {
        split_words(line, words);
        for (size_t i = 1; i < words.size(); ++i)
            apply_option(words[i], GroupDefaults);
        return;
    }
    if (line.empty() || line[0] < 'a' || line[0] > 'z')
        return;

    split_words(line, words);
    GroupEntry& entry = Groups.Entries.emplace_back();
    entry.Name = std::string(words[0]);
    entry.Keep = GroupDefaults.Keep;
    entry.Moderated = GroupDefaults.Moderated;
    entry.High = -1;
    entry.Next = 0;
    if (Sys.ListFormat == 1) {
        // name, highest and lowest number, flag word: "m" marks a moderated group.
        entry.Low = 0;
        entry.Moderated = words.size() >= 4 && words[3][0] == 'm' ? 1 : 0;
        return;
    }
    entry.Low = -1;
    for (size_t i = 1; i < words.size(); ++i)
        apply_option(words[i], entry);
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

// Sort keys: a name, its entry, and eight bytes of the name from the depth being sorted,
// big-endian, zero-padded past the end. Names hold no zero bytes, so comparing these
// integers orders the names by those eight bytes, shorter names first.
struct SortKey {
    uint64_t chunk;
    std::string_view name;
    uint32_t index;
};

uint64_t name_chunk(std::string_view name, size_t depth) {
    uint64_t chunk = 0;
    for (size_t i = 0; i < 8; ++i) {
        unsigned char c = depth + i < name.size() ? static_cast<unsigned char>(name[depth + i]) : 0;
        chunk = (chunk << 8) | c;
    }
    return chunk;
}

// Whole-name order from the given depth on (the bytes before it are equal), then the order
// read.
bool key_before(const SortKey& a, const SortKey& b, size_t depth) {
    if (a.chunk != b.chunk)
        return a.chunk < b.chunk;
    if ((a.chunk & 0xFF) != 0) {
        int order = a.name.substr(depth).compare(b.name.substr(depth));
        if (order != 0)
            return order < 0;
    }
    return a.index < b.index;
}

// Multikey quicksort, eight bytes at a time: the keys are split into those below, equal to
// and above a pivot chunk, and the equal ones go on with the next eight bytes. Group names
// share long prefixes, which a plain comparison sort compares again and again.
void sort_keys(SortKey* keys, size_t n, size_t depth, int levels) {
    while (n > 1) {
        if (n <= 16 || levels == 0) {
            std::sort(keys, keys + n, [depth](const SortKey& a, const SortKey& b) {
                return key_before(a, b, depth);
            });
            return;
        }
        uint64_t x = keys[0].chunk, y = keys[n / 2].chunk, z = keys[n - 1].chunk;
        uint64_t pivot = std::max(std::min(x, y), std::min(std::max(x, y), z));
        size_t lt = 0, i = 0, gt = n;
        while (i < gt) {
            if (keys[i].chunk < pivot)
                std::swap(keys[lt++], keys[i++]);
            else if (keys[i].chunk > pivot)
                std::swap(keys[i], keys[--gt]);
            else
                ++i;
        }
        sort_keys(keys, lt, depth, levels - 1);
        sort_keys(keys + gt, n - gt, depth, levels - 1);
        keys += lt;
        n = gt - lt;
        if ((pivot & 0xFF) == 0) {
            // The names ended within these bytes: all equal, kept in the order read.
            std::sort(keys, keys + n,
                      [](const SortKey& a, const SortKey& b) { return a.index < b.index; });
            return;
        }
        depth += 8;
        for (size_t k = 0; k < n; ++k)
            keys[k].chunk = name_chunk(keys[k].name, depth);
    }
}

// Sorts the entries by name in byte order, equal names in the order read. The names are
// sorted as small keys and the entries moved once, which is much faster than sorting the
// entries themselves.
void sort_by_name(std::vector<GroupEntry>& entries) {
    std::vector<SortKey> keys;
    keys.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        keys.push_back(
            SortKey{name_chunk(entries[i].Name, 0), entries[i].Name, static_cast<uint32_t>(i)});
    // Past this many nested partitions (only with names built to defeat the pivot choice)
    // the rest is sorted by plain comparison.
    sort_keys(keys.data(), keys.size(), 0, 200);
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
// name occurs twice). A hit is checked against the table, so an index that no longer
// matches the table never gives a wrong answer.
class GroupNameIndex {
  public:
    void build() {
        const std::vector<GroupEntry>& entries = Groups.Entries;
        size_t capacity = 16;
        while (capacity < entries.size() * 2)
            capacity *= 2;
        slots_.assign(capacity, Slot{});
        mask_ = capacity - 1;
        for (size_t i = 0; i < entries.size(); ++i) {
            const std::string& name = entries[i].Name;
            bool repeated = (i > 0 && entries[i - 1].Name == name);
            if (repeated)
                continue; // the first of a run has taken the slot
            bool has_twin = i + 1 < entries.size() && entries[i + 1].Name == name;
            int index = has_twin ? binary_search(name, false) : static_cast<int>(i);
            size_t hash = std::hash<std::string_view>{}(name);
            size_t at = hash & mask_;
            while (slots_[at].index != 0)
                at = (at + 1) & mask_;
            slots_[at] = Slot{static_cast<uint32_t>(hash), static_cast<uint32_t>(index) + 1};
        }
    }

    int find(const std::string& name) const {
        if (slots_.empty())
            return -1;
        const std::vector<GroupEntry>& entries = Groups.Entries;
        size_t hash = std::hash<std::string_view>{}(name);
        for (size_t at = hash & mask_; slots_[at].index != 0; at = (at + 1) & mask_) {
            const Slot& slot = slots_[at];
            if (slot.hash != static_cast<uint32_t>(hash))
                continue;
            size_t index = slot.index - 1;
            if (index < entries.size() && entries[index].Name == name)
                return static_cast<int>(index);
        }
        return -1;
    }

  private:
    struct Slot {
        uint32_t hash = 0;
        uint32_t index = 0; // index + 1; 0 marks a free slot
    };
    std::vector<Slot> slots_;
    size_t mask_ = 0;
};

GroupNameIndex NameIndex;

// Makes room for one entry per line of the file before it is read, so that a long list
// does not move the table again and again as it grows. Leaves the file at its start.
void reserve_for_lines(std::FILE* f) {
    size_t lines = 0;
    char block[32768];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0)
        lines += static_cast<size_t>(std::count(block, block + n, '\n'));
    std::rewind(f);
    std::vector<GroupEntry>& entries = Groups.Entries;
    if (entries.size() + lines + 1 > entries.capacity())
        entries.reserve(entries.size() + lines + 1);
}

} // namespace

void load_newsgroups(const std::string& file_name) {
    create_table();
    FilePtr f = open_text_file(file_name, "r", 32768);
    if (!f)
        return;
    log_message(11, "Loading newsgroups from %s", file_name.c_str());
    reserve_for_lines(f.get());
    std::string line;
    bool continuing = false; // inside a line longer than one read
    while (read_text_line(f.get(), line)) {
        bool tail = continuing;
        continuing = line.empty() || line.back() != '\n';
        // The rest of an over-long line is not a line of its own.
        if (tail || line.size() <= 1)
            continue;
        chop_newline(line);
        parse_list_line(line);
    }
}

void load_group_table() {
    create_table();
    if (Sys.NewsList) {
        for (const std::string& name : list_file_names(*Sys.NewsList))
            load_newsgroups(Sys.SystemDir + "/" + name);
    }
    sort_by_name(Groups.Entries);
    NameIndex.build();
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
