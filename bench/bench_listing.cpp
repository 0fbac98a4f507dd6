// The Subject listing and a Subject pattern search over a group of 10,000 articles whose
// subjects are not cached yet, against a plain loop that opens each article and reads its
// header up to the Subject line.
#include "bench_util.h"

#include "common/log.h"
#include "common/user.h"
#include "reader/loop.h"
#include "reader/msglist.h"
#include "reader/search.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

constexpr int Articles = 10000;

void write_articles(const std::string& dir) {
    std::string body;
    for (int i = 0; i < 25; ++i)
        body += "A line of body text, as long as the lines of most articles are.\n";
    for (int n = 1; n <= Articles; ++n) {
        std::string text = "Path: news.example.net!feeder!not-for-mail\n"
                           "From: Some Body <some.body@example.org>\n"
                           "Newsgroups: comp.bench\n"
                           "Subject: Article number " +
                           std::to_string(n) +
                           " about benchmarks\n"
                           "Message-ID: <" +
                           std::to_string(n) +
                           "@example.org>\n"
                           "Date: Wed, 16 Dec 2026 08:00:00 GMT\n"
                           "References: <1@example.org> <2@example.org>\n"
                           "Organization: Benchmarks Inc.\n"
                           "Lines: 25\n"
                           "\n" +
                           body;
        std::FILE* f = std::fopen((dir + "/" + std::to_string(n)).c_str(), "wb");
        if (!f) {
            std::perror("fopen");
            std::exit(2);
        }
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

// What any listing has to do: open each article and read its header up to the Subject line.
size_t plain_subjects(const std::string& dir) {
    size_t found = 0;
    char line[256];
    std::string subject;
    for (int n = 1; n <= Articles; ++n) {
        std::FILE* f = std::fopen((dir + "/" + std::to_string(n)).c_str(), "r");
        if (!f)
            continue;
        while (std::fgets(line, sizeof line, f) && line[0] != '\n') {
            if (std::strncmp(line, "Subject: ", 9) == 0) {
                subject = line;
                ++found;
                break;
            }
        }
        std::fclose(f);
    }
    return found;
}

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

} // namespace

int main() {
    set_log_level(4);
    bench::ScratchDir scratch("vekbenchlist");
    const std::string dir = scratch.path();
    write_articles(dir);
    User.NewsGroup = "comp.bench";
    User.CurrentDir = dir;
    User.Rows = 24;
    ContinuousMode = 1; // no page pauses: every prompt answers with a space at once

    if (plain_subjects(dir) != Articles)
        return 3;
    double baseline = 1e30, listing = 1e30, search = 1e30;
    without_screen([&] {
        for (int round = 0; round < 5; ++round) {
            baseline = std::min(baseline, bench::best_seconds(1, [&] { plain_subjects(dir); }));

            MessageList* list = create_message_list();
            User.SearchPattern.reset();
            listing = std::min(
                listing, bench::best_seconds(1, [&] { list_messages(list, 0, "Subject: *"); }));
            if (!list->subject[Articles - 1].has_value())
                std::exit(3);
            free_message_list(list);

            list = create_message_list();
            User.SearchPattern = "Subject: *no such subject*";
            search = std::min(search, bench::best_seconds(1, [&] {
                                  if (search_forward(list, -1) != -1)
                                      std::exit(3);
                              }));
            free_message_list(list);
            ContinuousMode = 1; // the search that found nothing ended it
        }
    });
    bench::report("subject_listing_10k", listing, baseline, 1.3, "s");
    bench::report("subject_search_10k", search, baseline, 1.3, "s");
    return 0;
}
