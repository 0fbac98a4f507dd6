// The newsgroup table: every group the system carries, read from the list files that NewsList
// names, sorted by name and searched by binary search.
#include "news/groups.h"

#include "common/control.h"
#include "news/groupindex.h"
#include "common/log.h"
#include "common/strings.h"
#include "common/textfile.h"
#include "posix/os.h"

#include <cerrno>
#include <cstring>
#include <string_view>

GroupTable Groups;

// A new name goes into the arena of the one table.
GroupName::GroupName(std::string_view text) : text_(Groups.Names.keep(text)), size_(text.size()) {}

namespace {

using group_index::next_word;

// A list file that cannot be opened is tried once more after this wait.
constexpr int ListRetryMilliseconds = 500;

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
    entry.Name = GroupName(next_word(line, at));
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

// The binary search over the sorted table, with its traces in the log when traced is true.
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
        int order = entries[mid].Name.compare(name);
        if (order == 0) {
            found = static_cast<int>(mid);
            break;
        }
        if (order > 0)
            high = mid - 1;
        else
            low = mid + 1;
    }
    if (traced && last >= 0)
        log_message(14, "Search ended at %s", entries[last].Name.c_str());
    return found;
}

} // namespace

bool load_newsgroups(const std::string& file_name) {
    create_table();
    FilePtr f(std::fopen(file_name.c_str(), "r"));
    if (!f) {
        log_message(0, "Unable to read newsgroup list %s: %s - trying again", file_name.c_str(),
                    os::error_text(errno).c_str());
        os::sleep_ms(ListRetryMilliseconds);
        f.reset(std::fopen(file_name.c_str(), "r"));
        if (!f) {
            log_message(0, "Unable to read newsgroup list %s: %s - going on without it",
                        file_name.c_str(), os::error_text(errno).c_str());
            return false;
        }
    }
    log_message(11, "Loading newsgroups from %s", file_name.c_str());
    group_index::ListLines list(f.get());
    // Room for one entry per line, so that a long list does not move the table again and
    // again as it grows.
    std::vector<GroupEntry>& entries = Groups.Entries;
    size_t lines = list.estimate_lines();
    if (entries.size() + lines > entries.capacity())
        entries.reserve(entries.size() + lines);
    std::string_view line;
    while (list.next(line))
        parse_list_line(line);
    return true;
}

bool load_group_table() {
    create_table();
    bool all_read = false;
    if (Sys.NewsList) {
        // A name that is an absolute path (a news server's active file) is used as it is.
        std::vector<std::string> names = list_file_names(*Sys.NewsList);
        all_read = !names.empty();
        for (const std::string& name : names)
            all_read =
                load_newsgroups(name[0] == '/' ? name : Sys.SystemDir + "/" + name) && all_read;
    }
    group_index::sort_and_index(Groups.Entries,
                                [](const std::string& name) { return binary_search(name, false); });
    std::vector<GroupEntry>& entries = Groups.Entries;
    log_message(9, "Loaded %d groups into %p", static_cast<int>(entries.size()),
                static_cast<void*>(entries.data()));
    if (get_log_level() > 25)
        dump_group_table();
    return all_read;
}

int find_group(const std::string& name) {
    log_message(11, "Searching for group \"%s\"", name.c_str());
    // The name index gives the entry that the binary search finds, at once; the search runs
    // for the names the index does not know.
    int found = group_index::find_indexed(Groups.Entries, name);
    if (found < 0)
        found = binary_search(name, false);
    // The steps of the search are written to the log when its level asks for them; the level
    // never changes the answer.
    if (get_log_level() >= 14)
        binary_search(name, true);
    return found;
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
