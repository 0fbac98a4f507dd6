// The Subject listing and a Subject search over a group of 10,000 articles as a remote
// caller gets them: the real vek on a socket pair handed down as its line, every page prompt
// of the listing answered with a space, against the plain loop that opens each article and
// reads its header to the Subject line. The figure is the CPU time (user and system) of the
// vek process, start-up and end included, and the median of paired runs.
//
// A further figure proves that a second listing in the same run opens no article file: the
// opens of the group's files are counted with inotify.
#include "bench_articles.h"
#include "bench_util.h"

#include <cerrno>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>

namespace {

constexpr int Articles = 10000;
constexpr int Rows = 24;
// The listing pauses after every Rows - 1 lines and prompts once more at its end.
constexpr int ListingPrompts = Articles / (Rows - 1) + 1;

void fail(const char* what) {
    std::fprintf(stderr, "bench_caller: %s\n", what);
    std::exit(3);
}

// One run of vek for a caller on a socket pair.
class Caller {
  public:
    Caller(const std::string& vek, char** env) {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            fail("socketpair");
        fd_ = pair[0];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pair[1], 7);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> argv_text = {vek, "-ubench", "-p7"};
        std::vector<char*> argv;
        for (std::string& a : argv_text)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, vek.c_str(), &actions, nullptr, argv.data(), env) != 0)
            fail("cannot start vek");
        posix_spawn_file_actions_destroy(&actions);
        close(pair[1]);
    }

    void send(const std::string& keys) {
        if (write(fd_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
            fail("cannot send keys");
    }

    // Reads until text arrives after what was seen so far.
    void wait_for(const std::string& text) {
        for (;;) {
            size_t at = received_.find(text, seen_);
            if (at != std::string::npos) {
                seen_ = at + text.size();
                return;
            }
            pollfd p = {fd_, POLLIN, 0};
            if (poll(&p, 1, 30000) <= 0)
                fail(("no answer waiting for " + text).c_str());
            char block[65536];
            ssize_t n = read(fd_, block, sizeof block);
            if (n <= 0)
                fail(("the line closed waiting for " + text).c_str());
            received_.append(block, static_cast<size_t>(n));
        }
    }
    void wait_for_prompt() { wait_for("%>"); }
    bool saw(const std::string& text) const { return received_.find(text) != std::string::npos; }

    // Quits and returns the CPU seconds of the run.
    double quit() {
        send("q");
        char block[4096];
        while (read(fd_, block, sizeof block) > 0) {
        }
        close(fd_);
        int status = 0;
        rusage usage{};
        if (wait4(pid_, &status, 0, &usage) != pid_ || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0)
            fail("vek did not end normally");
        auto seconds = [](const timeval& t) {
            return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
        };
        return seconds(usage.ru_utime) + seconds(usage.ru_stime);
    }

  private:
    int fd_ = -1;
    pid_t pid_ = -1;
    std::string received_;
    size_t seen_ = 0;
};

// l, then a space at every page prompt to the end of the listing.
void list_all(Caller& caller) {
    caller.send("l");
    for (int prompt = 1; prompt <= ListingPrompts; ++prompt) {
        caller.wait_for_prompt();
        if (prompt < ListingPrompts)
            caller.send(" ");
    }
}

// Opens of the files of a directory, counted while f runs.
class OpenCounter {
  public:
    explicit OpenCounter(const std::string& dir) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0 || inotify_add_watch(fd_, dir.c_str(), IN_OPEN) < 0)
            fail("inotify");
    }
    ~OpenCounter() { close(fd_); }
    // Opens of files in the directory (not of the directory itself) since the last call.
    long take() {
        long files = 0;
        alignas(inotify_event) char block[65536];
        for (;;) {
            ssize_t n = read(fd_, block, sizeof block);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(block + at);
                if (event->mask & IN_Q_OVERFLOW)
                    fail("inotify queue overflow");
                if (event->len > 0)
                    ++files;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return files;
    }

  private:
    int fd_ = -1;
};

} // namespace

int main() {
    const std::string vek = bench::program("vek");
    bench::ScratchDir scratch("vekbenchcaller");
    bench::Installation site(scratch.path(), "LogFile: " + scratch.path() + "/vek.log\n",
                             "bench.group\n");
    const std::string& group_dir = site.group_dir;
    bench::write_text(site.user_dir + "/User.Vek",
                      "ShortName: bench\nFullName: Bench Mark\nRows: " + std::to_string(Rows) +
                          "\nCols: 80\nHotkeys: 1\nMoreAfterHeader: 0\nPrompt: <%p%%>\n"
                          "NewsGroup: bench.group\n");
    const std::string join = site.user_dir + "/Join.Vek";
    bench::write_articles(group_dir, Articles);

    auto baseline = [&] {
        return bench::seconds_of([&] {
            if (bench::plain_subjects(group_dir, Articles) != Articles)
                fail("the plain loop found no subjects");
        });
    };
    // Every run starts at the first article of the group.
    auto start = [&] {
        bench::write_text(join, "bench.group 0 \n");
        return Caller(vek, site.env.data());
    };

    baseline(); // warm the page cache
    bench::Paired listing = bench::paired_median(7, baseline, [&] {
        Caller caller = start();
        caller.wait_for_prompt();
        list_all(caller);
        if (!caller.saw("  10000 Article number 10000 about benchmarks"))
            fail("the listing did not reach the last article");
        return caller.quit();
    });
    bench::report("caller_listing_10k", listing, 1.3, "s;baseline=open_and_read_to_Subject");

    bench::Paired search = bench::paired_median(7, baseline, [&] {
        Caller caller = start();
        caller.wait_for_prompt();
        // The pattern entry offers a default; forty deletes clear it.
        caller.send("#");
        caller.wait_for("\r\x1b[9C");
        caller.send(std::string(40, '\x7f') + "Subject: *no such subject*\r");
        caller.wait_for_prompt();
        caller.send("\r"); // the next matching article: there is none
        caller.wait_for_prompt();
        if (!caller.saw("No more matching messages"))
            fail("the search did not end at the last article");
        return caller.quit();
    });
    bench::report("caller_search_10k", search, 1.3, "s;baseline=open_and_read_to_Subject");

    // A second listing in the same run works from the subjects cached by the first.
    {
        OpenCounter opens(group_dir);
        Caller caller = start();
        caller.wait_for_prompt();
        list_all(caller);
        long first = opens.take();
        list_all(caller);
        long second = opens.take();
        caller.quit();
        if (first < Articles)
            fail("the first listing did not open every article");
        bench::report("caller_relisting_opens_10k", static_cast<double>(second), Articles, 0.0,
                      "article_files_opened;baseline=articles");
    }
    return 0;
}
