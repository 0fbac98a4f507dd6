// Posting one article into a group of 100,000 and of 1,000,000 articles with the real
// vekpost, against listing that group's directory with ls. vekpost runs on the local console with
// its keys on standard input (a subject, then "s" to save) and an editor that changes nothing; it
// loads its files, scans the directory for the highest number, writes the article and queues it.
// The figure is the CPU time (user and system) of each child process. A further figure
// compares vekpost's largest resident size in the two groups: the scan keeps only the
// lowest and highest number, so the size of the group must not show.
#include "bench_util.h"

#include <algorithm>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Articles = 100000;
constexpr int ManyArticles = 1000000;

size_t count_files(const std::string& dir) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir))
        ++n;
    return n;
}

} // namespace

int main() {
    const std::string vekpost = bench::program("vekpost");
    bench::ScratchDir scratch("vekbenchpost");
    const std::string root = scratch.path();
    // Keep every article: expiry is not part of this figure.
    bench::Installation site(root, "SpoolDir: " + root + "/spool\nEditor: true\n",
                             "bench.group /keep=100000000\njunk\n");
    const std::string& group_dir = site.group_dir;
    std::filesystem::create_directories(root + "/news/junk");
    bench::write_text(root + "/Feeds", "uplink bench.*\n");
    bench::write_text(site.user_dir + "/User.Vek",
                      "ShortName: bench\nFullName: Bench Mark\nNewsGroup: bench.group\n");
    // The caller's keys: a subject and Enter, then "s" at the Abort/Edit/Save question.
    bench::write_text(root + "/keys", "A posting benchmark\rs");

    // Article files created in a shuffled order, as a spool fills over time.
    std::vector<int> order(Articles);
    for (int i = 0; i < Articles; ++i)
        order[i] = i + 1;
    std::srand(7);
    for (int i = Articles - 1; i > 0; --i)
        std::swap(order[i], order[std::rand() % (i + 1)]);
    const std::string article = "Path: bench\nNewsgroups: bench.group\nSubject: old\n\nbody\n";
    for (int n : order) {
        int fd =
            open((group_dir + "/" + std::to_string(n)).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0 || write(fd, article.data(), article.size()) < 0) {
            std::perror("article");
            return 2;
        }
        close(fd);
    }

    const std::string devnull = "/dev/null";
    int stored = 0;
    // Runs ls and vekpost in pairs on the group as it is; returns vekpost's median resident
    // size in KiB.
    auto measure = [&](const char* figure) {
        bench::child_seconds({"ls", "-f", group_dir}, devnull, site.env.data()); // warm the cache
        std::vector<double> sizes;
        bench::Paired p = bench::paired_median(
            7,
            [&] {
                return bench::child_seconds({"ls", "-f", group_dir}, devnull, site.env.data());
            },
            [&] {
                long rss = 0;
                double took = bench::child_seconds({vekpost, "-ubench", "-p0"}, root + "/keys",
                                                   site.env.data(), {}, &rss);
                sizes.push_back(static_cast<double>(rss));
                ++stored;
                return took;
            });
        bench::report(figure, p, 1.5, "s;baseline=ls_-f");
        return bench::median(sizes);
    };
    double small_rss = measure("post_into_100k_group");

    // The same group grown to a million articles. The new files are empty: only their names
    // matter to the scan.
    for (int n = Articles + stored + 1; n <= ManyArticles; ++n) {
        int fd =
            open((group_dir + "/" + std::to_string(n)).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) {
            std::perror("article");
            return 2;
        }
        close(fd);
    }
    int before = stored;
    double large_rss = measure("post_into_1M_group");
    // Every run stored one article, numbered after the highest one.
    if (count_files(group_dir) != static_cast<size_t>(ManyArticles + stored - before) ||
        access((group_dir + "/" + std::to_string(ManyArticles + stored - before)).c_str(), F_OK) !=
            0) {
        std::fprintf(stderr, "vekpost did not store the articles\n");
        return 3;
    }
    bench::report("post_memory_1M_vs_100k", large_rss, small_rss, 1.1,
                  "KiB;baseline=max_RSS_in_100k_group");
    return 0;
}
