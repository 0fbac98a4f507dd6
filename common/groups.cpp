// The newsgroup table: every group the system carries, read from the list files that NewsList
// names, sorted by name and searched by binary search.
#include "common/groups.h"

#include "common/control.h"
#include "common/log.h"
#include "common/strings.h"
#include "common/textfile.h"

#include <algorithm>
#include <cstring>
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
std::vector<std::string_view> split_words(std::string_view line) {
    std::vector<std::string_view> words;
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
    return words;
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
    if (line.substr(0, 7) == "DEFAULT") {
        auto words = split_words(line);
        for (size_t i = 1; i < words.size(); ++i)
            apply_option(words[i], GroupDefaults);
        return;
    }
    if (line.empty() || line[0] < 'a' || line[0] > 'z')
        return;

    auto words = split_words(line);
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

} // namespace

void load_newsgroups(const std::string& file_name) {
    create_table();
    FilePtr f = open_text_file(file_name, "r", 32768);
    if (!f)
        return;
    log_message(11, "Loading newsgroups from %s", file_name.c_str());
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
    std::vector<GroupEntry>& entries = Groups.Entries;
    entries.shrink_to_fit();
    std::stable_sort(entries.begin(), entries.end(),
                     [](const GroupEntry& a, const GroupEntry& b) { return a.Name < b.Name; });
    log_message(9, "Loaded %d groups into %p", static_cast<int>(entries.size()),
                static_cast<void*>(entries.data()));
    if (get_log_level() > 25)
        dump_group_table();
}

int find_group(const std::string& name) {
    log_message(11, "Searching for group \"%s\"", name.c_str());
    const std::vector<GroupEntry>& entries = Groups.Entries;
    long low = 0;
    long high = static_cast<long>(entries.size()) - 1;
    long last = -1;
    int found = -1;
    while (low <= high) {
        long mid = low + (high - low) / 2;
        log_message(121, "low %ld, mid %ld, high %ld", low, mid, high);
        log_message(124, "low %s, mid %s, high %s", entries[low].Name.c_str(),
                    entries[mid].Name.c_str(), entries[high].Name.c_str());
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
    if (last >= 0)
        log_message(14, "Search ended at %s", entries[last].Name.c_str());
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
