// The Subject listing and a Subject pattern search over a group of 10,000 articles whose
// subjects are not cached yet, against a plain loop that opens each article and reads its
// header up to the Subject line; and the memory that the subjects cached by a full listing
// of a group of 100,000 articles keep.
#include "bench_articles.h"
#include "bench_util.h"

#include "common/log.h"
#include "common/user.h"
#include "reader/msglist.h"
#include "reader/screen.h"
#include "reader/search.h"

#include <malloc.h>

namespace {

constexpr int Articles = 10000;
constexpr int ManyArticles = 100000;

// Subjects as a group's threads have them: 5 to 29 characters, 22 on average, most of them
// answers.
std::string thread_subject(int n) {
    static const char* const topics[] = {
        "Help!",
        "Modem setup",
        "Serial driver problems",
        "Which compiler for OS/2?",
        "FAQ: reading news offline",
        "Wanted: old BBS software",
        "Long file names on FAT",
        "Announcing version 2.1",
    };
    return std::string(n % 3 ? "Re: " : "") + topics[n % 8];
}

size_t heap_in_use() {
    return mallinfo2().uordblks;
}

} // namespace

int main() {
    set_log_level(4);
    bench::ScratchDir scratch("vekbenchlist");
    const std::string dir = scratch.path() + "/small";
    std::filesystem::create_directories(dir);
    bench::write_articles(dir, Articles);
    User.NewsGroup = "comp.bench";
    User.CurrentDir = dir;
    User.Rows = 24;
    ContinuousMode = 1; // no page pauses: every prompt answers with a space at once

    auto baseline = [&] {
        return bench::seconds_of([&] {
            if (bench::plain_subjects(dir, Articles) != Articles)
                std::exit(3);
        });
    };
    baseline(); // warm the page cache
    bench::Paired listing, search;
    bench::without_screen([&] {
        listing = bench::paired_median(7, baseline, [&] {
            MessageList* list = create_message_list();
            User.SearchPattern.reset();
            double took = bench::seconds_of([&] { list_messages(list, 0, "Subject: *"); });
            if (!list->subject[Articles - 1].has_value())
                std::exit(3);
            free_message_list(list);
            return took;
        });
        search = bench::paired_median(7, baseline, [&] {
            MessageList* list = create_message_list();
            User.SearchPattern = "Subject: *no such subject*";
            double took = bench::seconds_of([&] {
                if (search_forward(list, -1) != -1)
                    std::exit(3);
            });
            free_message_list(list);
            ContinuousMode = 1; // the search that found nothing ended it
            return took;
        });
    });
    bench::report("subject_listing_10k", listing, 1.3, "s");
    bench::report("subject_search_10k", search, 1.3, "s");

    // The subjects a full listing of 100,000 articles leaves cached.
    const std::string many = scratch.path() + "/many";
    std::filesystem::create_directories(many);
    bench::write_articles(many, ManyArticles, thread_subject, 1);
    User.CurrentDir = many;
    User.SearchPattern.reset();
    MessageList* list = create_message_list();
    malloc_trim(0);
    size_t before = heap_in_use();
    bench::without_screen([&] { list_messages(list, 0, "Subject: *"); });
    size_t kept = heap_in_use() - before;
    for (int p = 0; p < ManyArticles; ++p) {
        if (list->subject[p].value_or("") != "Subject: " + thread_subject(p + 1) + "\n")
            std::exit(3);
    }
    free_message_list(list);
    bench::report("subject_cache_memory_100k", static_cast<double>(kept), 3.0 * 1024 * 1024, 1.0,
                  "bytes;baseline=3MB_budget");
    return 0;
}
