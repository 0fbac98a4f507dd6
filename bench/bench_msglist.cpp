// The message list of a group of 100,000 articles: building it against a plain directory
// read and sort, the memory it keeps, and a seek to its end.
#include "bench_util.h"

#include "common/log.h"
#include "common/user.h"
#include "reader/msglist.h"

#include <algorithm>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Articles = 100000;

// What any directory scan for article numbers has to do: read the names, keep the regular
// files, read their numbers and sort them.
std::vector<uint32_t> plain_scan(const std::string& dir) {
    std::vector<uint32_t> numbers;
    DIR* d = opendir(dir.c_str());
    if (!d)
        return numbers;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        bool regular = e->d_type == DT_REG;
        if (e->d_type == DT_UNKNOWN) {
            struct stat st;
            regular = stat((dir + "/" + e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
        }
        if (!regular)
            continue;
        long n = std::strtol(e->d_name, nullptr, 10);
        if (n != 0)
            numbers.push_back(static_cast<uint32_t>(n));
    }
    closedir(d);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

size_t heap_in_use() {
    return mallinfo2().uordblks;
}

} // namespace

int main() {
    set_log_level(4);
    bench::ScratchDir scratch("vekbenchmsg");
    const std::string dir = scratch.path();
    // Create the files in a shuffled order, as a news spool fills over time with expiry.
    std::vector<int> order(Articles);
    for (int i = 0; i < Articles; ++i)
        order[i] = i + 1;
    std::srand(4);
    for (int i = Articles - 1; i > 0; --i)
        std::swap(order[i], order[std::rand() % (i + 1)]);
    for (int n : order) {
        int fd = open((dir + "/" + std::to_string(n)).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) {
            std::perror("open");
            return 2;
        }
        close(fd);
    }
    User.NewsGroup = "bench.group";
    User.CurrentDir = dir;

    // Warm the directory cache once, then measure in pairs.
    plain_scan(dir);
    size_t expected = plain_scan(dir).size();
    bench::Paired p = bench::paired_median(
        9,
        [&] {
            return bench::seconds_of([&] {
                if (plain_scan(dir).size() != expected)
                    std::exit(3);
            });
        },
        [&] {
            return bench::seconds_of([&] {
                MessageList* list = create_message_list();
                if (!list || static_cast<size_t>(list->count) != expected)
                    std::exit(3);
                free_message_list(list);
            });
        });
    bench::report("msglist_create_100k", p, 1.2, "s");

    // The memory the finished list keeps.
    malloc_trim(0);
    size_t before = heap_in_use();
    MessageList* list = create_message_list();
    size_t kept = heap_in_use() - before;
    bench::report("msglist_memory_100k", static_cast<double>(kept), 3.0 * 1024 * 1024, 1.0,
                  "bytes;baseline=3MB_budget");

    // A seek past the last article walks the whole list.
    const int seeks = 1000;
    long past_end = static_cast<long>(list->number[list->count - 1]) + 1;
    int position = 0;
    std::vector<double> totals;
    for (int round = 0; round < 3; ++round) {
        totals.push_back(bench::seconds_of([&] {
            for (int i = 0; i < seeks; ++i)
                position += seek_message(list, past_end);
        }));
    }
    double total = bench::median(totals);
    if (position % list->count != 0)
        return 3;
    bench::report("msglist_seek_end_100k", total / seeks, 0.001, 0.1, "s;baseline=1ms_budget");
    free_message_list(list);
    return 0;
}
