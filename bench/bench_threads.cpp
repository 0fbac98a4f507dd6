// Threads: the first thread listing of a group of 10,000 articles (threads of 1 to 200
// articles, the thread data read on the way) against a plain loop that opens each article and
// reads its header to the References line; the memory that the thread data of a group of
// 100,000 articles keeps beside the subject cache; and the time of > in that group once its
// thread data is read.
#include "bench_util.h"

#include "common/log.h"
#include "common/user.h"
#include "reader/loop.h"
#include "reader/msglist.h"
#include "reader/screen.h"
#include "reader/search.h"
#include "reader/threads.h"

#include <cstring>
#include <malloc.h>
#include <random>

namespace {

constexpr int Articles = 10000;
constexpr int ManyArticles = 100000;

// Sends the screen to /dev/null while f runs.
template <typename F> void without_screen(F&& f) {
    std::fflush(stdout);
    int saved = dup(1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
    f();
    dup2(saved, 1);
    close(saved);
}

void fail(const char* what) {
    std::fprintf(stderr, "bench_threads: %s\n", what);
    std::exit(3);
}

// A group as threads fill it: threads of 1 to 200 articles whose articles arrive mixed with
// the other threads' ones, each answer to an earlier article of its thread. Extra shapes: one
// chain 1,000 deep and one article with 5,000 direct answers. Returns the position of each
// thread's last article.
struct Group {
    std::vector<int> last_of_thread;
    int deep_end = -1, flat_root = -1, flat_last = -1;
};

Group write_group(const std::string& dir, int count, bool extra_shapes, unsigned seed) {
    std::mt19937 random(seed);
    struct Thread {
        int size, emitted = 0, shape = 0; // shape 0 mixed, 1 chain, 2 flat
        std::vector<int> numbers;         // of its articles so far
        std::vector<int> parent_index;    // for each article, the index of its parent or -1
        std::string subject;
    };
    std::vector<Thread> threads;
    int planned = 0;
    if (extra_shapes) {
        threads.push_back({1000, 0, 1, {}, {}, "A very deep chain"});
        threads.push_back({5000, 0, 2, {}, {}, "Everyone answers this"});
        planned = 6000;
    }
    static const char* const topics[] = {
        "Serial driver problems",    "Which compiler for OS/2?",
        "FAQ: reading news offline", "Modem setup",
        "Long file names on FAT",    "Announcing version 2.1",
    };
    while (planned < count) {
        int size = std::min(1 + static_cast<int>(random() % 200), count - planned);
        threads.push_back(
            {size,
             0,
             0,
             {},
             {},
             topics[threads.size() % 6] + std::string(" #") + std::to_string(threads.size())});
        planned += size;
    }
    std::vector<int> active(threads.size());
    for (size_t i = 0; i < active.size(); ++i)
        active[i] = static_cast<int>(i);

    std::string body = "A line of body text, as long as the lines of most articles are.\n";
    Group group;
    group.last_of_thread.resize(threads.size());
    for (int number = 1; number <= count; ++number) {
        // Threads that started earlier are busier, as new ones wait for answers.
        size_t pick = random() % std::min<size_t>(active.size(), 40);
        Thread& t = threads[active[pick]];
        const int k = t.emitted++;
        int parent = -1;
        if (k > 0)
            parent = t.shape == 1 ? k - 1 : t.shape == 2 ? 0 : static_cast<int>(random() % k);
        t.numbers.push_back(number);
        t.parent_index.push_back(parent);
        std::vector<int> chain;
        for (int a = parent; a >= 0; a = t.parent_index[a])
            chain.insert(chain.begin(), t.numbers[a]);
        // Newsreaders keep the first and the last IDs of a long References line.
        if (chain.size() > 20)
            chain.erase(chain.begin() + 1, chain.end() - 19);
        std::string refs;
        for (int n : chain)
            refs += (refs.empty() ? "" : " ") + ("<" + std::to_string(n) + "@bench.example.org>");
        const int author = static_cast<int>(random() % 500);
        std::string text = "Path: news.example.net!feeder!not-for-mail\n"
                           "From: Author " +
                           std::to_string(author) + " <author" + std::to_string(author) +
                           "@example.org>\n"
                           "Newsgroups: comp.bench\n"
                           "Subject: " +
                           (k > 0 ? "Re: " : "") + t.subject + "\nMessage-ID: <" +
                           std::to_string(number) +
                           "@bench.example.org>\n"
                           "Date: Wed, 16 Dec 2026 08:00:00 GMT\n" +
                           (refs.empty() ? "" : "References: " + refs + "\n") +
                           "Organization: Benchmarks Inc.\n"
                           "Lines: 1\n"
                           "\n" +
                           body;
        std::FILE* f = std::fopen((dir + "/" + std::to_string(number)).c_str(), "wb");
        if (!f)
            fail("cannot write an article");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);

        const int thread_index = active[pick];
        group.last_of_thread[thread_index] = number - 1;
        if (t.shape == 1)
            group.deep_end = number - 1;
        if (t.shape == 2) {
            if (k == 0)
                group.flat_root = number - 1;
            group.flat_last = number - 1;
        }
        if (t.emitted == t.size)
            active.erase(active.begin() + static_cast<long>(pick));
    }
    return group;
}

// What any thread listing has to do: open each article and read its header to the
// References line (the whole header when it has none).
size_t plain_references(const std::string& dir, int count) {
    size_t found = 0;
    char line[256];
    for (int n = 1; n <= count; ++n) {
        std::FILE* f = std::fopen((dir + "/" + std::to_string(n)).c_str(), "r");
        if (!f)
            continue;
        while (std::fgets(line, sizeof line, f) && line[0] != '\n') {
            if (std::strncmp(line, "References: ", 12) == 0) {
                ++found;
                break;
            }
        }
        std::fclose(f);
    }
    return found;
}

size_t heap_in_use() {
    return mallinfo2().uordblks;
}

} // namespace

int main() {
    set_log_level(4);
    bench::ScratchDir scratch("vekbenchthreads");
    const std::string dir = scratch.path() + "/small";
    std::filesystem::create_directories(dir);
    const Group small = write_group(dir, Articles, false, 26);
    User.NewsGroup = "comp.bench";
    User.CurrentDir = dir;
    User.Rows = 24;
    ContinuousMode = 1; // no page pauses: every prompt answers with a space at once

    // The last article of the largest thread.
    int largest = 0;
    {
        MessageList* list = create_message_list();
        read_thread_data(list);
        size_t most = 0;
        for (int last : small.last_of_thread) {
            size_t size = thread_order(list->threads, last).size();
            if (size > most) {
                most = size;
                largest = last;
            }
        }
        free_message_list(list);
    }

    auto baseline = [&] {
        return bench::seconds_of([&] {
            if (plain_references(dir, Articles) == 0)
                fail("the plain loop found no References");
        });
    };
    baseline(); // warm the page cache
    bench::Paired listing;
    without_screen([&] {
        listing = bench::paired_median(7, baseline, [&] {
            MessageList* list = create_message_list();
            double took = bench::seconds_of([&] { list_thread(list, largest); });
            if (!list->threads.Read || !list->subject[Articles - 1].has_value())
                fail("the thread listing read no thread data");
            free_message_list(list);
            return took;
        });
    });
    bench::report("thread_listing_10k", listing, 1.3, "s;baseline=open_and_read_to_References");

    // A group of 100,000 articles: the thread data kept beside a full subject cache.
    const std::string many = scratch.path() + "/many";
    std::filesystem::create_directories(many);
    const Group big = write_group(many, ManyArticles, true, 100);
    User.CurrentDir = many;
    User.SearchPattern.reset();
    MessageList* list = create_message_list();
    without_screen([&] { list_messages(list, 0, "Subject: *"); });
    malloc_trim(0);
    size_t before = heap_in_use();
    read_thread_data(list);
    size_t kept = heap_in_use() - before;
    if (!list->threads.Read || thread_order(list->threads, big.deep_end).size() != 1000 ||
        thread_order(list->threads, big.flat_last).size() != 5000)
        fail("the threads of the large group are wrong");
    bench::report("thread_data_memory_100k", static_cast<double>(kept), 4.0 * 1024 * 1024, 1.0,
                  "bytes;baseline=4MB_budget");

    // > from articles all over the group and from the slowest places: the end of the deep
    // chain (1,000 levels to climb) and the answers of the flat thread. Each figure is the
    // median of repeated runs from that article; the worst article is reported.
    std::vector<int> from = {big.deep_end, big.flat_root, big.flat_last, big.flat_last - 1};
    for (int p = 0; p < ManyArticles; p += 997)
        from.push_back(p);
    double worst = 0;
    without_screen([&] {
        for (int start : from) {
            std::vector<double> runs;
            for (int run = 0; run < 51; ++run) {
                int position = start;
                runs.push_back(bench::seconds_of([&] { do_command('>', list, position); }));
            }
            worst = std::max(worst, bench::median(runs));
        }
    });
    free_message_list(list);
    bench::report("thread_next_100k", worst, 1e-3, 1.0, "s;baseline=1ms_budget");
    return 0;
}
