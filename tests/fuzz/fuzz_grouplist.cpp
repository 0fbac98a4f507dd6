// The newsgroup list: the table read from a list file holds what a plain reading of the file
// gives (lines read as the text files are, words split at blanks, tabs and line ends, the
// options of each format), sorted by name in byte order with equal names in the order read;
// every name is found again, and a name not in the list is not. The first byte of the input
// picks the list format.
#include "common/control.h"
#include "news/groups.h"
#include "common/strings.h"
#include "common/textfile.h"
#include "fuzz_support.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <vector>

namespace {

using Row = std::tuple<std::string, int, int, int, int, uint32_t, uint32_t>;

// Flattens an entry into a tuple so that one == compares the fields listed here. The name comes
// first because the sort in reference() reads element 0.
Row row(const GroupEntry& e) {
    return {e.Name, e.Keep, e.Moderated, e.ReadPriv, e.PostPriv, e.ReadKeys, e.PostKeys};
}

// The blank added to the line flushes the last word, and the empty check swallows runs of blanks:
// "a  b" gives "a" and "b", never an empty word.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> list;
    std::string word;
    for (char c : line + " ") {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (!word.empty())
                list.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return list;
}

bool starts_nocase(const std::string& word, const char* prefix) {
    return strncasecmp(word.c_str(), prefix, std::strlen(prefix)) == 0 &&
           word.size() >= std::strlen(prefix);
}

// Serves both the running defaults and a single group. The substr offsets are the prefix lengths,
// 6 for "/keep=" and 7 for the others; a word that matches no prefix changes nothing.
template <typename T> void option(const std::string& w, T& t) {
    if (starts_nocase(w, "/keep="))
        t.Keep = static_cast<int>(read_decimal(w.substr(6)));
    else if (starts_nocase(w, "/mod"))
        t.Moderated = 1;
    else if (starts_nocase(w, "/rkeys="))
        t.ReadKeys = parse_keys(w.substr(7).c_str());
    else if (starts_nocase(w, "/pkeys="))
        t.PostKeys = parse_keys(w.substr(7).c_str());
    else if (starts_nocase(w, "/rpriv="))
        t.ReadPriv = parse_privilege(w.substr(7).c_str());
    else if (starts_nocase(w, "/ppriv="))
        t.PostPriv = parse_privilege(w.substr(7).c_str());
}

std::vector<Row> reference(const std::string& path, int format) {
    GroupEntry defaults;
    defaults.Keep = format == 1 ? 999999 : 200;
    std::vector<Row> rows;
    FilePtr f = open_text_file(path, "r");
    std::string line;
    bool continuing = false;
    while (read_text_line(f.get(), line)) {
        bool ends = line.ends_with('\n');
        // A piece without '\n' means the next read continues the same line. The flag is updated
        // before the skip below, so a tail in several pieces is skipped up to its line end.
        bool tail = continuing;
        continuing = !ends;
        if (tail || line.size() <= 1)
            continue;
        if (ends) {
            line.pop_back();
            if (line.ends_with('\r'))
                line.pop_back();
        }
        std::vector<std::string> w = words(line);
        // Tested before the a to z check, which would drop the line for its capital D. Its options
        // hold only for groups further down, and a later DEFAULT line adds to them.
        if (line.starts_with("DEFAULT")) {
            for (size_t i = 1; i < w.size(); ++i)
                option(w[i], defaults);
            continue;
        }
        // A first character from a to z also guarantees that w[0] exists.
        if (line.empty() || line[0] < 'a' || line[0] > 'z')
            continue;
        GroupEntry e;
        e.Name = w[0];
        e.Keep = defaults.Keep;
        e.Moderated = defaults.Moderated;
        // Format 1 reads no options: "misc.test 9 1 m" has four words and the last starts with
        // 'm', so Moderated is 1. In the other formats, the group's own options override the
        // defaults copied above.
        if (format == 1) {
            e.Moderated = w.size() > 3 && w[3][0] == 'm' ? 1 : 0;
        } else {
            for (size_t i = 1; i < w.size(); ++i)
                option(w[i], e);
        }
        rows.push_back(row(e));
    }
    // Only names are compared; comparing whole tuples would reorder groups with equal names by
    // their Keep value.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return std::get<0>(a) < std::get<0>(b); });
    return rows;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setup_process();
    if (size == 0)
        return 0;
    const int format = data[0] % 3;
    const std::string path = fuzz::scratch() + "/newsgroups";
    fuzz::write_file(path, std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    Sys = SystemControl{};
    Sys.SystemDir = fuzz::scratch();
    Sys.NewsList = "newsgroups";
    Sys.ListFormat = format;
    Groups = GroupTable{};
    load_group_table();

    std::vector<Row> table;
    for (const GroupEntry& e : Groups.Entries)
        table.push_back(row(e));
    fuzz::check(table == reference(path, format), "the table holds what the list says");
    for (const GroupEntry& e : Groups.Entries) {
        // With duplicate names any of their indexes will do, so the name is checked and not the
        // position.
        int found = find_group(e.Name);
        fuzz::check(found >= 0 && Groups.Entries[static_cast<size_t>(found)].Name == e.Name,
                    "every group of the table is found");
        // Words split only at blanks and line ends, so the list may really hold the name with
        // "\x01" added; finding exactly that entry is accepted.
        fuzz::check(
            find_group(std::string(e.Name) + "\x01") < 0 ||
                Groups.Entries[static_cast<size_t>(find_group(std::string(e.Name) + "\x01"))]
                        .Name == std::string(e.Name) + "\x01",
            "a name is never found as another");
    }
    return 0;
}
