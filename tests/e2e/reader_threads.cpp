// Threads as a remote caller meets them: the thread listing, and moving along a thread and
// to the answered article, with the ends of a thread and answered articles that are gone.
#include "e2e/reader_session.h"

#include <sys/inotify.h>
#include <unistd.h>

namespace reader_e2e {
namespace {

bool has(const std::string& screen, const std::string& text) {
    return screen.find(text) != std::string::npos;
}

// A thread line as it reaches the caller: the number, the mark, the text.
std::string row(long number, const std::string& text, char mark = ' ') {
    char num[16];
    std::snprintf(num, sizeof num, "%7ld%c", number, mark);
    return Cyan + num + text + KeyColour + "\r\n";
}

// The prompt at an article, whatever its percentage.
std::string at(long number) {
    return "<local.test " + std::to_string(number) + " ";
}

std::string refusal(const std::string& text) {
    return "\r\n" + BrightRed + text + Cyan;
}

class Threads : public Session {
  protected:
    void write(long number, const std::string& from, const std::string& subject,
               const std::string& references = "") {
        std::string text = "Path: testsite!not-for-mail\nFrom: " + from +
                           "\nNewsgroups: local.test\nSubject: " + subject + "\nMessage-ID: <" +
                           std::to_string(number) + "@t>\n";
        if (!references.empty())
            text += "References: " + references + "\n";
        inst.write_article("local.test", number, text + "\nBody " + std::to_string(number) + ".\n");
    }
    // 1 starts a thread that 2, 4 and 5 answer (5 through an article that is gone); 3 is a
    // thread of its own, and 6 answers an article that is not in the group.
    void group() {
        write(1, "Joe Bloggs <joe@example.org>", "Serial driver");
        write(2, "ann@example.org (Ann Smith)", "Re: Serial driver", "<1@t>");
        write(3, "bob@example.org", "Printing");
        write(4, "Joe Bloggs <joe@example.org>", "Re: Serial driver", "<1@t> <2@t>");
        write(5, "=?UTF-8?Q?J=C3=B6rg?= <j@example.org>",
              "=?UTF-8?Q?M=C3=B6dems?= (was: Serial driver)", "<1@t> <gone@t>");
        write(6, "ann@example.org (Ann Smith)", "Re: Elsewhere", "<far@t>");
    }
};

TEST_F(Threads, MovesAlongTheThreadAndRefusesAtItsEnds) {
    group();
    start();
    wait_for(prompt("local.test", 1));
    struct Step {
        const char* keys;
        long now_at;      // the article of the prompt that follows
        std::string said; // a text on the screen on the way
    };
    const Step steps[] = {
        {"<", 1, refusal("No prior articles in this thread")},
        {"^", 1, refusal("This article answers no other")},
        {">", 2, "Subject: Re: Serial driver"},
        {">", 4, "Body 4."},
        {">", 5, "Body 5."},
        {">", 5, refusal("No more articles in this thread")},
        {"<", 4, "Body 4."},
        {"^", 2, "Body 2."},
        {"^", 1, "Body 1."},
        // The answered article of 5 is gone: its nearest present ancestor instead.
        {"5\r", 5, "Body 5."},
        {"^", 1, "Body 1."},
        {"6\r", 6, "Body 6."},
        {"^", 6, refusal("The answered article is not in this group")},
        {">", 6, refusal("No more articles in this thread")},
        {"3\r", 3, "Body 3."},
        {"<", 3, refusal("No prior articles in this thread")},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.keys);
        std::string screen = press(step.keys);
        EXPECT_TRUE(has(screen, step.said)) << testing::PrintToString(screen);
        EXPECT_TRUE(has(screen, at(step.now_at))) << testing::PrintToString(screen);
    }
    EXPECT_EQ(quit(), 0);
}

TEST_F(Threads, ListingDecodedForEachTerminalThenANumber) {
    struct Terminal {
        const char* charset;
        std::string jorg, modems;
    };
    const Terminal terminals[] = {
        {"UTF-8", "J\xc3\xb6rg",
         "M\xc3\xb6"
         "dems"},
        {"CP437", "J\x94rg",
         "M\x94"
         "dems"},
    };
    group();
    for (const Terminal& terminal : terminals) {
        SCOPED_TRACE(terminal.charset);
        settings();
        user_vek += std::string("Charset: ") + terminal.charset + "\n";
        mark = 0;
        start("local.test 4 \n");
        wait_for(prompt("local.test", 4, 60));
        std::string screen = press("t");
        // The tree: two blanks a level; the subject only where it is not the answered one's.
        EXPECT_TRUE(has(screen, row(1, "Joe Bloggs  Serial driver") + row(2, "  Ann Smith") +
                                    row(4, "    Joe Bloggs", '*') +
                                    row(5, "  " + terminal.jorg + "  " + terminal.modems +
                                               " (was: Serial driver)") +
                                    prompt("local.test", 4, 100)))
            << testing::PrintToString(screen);
        EXPECT_FALSE(has(screen, "Printing"));
        EXPECT_FALSE(has(screen, "Elsewhere"));
        // A number typed after the listing goes to that article.
        screen = press("3\r");
        EXPECT_TRUE(has(screen, "Subject: Printing"));
        EXPECT_EQ(quit(), 0);
    }
}

// Opens of the files in a folder, counted with inotify.
class OpenCounter {
  public:
    explicit OpenCounter(const std::string& dir) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        EXPECT_GE(fd_, 0);
        EXPECT_GE(inotify_add_watch(fd_, dir.c_str(), IN_OPEN), 0);
    }
    ~OpenCounter() { close(fd_); }
    // Opens of files in the folder (not of the folder itself) since the last call.
    long take() {
        long files = 0;
        alignas(inotify_event) char block[8192];
        ssize_t n;
        while ((n = read(fd_, block, sizeof block)) > 0) {
            for (ssize_t i = 0; i < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(block + i);
                if (event->len > 0)
                    ++files;
                i += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return files;
    }

  private:
    int fd_ = -1;
};

TEST_F(Threads, PagedLikeTheListingAndASecondListingOpensNoFile) {
    settings(4);
    group();
    OpenCounter opens(inst.group_dir("local.test"));
    start();
    wait_for(prompt("local.test", 1));
    opens.take();
    // The count starts at 1: three lines fill a page of four rows.
    const std::string first_page =
        row(1, "Joe Bloggs  Serial driver", '*') + row(2, "  Ann Smith") + row(4, "    Joe Bloggs");
    std::string screen = press("t");
    EXPECT_TRUE(has(screen, first_page + prompt("local.test", 1, 75)))
        << testing::PrintToString(screen);
    screen = press(" ");
    EXPECT_TRUE(has(screen, "\r\x1b[K" + Cyan + "      5 ")) << testing::PrintToString(screen);
    EXPECT_TRUE(has(screen, prompt("local.test", 1, 100)));
    EXPECT_GE(opens.take(), 6);
    // Every article's header was read once: the thread listing and the subject listing now
    // work from memory.
    screen = press("t");
    EXPECT_TRUE(has(screen, first_page));
    press(" ");
    screen = press("l");
    EXPECT_TRUE(has(screen, Cyan + "      1 Serial driver" + KeyColour));
    EXPECT_EQ(opens.take(), 0);
    EXPECT_EQ(quit(), 0);
}

} // namespace
} // namespace reader_e2e
