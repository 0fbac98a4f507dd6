// The newsgroup table of a 100,000-line TRN list file with a look-up of every group, against
// reading the same file line by line and sorting the names.
#include "bench_util.h"

#include "common/control.h"
#include "news/groups.h"
#include "common/log.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int GroupCount = 100000;

// The name is the text before the first blank, tab or line end, so a line starting with one of
// these adds nothing. A file that cannot be opened gives an empty list, which the size check in
// main turns into exit code 3.
std::vector<std::string> plain_read_and_sort(const std::string& path) {
    std::vector<std::string> names;
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return names;
    char line[255];
    while (std::fgets(line, sizeof line, f)) {
        size_t n = std::strcspn(line, " \t\r\n");
        if (n > 0)
            names.emplace_back(line, n);
    }
    std::fclose(f);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

int main() {
    set_log_level(4);
    bench::ScratchDir scratch("vekbenchgroups");
    const std::string path = scratch.path() + "/active";

    // Names of varying depth and length in a shuffled order, with every 20th moderated.
    std::vector<std::string> names;
    names.reserve(GroupCount);
    const char* hierarchies[] = {"comp", "alt", "rec", "sci", "soc", "news", "misc", "talk"};
    for (int i = 0; i < GroupCount; ++i) {
        std::string name = hierarchies[i % 8];
        // The running number i keeps every name unique, which the exact size checks below rely on:
        // i = 978 gives rec.topic1.sub978.misc.
        name += ".topic" + std::to_string(i % 977) + ".sub" + std::to_string(i);
        if (i % 3 == 0)
            name += ".misc";
        names.push_back(name);
    }
    // A fixed seed repeats the same shuffle on every run with the same C library, so runs measure
    // the same file.
    std::srand(7);
    for (int i = GroupCount - 1; i > 0; --i)
        std::swap(names[i], names[std::rand() % (i + 1)]);
    {
        std::FILE* f = std::fopen(path.c_str(), "w");
        if (!f)
            return 2;
        for (int i = 0; i < GroupCount; ++i)
            std::fprintf(f, "%s %010d %010d %c\n", names[i].c_str(), 1000 + i, 1,
                         i % 20 == 0 ? 'm' : 'y');
        std::fclose(f);
    }
    // A second shuffle with another seed keeps the look-ups from simply following the order of the
    // lines in the file.
    std::vector<std::string> lookups = names;
    std::srand(9);
    for (int i = GroupCount - 1; i > 0; --i)
        std::swap(lookups[i], lookups[std::rand() % (i + 1)]);

    Sys.SystemDir = scratch.path();
    Sys.NewsList = "active";
    Sys.ListFormat = 1;

    plain_read_and_sort(path); // warm the page cache
    bench::Paired p = bench::paired_median(
        9,
        [&] {
            return bench::seconds_of([&] {
                if (plain_read_and_sort(path).size() != GroupCount)
                    std::exit(3);
            });
        },
        [&] {
            return bench::seconds_of([&] {
                // Each run starts from an empty table, so entries of the previous run cannot add
                // to the count checked below. The reset is part of the measured time.
                Groups = GroupTable{};
                load_group_table();
                if (Groups.Entries.size() != GroupCount)
                    std::exit(3);
                for (const std::string& name : lookups) {
                    // A negative result means the group was not found; one miss ends the benchmark
                    // without a figure.
                    if (find_group(name) < 0)
                        std::exit(3);
                }
            });
        });
    bench::report("group_table_100k", p, 1.5, "s");
    return 0;
}
