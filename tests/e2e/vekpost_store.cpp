// vekpost end to end: stored articles, numbering and expiry, junk, feeds, and the refusals.
#include "vekpost_fixture.h"

#include <csignal>
#include <ctime>
#include <regex>
#include <sys/mount.h>
#include <sys/resource.h>

using namespace poster_e2e;

namespace {

// Cuts at the first empty line, so empty lines further down stay in the body. A text without an
// empty line has the body "".
std::string body_of(const std::string& article) {
    size_t at = article.find("\n\n");
    return at == std::string::npos ? "" : article.substr(at + 2);
}

// Shifts the time by hand and formats it as UTC, so the time zone of the test process has no
// influence. The result has to fit in 64 bytes with its terminator; the longest format used here,
// the Date line, gives 43 characters.
std::string utc_plus_3(std::time_t t, const char* format) {
    t += 3 * 3600;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, format, &tm);
    return buf;
}

} // namespace

// The edited text carries header lines a caller may not set (Path, Approved, Message-ID, Date,
// References), with other letter cases and without the blank after the colon. The stored article
// must hold vekpost's own values or no such line, while unknown X- lines pass through in their
// order. Lines are compared by index, so a new header line in vekpost's output shifts the checks
// below.
TEST_F(Poster, StoredArticleFormat) {
    const std::string answered = "Newsgroups: comp.os\nSubject: Question\n"
                                 "From: ann@site.org (Ann)\nMessage-ID: <42@site.org>\n"
                                 "References: <40@site.org> <41@site.org>\n\nBody\n";
    const std::string body = "In article <42@site.org>, ann@site.org (Ann) wrote:\n"
                             ">Body\n"
                             "My answer.\n";
    edit_to(1, "Newsgroups: comp.a, unknown.x\n"
               "Subject: Re: Question\n"
               "From: sysop@example.org (Sys Op)\n"
               "Path: forged!path\n"
               "Approved: moderator@example.org\n"
               "X-Extra: kept\n"
               "message-id: <forged@x>\n"
               "Date: Mon, 1 Jan 90\n"
               "References: <forged@x>\n"
               "Path:nospace\n"
               "X-Last: kept too\n"
               "\n" +
                   body);
    const std::time_t before = std::time(nullptr);
    // A POSIX TZ value counts west of UTC as positive, so VEK-3 is three hours east, which the
    // article shows as +0300 (VEK). A follow-up takes its subject from the answered article, so
    // the keys are just the "s" that saves.
    PostRun run = follow_up(answered, "s", {}, {{"TZ", "VEK-3"}});
    const std::time_t after = std::time(nullptr);
    ASSERT_EQ(run.result.status, 0);
    ASSERT_TRUE(harness::file_exists(inst.group_dir("comp.a") + "/1"));
    EXPECT_FALSE(harness::file_exists(inst.group_dir("junk") + "/1"));
    std::vector<std::string> lines =
        harness::split_lines(harness::read_file(inst.group_dir("comp.a") + "/1"));
    // Stops here on a short article, because the checks below index up to lines[10].
    ASSERT_GE(lines.size(), 11u);
    EXPECT_EQ(lines[0], "Path: testsite");
    EXPECT_EQ(lines[1], "Newsgroups: comp.a, unknown.x");
    EXPECT_EQ(lines[2], "Subject: Re: Question");
    // The match keeps iterators into lines[3], so lines must not change while id is in use. Group
    // 1 holds the 11 digits of the time stamp: year 2, day of the year 3, hour, minute and second
    // 2 each. For 16 Dec 2026, 11:00:00 local time they are 26350110000.
    std::smatch id;
    ASSERT_TRUE(std::regex_match(
        lines[3], id, std::regex("Message-ID: <[A-Za-z0-9]{6}(\\d{11})sysop@example.org>")))
        << lines[3];
    EXPECT_EQ(lines[4], "From: sysop@example.org (Sys Op)");
    bool date_matches = false;
    // The run may cross a second boundary, so each second from before to after is tried. The Date
    // line and the Message-ID must agree with the same second, not merely each with some second in
    // the span.
    for (std::time_t t = before; t <= after; ++t) {
        if (lines[5] == utc_plus_3(t, "Date: %a, %d %b %Y %H:%M:%S +0300 (VEK)") &&
            id[1] == utc_plus_3(t, "%y%j%H%M%S"))
            date_matches = true;
    }
    EXPECT_TRUE(date_matches) << lines[5] << " / " << lines[3];
    // Built from the answered article: its own References followed by its Message-ID. The forged
    // reference in the edited text must not show up.
    EXPECT_EQ(lines[6], "References: <40@site.org> <41@site.org> <42@site.org>");
    EXPECT_EQ(lines[7], "X-Extra: kept");
    EXPECT_EQ(lines[8], "X-Last: kept too");
    EXPECT_EQ(lines[9], "Organization: Example Door Tests");
    EXPECT_EQ(lines[10], "");
    EXPECT_EQ(body_of(harness::read_file(inst.group_dir("comp.a") + "/1")),
              body + "\n----------------------------\nsysop@example.org\n\n");
    EXPECT_TRUE(message_files().empty());

    // A text with its own Organization line keeps it and gets no second one.
    edit_to(2, "Newsgroups: comp.a\nSubject: S\norganization: Own\n\nb\n");
    // Without an answered article vekpost asks for a subject first: "S" and Enter answer that, and
    // the second "s" saves.
    run = post({}, "S\rs");
    std::string second = harness::read_file(inst.group_dir("comp.a") + "/2");
    // The first letter is left out of the search so that both the caller's "organization" and
    // vekpost's "Organization" would be counted.
    EXPECT_EQ(count(second, "rganization: "), 1u);
    EXPECT_NE(second.find("\norganization: Own\n\nb\n"), std::string::npos);
}

// A new article gets the highest number present plus one, gaps or not: 5, 7 and 12 give 13. With
// keep=2 the files 12 and 13 remain. The cases then pin where the removals are reported at each -x
// level: nowhere, on the screen, or in the log.
TEST_F(Poster, NumberingAndExpiryReport) {
    const std::string dir = inst.group_dir("comp.b"); // Keep 2
    struct Case {
        const char* level;
        bool on_screen;
        bool in_log;
    } cases[] = {{"-x4", false, false}, {"-x5", true, false}, {"-x7", false, true}};
    int n = 0;
    for (const Case& c : cases) {
        // Each case starts again from the same three files; otherwise the next article would
        // become 14 and the expected list would not hold.
        std::filesystem::remove_all(dir);
        for (const char* name : {"5", "7", "12"})
            harness::write_file(dir + "/" + name, "old\n");
        // A log left by the case before could hold the same "Deleted" lines and spoil the check
        // that they are absent.
        std::filesystem::remove(inst.log_path());
        edit_to(++n, "Newsgroups: comp.b\nSubject: s\n\nbody\n");
        PostRun run = post({c.level}, "s\rs");
        EXPECT_EQ(run.result.status, 0);
        EXPECT_EQ(harness::list_files(dir), (std::vector<std::string>{"12", "13"})) << c.level;
        std::string log = harness::file_exists(inst.log_path()) ? inst.read_log() : "";
        // The report goes by number, not by file: 6, 8 and 9 never existed here, yet a line is
        // expected for them as well as for 5 and 7.
        for (int k = 5; k <= 9; ++k) {
            std::string line = "Deleted " + dir + "/" + std::to_string(k) + "\n";
            EXPECT_EQ(run.result.out.find(line) != std::string::npos, c.on_screen) << c.level;
            EXPECT_EQ(log.find(line) != std::string::npos, c.in_log) << c.level;
        }
    }

    // A file named index counts as article 0: removal starts there.
    std::filesystem::remove_all(dir);
    for (const char* name : {"index", "3"})
        harness::write_file(dir + "/" + name, "old\n");
    edit_to(++n, "Newsgroups: comp.b\nSubject: s\n\nbody\n");
    post({"-x7"}, "s\rs");
    // The line names 0 although the file called index is left in place. The new article is 4, one
    // more than the highest number, 3.
    EXPECT_NE(inst.read_log().find("Deleted " + dir + "/0\n"), std::string::npos);
    EXPECT_TRUE(harness::file_exists(dir + "/4"));
    EXPECT_TRUE(harness::file_exists(dir + "/index"));
}

// The cases share one news tree, so the numbers run on: comp.a gets 1, 2 and 3 from the first
// three. They try comma with blank, blank alone and comma alone as separators. Each dot in a group
// name becomes a directory level.
TEST_F(Poster, WhereCopiesAreStored) {
    groups("local.test\ncomp.a\ncomp.b\njunk\ndeep.sub.group\n");
    struct Case {
        const char* newsgroups;
        std::vector<std::string> stored;
    } cases[] = {
        {"comp.a, comp.b", {"comp/a/1", "comp/b/1"}}, {"comp.a comp.b", {"comp/a/2", "comp/b/2"}},
        {"comp.a,nothere.x", {"comp/a/3"}},           {"nothere.x", {"junk/1"}},
        {"deep.sub.group", {"deep/sub/group/1"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        edit_to(++n, std::string("Newsgroups: ") + c.newsgroups + "\nSubject: s\n\nb\n");
        PostRun run = post({"-x11"}, "s\rs");
        EXPECT_EQ(run.result.status, 0) << c.newsgroups;
        for (const std::string& rel : c.stored)
            EXPECT_TRUE(harness::file_exists(inst.news_base + "/" + rel))
                << c.newsgroups << " " << rel;
    }
    // Just the article whose groups are all unknown goes to junk. The one for comp.a and nothere.x
    // has a known group, so its unknown name is logged and skipped.
    EXPECT_EQ(harness::list_files(inst.group_dir("junk")), (std::vector<std::string>{"1"}));
    EXPECT_NE(inst.read_log().find("Not subscribed to nothere.x - ignoring group"),
              std::string::npos);
}

// The table written here replaces the fixture's and has no junk group, so an article for an
// unknown group has nowhere to go. The program ends with errorlevel 4, but the caller's message
// file must stay in the user's folder.
TEST_F(Poster, NoJunkGroupEndsWithErrorlevel4) {
    groups("local.test\ncomp.a\n");
    edit_to(1, "Newsgroups: nothere.x\nSubject: s\n\nb\n");
    PostRun run = post({}, "s\rs");
    EXPECT_EQ(run.result.status, 4);
    EXPECT_EQ(message_files().size(), 1u);
    std::string log = inst.read_log();
    EXPECT_NE(log.find("No \"junk\" group in newsgroup files - aborting."), std::string::npos);
    EXPECT_NE(log.find("VEKPOST Exiting with errorlevel 4"), std::string::npos);
}

TEST_F(Poster, GroupNamedAgainGetsOneCopy) {
    // With short directory names both groups live in news/longgroup/x. Naming them again and
    // again, on several Newsgroups lines, stores one copy each and expires nothing.
    inst.set_control("ListFormat", "none");
    groups("local.test\njunk\nlonggroupaa.x /keep=3\nlonggroupbb.x /keep=3\n");
    for (const char* name : {"1", "2", "3"})
        harness::write_file(inst.news_base + "/longgroup/x/" + name, "other caller\n");
    std::string header;
    // Fifteen lines of four names make 60 mentions of two groups, which must still give two
    // copies, 4 and 5.
    for (int i = 0; i < 15; ++i)
        header += "Newsgroups: longgroupaa.x longgroupbb.x,longgroupaa.x longgroupaa.x\n";
    edit_to(1, header + "Subject: s\n\nb\n");
    PostRun run = post({}, "s\rs");
    EXPECT_EQ(run.result.status, 0);
    // Under keep=3 a new 5 would normally push out 1 and 2. In this directory, shared by two
    // groups, the expected list has both still there.
    EXPECT_EQ(harness::list_files(inst.news_base + "/longgroup/x"),
              (std::vector<std::string>{"1", "2", "3", "4", "5"}));
}

// The feed patterns are matched against the names on the Newsgroups line, not against where a copy
// was stored: "last" takes nothere.x although that article lies in junk. Each matching feed gets
// one queue line per article, and it names the last copy stored. So hub, which excludes comp.b but
// takes comp.a, still receives the path in comp.b.
TEST_F(Poster, FeedsAndQueues) {
    std::string feeds = "# feeds of the test system\n"
                        "hub comp !comp.b\n"
                        "    local.test.\n"
                        "  # an indented comment\n"
                        "leaf /batch=leafq comp.b. #hash\n"
                        "odd /size=5 comp.a.\n"
                        "never !comp.a zzz.*\n";
    // With the four feeds above and these 22, "last" is the 27th entry, so the check on it shows
    // that a long table is read to its end.
    for (int i = 0; i < 22; ++i)
        feeds += "filler" + std::to_string(i) + " filler" + std::to_string(i) + ".only.\n";
    feeds += "last nothere*\n";
    harness::write_file(inst.vekdir + "/Feeds", feeds);

    edit_to(1, "Newsgroups: comp.a, comp.b\nSubject: s\n\nb\n");
    post({}, "s\rs");
    edit_to(2, "Newsgroups: nothere.x\nSubject: s\n\nb\n");
    post({}, "s\rs");

    const std::string spool = inst.spool_dir;
    const std::string last_copy = inst.group_dir("comp.b") + "/1\n";
    EXPECT_EQ(harness::read_file(spool + "/comp12/hub"), last_copy);
    EXPECT_EQ(harness::read_file(spool + "/leafq/leaf"), last_copy);
    EXPECT_EQ(harness::read_file(spool + "/comp12/odd"), last_copy);
    // The article is also in comp.b, but neither pattern of this feed takes that group, so no
    // queue file may appear.
    EXPECT_FALSE(harness::file_exists(spool + "/comp12/never"));
    // This comes from the second article, the one for nothere.x.
    EXPECT_EQ(harness::read_file(spool + "/comp12/last"), inst.group_dir("junk") + "/1\n");
    // An unknown option costs a log line and nothing more: odd still got its queue line, in the
    // default directory.
    EXPECT_NE(inst.read_log().find("Unknown \"feeds\" option \"/size=5\" - ignored."),
              std::string::npos);
}

// Feeds are optional. Without the file the article is stored as usual, nothing is queued, and the
// log says why.
TEST_F(Poster, NoFeedsFile) {
    edit_to(1, "Newsgroups: comp.a\nSubject: s\n\nb\n");
    PostRun run = post({}, "s\rs");
    EXPECT_EQ(run.result.status, 0);
    EXPECT_TRUE(harness::file_exists(inst.group_dir("comp.a") + "/1"));
    EXPECT_TRUE(harness::list_files(inst.spool_dir).empty());
    EXPECT_NE(inst.read_log().find("No \"" + inst.vekdir + "/Feeds\" file found"),
              std::string::npos);
}

// One refused group stops the whole article, even when another group on the line would be allowed.
// That is why comp.a must stay empty at the end, and junk must not be used as a way out.
TEST_F(Poster, RefusedGroupsStoreNothing) {
    groups("local.test\ncomp.a\njunk\nmod.g /mod\npriv.g /ppriv=Sysop\nkeys.g /pkeys=A\n");
    inst.write_last_user(0, harness::LastUser{"Sys Op", "sysop", 2, 0x02});
    struct Case {
        const char* newsgroups;
        const char* refused;
    } cases[] = {
        {"comp.a, mod.g", "mod.g"},
        {"priv.g", "priv.g"},
        {"comp.a keys.g", "keys.g"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string text = std::string("Newsgroups: ") + c.newsgroups + "\nSubject: s\n\nb\n";
        edit_to(++n, text);
        // The keys in order: "s" and Enter for the subject, "s" to save, which is refused, "e" to
        // edit again, "a" to abort. The save prompt therefore appears three times.
        PostRun run = post({}, "s\rsea");
        EXPECT_EQ(run.result.status, 0);
        EXPECT_NE(run.screen.find(std::string("\r\n\x1b[1;40;31mPosting to \x1b[1;40;36m") +
                                  c.refused + "\x1b[1;40;31m is not allowed\x1b[0;40;36m"),
                  std::string::npos)
            << c.newsgroups;
        EXPECT_EQ(count(run.screen, SavePrompt), 3u);
        // Each case uses two editor calls, so the steps are set for calls 1, 3 and 5. Calls 2, 4
        // and 6 have no step and leave the text as they find it.
        ++n; // the editor ran again after the refusal, on the unchanged text
        ASSERT_EQ(edits(), n);
        EXPECT_EQ(seen(n), text);
        EXPECT_EQ(run.screen.find("Posting message"), std::string::npos);
        EXPECT_NE(inst.read_log().find(std::string("User not allowed to post to ") + c.refused),
                  std::string::npos);
    }
    EXPECT_TRUE(harness::list_files(inst.group_dir("comp.a")).empty());
    EXPECT_FALSE(harness::file_exists(inst.group_dir("junk")));
}

// A save that fails must leave the text ready for another try, and that second try must not add a
// second signature. The keys are: subject, save (fails), edit, save (succeeds).
TEST_F(Poster, NothingStoredKeepsTheTextAndSignsOnce) {
    const std::string group = inst.group_dir("local.test");
    std::filesystem::remove_all(group);
    // A plain file in place of the directory makes storing fail. Junk is blocked in the same way,
    // so no copy can land there instead.
    harness::write_file(group, "a file where the group directory should be\n");
    harness::write_file(inst.group_dir("junk"), "and another\n");
    edit_to(1, "Newsgroups: local.test\nSubject: s\n\nmy text\n");
    // Clears the way between the two saves. The step does not touch the message file, so the
    // second save works on the text that the first one signed.
    on_edit(2, "rm -f '" + group + "'\n");
    PostRun run = post({}, "s\rses");
    EXPECT_EQ(run.result.status, 0);
    EXPECT_NE(run.screen.find("\r\n\x1b[1;40;31mThe article could not be stored\x1b[0;40;36m"),
              std::string::npos);
    EXPECT_NE(inst.read_log().find("Article not stored in any group"), std::string::npos);
    ASSERT_EQ(edits(), 2);
    // The signature is already in the file when the editor opens again, because the first save
    // added it before storing failed.
    EXPECT_EQ(seen(2), "Newsgroups: local.test\nSubject: s\n\nmy text\n"
                       "\n----------------------------\nsysop@example.org\n\n");
    // The same body as above with one signature: the second save recognised that the text was
    // signed.
    EXPECT_EQ(body_of(harness::read_file(group + "/1")),
              "my text\n\n----------------------------\nsysop@example.org\n\n");
    EXPECT_TRUE(message_files().empty());
}

namespace {

// The news tree on a full disk: a small tmpfs mounted on it where the machine allows that
// (root), else a file size limit (soft, so the editor can lift it for the caller's text)
// that vekpost inherits.
class FullDisk {
  public:
    // Must be constructed before vekpost starts, since the size limit reaches the program by
    // inheritance. The mount hides whatever the news tree held and starts empty.
    explicit FullDisk(const std::string& news_base) : dir_(news_base) {
        mounted_ = ::mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=64k") == 0;
        if (!mounted_) {
            ::getrlimit(RLIMIT_FSIZE, &saved_);
            // The hard limit is left as it was, which lets an unprivileged process raise the soft
            // one again: started() does so here, and the editor step does so with ulimit. SIGXFSZ
            // is ignored because its default action would kill the writer; an ignored signal stays
            // ignored across exec, so vekpost sees a failed write instead.
            struct rlimit limited = saved_;
            limited.rlim_cur = 64 * 1024;
            ::signal(SIGXFSZ, SIG_IGN);
            ::setrlimit(RLIMIT_FSIZE, &limited);
        }
    }
    // Called once vekpost has started: the test's own files are not limited.
    void started() {
        // With the mount in use no limit was set and saved_ was never filled, so there is nothing
        // to restore.
        if (!mounted_)
            ::setrlimit(RLIMIT_FSIZE, &saved_);
    }
    // Calls started() again in case the test left early; restoring the same limits twice does no
    // harm. The lazy unmount works even if something still has the directory open. The contents of
    // the tmpfs go with it, so the tree has to be inspected while this object lives.
    ~FullDisk() {
        started();
        if (mounted_)
            ::umount2(dir_.c_str(), MNT_DETACH);
    }

  private:
    std::string dir_;
    bool mounted_ = false;
    struct rlimit saved_ {};
};

} // namespace

TEST_F(Poster, FullDiskStoresNothingAndKeepsTheText) {
    harness::write_file(inst.vekdir + "/Feeds", "hub comp local\n");
    std::string text = "Newsgroups: comp.a\nSubject: big\n\n";
    // 108 KiB is well above the 64 KiB that either form of the full disk allows, so the copy fails
    // partway and not at its first byte.
    while (text.size() < 108 * 1024)
        text += "A line of the caller's long article, which must never be lost.\n";
    edit_to(1, text);
    // The editor inherits the size limit through vekpost. Without the ulimit call, cat could not
    // write the long text into the message file, and the test would fail before anything was
    // posted.
    on_edit(1, "ulimit -S -f unlimited\ncat > \"$f\" <<'VEKPOST_TEXT'\n" + text + "VEKPOST_TEXT\n");

    PostRun run;
    {
        // The order matters: limit first, then the program that inherits it, then the limit lifted
        // for the test itself. The keys follow after that. At the end of the block the caller is
        // destroyed before the disk, as it was declared later.
        FullDisk disk(inst.news_base);
        harness::RemoteCaller caller(inst, "vekpost", {"-usysop"});
        disk.started();
        caller.send("s\rs");
        // Waits for the refusal, so that the files are looked at after the failed save and while
        // vekpost is still at its prompt.
        EXPECT_TRUE(caller.read_until("could not be stored"));
        // The caller's text is still there, whole, for another try.
        std::vector<std::string> left = message_files();
        ASSERT_EQ(left.size(), 1u);
        // Compares just the beginning, since the failed save may have added the signature after
        // the text.
        EXPECT_EQ(harness::read_file(inst.user_dir("sysop") + "/" + left[0]).substr(0, text.size()),
                  text);
        caller.send("a");
        run.result = caller.finish();
        run.screen = caller.received();
        // Nothing cut off is left in the tree: no copy in the group, none in junk.
        for (const char* group : {"comp.a", "junk"}) {
            // The directory may or may not have been created before the write failed. Both are
            // accepted, as long as no file is in it.
            if (harness::file_exists(inst.group_dir(group))) {
                EXPECT_TRUE(harness::list_files(inst.group_dir(group)).empty()) << group;
            }
        }
    }
    EXPECT_EQ(run.result.status, 0);
    EXPECT_NE(run.screen.find("\x1b[1;40;31mThe article could not be stored\x1b[0;40;36m"),
              std::string::npos);
    // The feed hub takes comp.a, so a queue line would appear here if a failed article were still
    // passed on.
    EXPECT_FALSE(harness::file_exists(inst.spool_dir + "/comp12/hub"));
    EXPECT_EQ(count(run.screen, SavePrompt), 2u);
    EXPECT_NE(inst.read_log().find("Unable to write " + inst.group_dir("comp.a") + "/1"),
              std::string::npos);
}

// The first editor call empties the message file, the second writes a complete article. The
// refusal comes before the groups are looked at: a text without a Newsgroups line must not end up
// in junk.
TEST_F(Poster, EmptyMessageIsNotPosted) {
    on_edit(1, ": > \"$f\"\n");
    on_edit(2, "printf 'Newsgroups: comp.a\\nSubject: s\\n\\nnow\\n' > \"$f\"\n");
    PostRun run = post({}, "s\rs\rs");
    EXPECT_EQ(run.result.status, 0);
    EXPECT_NE(run.screen.find("\r\n\x1b[1;40;31mThe message is empty: there is nothing to post"
                              "\x1b[0;40;36m"),
              std::string::npos);
    // Told, back at the prompt (no editor run), then Enter edits and s stores the new text.
    EXPECT_EQ(edits(), 2);
    EXPECT_EQ(count(run.screen, SavePrompt), 3u);
    EXPECT_EQ(harness::list_files(inst.group_dir("comp.a")), (std::vector<std::string>{"1"}));
    EXPECT_FALSE(harness::file_exists(inst.group_dir("junk")));
}

// Header names are matched in any letter case and with or without a blank after the colon, so
// "From: " and "FROM:" are both replaced by the caller's own line.
TEST_F(Poster, ForgedHeaderLinesThroughTheEditor) {
    // An 8191-character line, a NUL, a line that begins with CR, other letter cases, and a
    // last header line without newline: none of them lets a line of its own through.
    on_edit(1, "{ printf 'Newsgroups: comp.a\\nSubject: s\\nX-Long: '; head -c 8182 /dev/zero | "
               "tr '\\0' L; printf '\\nFrom: victim@elsewhere\\nX-Nul: a\\000b\\n"
               "Approved: moderator@elsewhere\\n\\rPath: fake!path\\nFROM:victim@elsewhere\\n"
               "X-Last: no newline'; } > \"$f\"\n");
    PostRun run = post({}, "s\rs");
    EXPECT_EQ(run.result.status, 0);
    const std::string stored = harness::read_file(inst.group_dir("comp.a") + "/1");
    // The added 1 keeps the newline of the last header line, so a search for a whole line ending
    // in a newline also works for that one.
    const std::string header = stored.substr(0, stored.find("\n\n") + 1);
    EXPECT_EQ(header.find("victim"), std::string::npos);
    EXPECT_EQ(header.find("moderator"), std::string::npos);
    EXPECT_EQ(header.find("fake"), std::string::npos);
    EXPECT_EQ(header.find('\r'), std::string::npos);
    EXPECT_EQ(header.find('\0'), std::string::npos);
    // The name and blank take 8 characters, the filler 8182 and the newline 1, which makes 8191.
    // The line must arrive in one piece, not split into two header lines.
    EXPECT_NE(header.find("\nX-Long: " + std::string(8182, 'L') + "\n"), std::string::npos);
    // The NUL is taken out and the rest of the line is kept, so "a" and "b" move together.
    EXPECT_NE(header.find("\nX-Nul: ab\n"), std::string::npos);
    // The last header line, then exactly one empty line and the signature as the body.
    EXPECT_EQ(stored.substr(stored.find("\nX-Last:")),
              "\nX-Last: no newline\nOrganization: Example Door Tests\n\n"
              "\n----------------------------\nsysop@example.org\n\n");
}

// The ID must reach the editor as one argument, blank included, while in the From line and the
// Message-ID the blank becomes an underscore, as an address cannot hold a bare blank.
TEST_F(Poster, BlankInTheUserId) {
    inst.add_user("John Doe", harness::Installation::default_user_vek(), "local.test 0\n");
    inst.set_control("Editor", editor() + " --file=%F %N");
    on_edit(
        1, "f=\"${1#--file=}\"\nprintf 'Newsgroups: comp.a\\nSubject: s\\n\\nhello\\n' > \"$f\"\n");
    // Started directly because post() would put -usysop in front.
    harness::RemoteCaller caller(inst, "vekpost", {"-uJohn Doe"});
    caller.send("s\rs");
    harness::RunResult result = caller.finish();
    EXPECT_EQ(result.status, 0);
    // The editor got the message file's whole path and the whole ID.
    ASSERT_EQ(edits(), 1);
    std::vector<std::string> words = args(1);
    ASSERT_EQ(words.size(), 2u);
    // rfind with position 0 tests for a prefix; what follows the "m" in the file name differs from
    // run to run.
    EXPECT_EQ(words[0].rfind("--file=" + inst.user_dir("John Doe") + "/m", 0), 0u) << words[0];
    EXPECT_EQ(words[1], "John Doe");
    const std::string stored = harness::read_file(inst.group_dir("comp.a") + "/1");
    EXPECT_NE(stored.find("\nFrom: John_Doe@example.org"), std::string::npos);
    EXPECT_TRUE(std::regex_search(stored, std::regex("\nMessage-ID: <[A-Za-z0-9]{6}\\d{11}"
                                                     "John_Doe@example.org>\n")));
    EXPECT_NE(stored.find("\n\nhello\n"), std::string::npos);
}

TEST_F(Poster, ExpiryRunForTheWholeSpool) {
    // comp.b keeps 2: of 1 to 6, 1 and 3 go; 2 waits in a queue that a push renamed.
    const std::string dir = inst.group_dir("comp.b");
    for (int n = 1; n <= 6; ++n)
        harness::write_file(dir + "/" + std::to_string(n), "old\n");
    harness::write_file(inst.group_dir("comp.a") + "/1", "old\n");
    harness::write_file(inst.vekdir + "/Feeds", "up /batch=out comp.*\n");
    harness::write_file(inst.spool_dir + "/out/up.sending", dir + "/2\n");
    harness::RunResult r = inst.run("vekpost", {"-e", "-x5"});
    EXPECT_EQ(r.status, 0) << r.out;
    // The removal range ends at 3, the highest number 6 less keep and one more, so 4, 5 and 6
    // remain under keep=2. After a post, by contrast, two files remain.
    EXPECT_EQ(harness::list_files(dir), (std::vector<std::string>{"2", "4", "5", "6"}));
    EXPECT_EQ(harness::list_files(inst.group_dir("comp.a")), (std::vector<std::string>{"1"}));
    const std::string log = inst.read_log();
    EXPECT_NE(log.find("Expiring comp.b: keep 2, 2 removed, 1 kept while queued\n"),
              std::string::npos)
        << log;
    // The table gives comp.a no /keep, and the log shows 200 in its place.
    EXPECT_NE(log.find("Expiring comp.a: keep 200, 0 removed, 0 kept while queued\n"),
              std::string::npos);
    // A group without a directory is noted in the log and does not change the errorlevel.
    EXPECT_NE(log.find("Expiring mod.g: no directory\n"), std::string::npos);
    EXPECT_NE(log.find("Exiting with errorlevel 0"), std::string::npos);
    // No caller: no message file, no editor, nothing said on a line.
    EXPECT_EQ(edits(), 0);
    EXPECT_TRUE(message_files().empty());

    // Once sent, the next run removes it.
    std::filesystem::remove(inst.spool_dir + "/out/up.sending");
    EXPECT_EQ(inst.run("vekpost", {"-e"}).status, 0);
    EXPECT_EQ(harness::list_files(dir), (std::vector<std::string>{"4", "5", "6"}));

    // The table cannot be read, or no control file: errorlevel 1, nothing removed.
    inst.set_control("NewsList", "Groups+missing");
    // The value names two files. Groups can still be read, but one missing part of the table is
    // enough to stop the run with errorlevel 1 before anything is removed.
    r = inst.run("vekpost", {"-e"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(inst.read_log().find("missing: No such file or directory - going on without it"),
              std::string::npos);
    EXPECT_EQ(harness::list_files(dir), (std::vector<std::string>{"4", "5", "6"}));
    r = inst.run("vekpost", {"-e"}, "", {{"VEKDIR", inst.root + "/nowhere"}});
    EXPECT_EQ(r.status, 1);
}
