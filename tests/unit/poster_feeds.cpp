// Feeds: the Feeds file, selection by group patterns, queue lines, directory creation.
#include "common/control.h"
#include "common/log.h"
#include "news/newstree.h"
#include "poster/feeds.h"

#include "unit/unit_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Each test works in its own scratch directory with the global Sys paths pointed into it.
// FeedTable is global too, so it must not carry over into the next test.
class FeedsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        unit::reset_records(0);
        root = scratch_.path();
        fs::create_directories(root / "vek");
        Sys.SystemDir = (root / "vek").string();
        Sys.SpoolDir = (root / "spool").string();
    }
    // The queues are closed before FeedTable is emptied, and the log is closed even if a test left
    // it open.
    void TearDown() override {
        close_article_queues();
        FeedTable.clear();
        close_log();
    }
    // The stream is a temporary, destroyed at the end of its statement, so the text is on disk
    // before load_feeds opens the file.
    void feeds(const std::string& text) {
        std::ofstream(root / "vek" / "Feeds") << text;
        load_feeds();
    }
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The sites selected for an article cross-posted to these groups.
    static std::string selected(std::initializer_list<const char*> groups) {
        // Selection adds up over the select_feeds calls, as for a cross-posted article, so the
        // marks of the previous call have to go first.
        clear_feed_selection();
        for (const char* g : groups)
            select_feeds(g);
        std::string sites;
        for (const FeedEntry& feed : FeedTable)
            if (feed.Selected)
                sites += (sites.empty() ? "" : " ") + feed.Site;
        return sites;
    }

    unit::ScratchDir scratch_{"vek-feeds"};

    fs::path root;
};

} // namespace

// A plain name gets a star and covers everything that starts with it. A final dot is removed and
// leaves an exact name, and a pattern that already ends in a star is kept. A leading "!" does not
// change this.
TEST(FeedPattern, StoredForms) {
    EXPECT_EQ(feed_pattern("comp.os"), "comp.os*");
    EXPECT_EQ(feed_pattern("comp.os."), "comp.os");
    EXPECT_EQ(feed_pattern("comp.*"), "comp.*");
    EXPECT_EQ(feed_pattern("!comp.os.binaries"), "!comp.os.binaries*");
}

TEST_F(FeedsTest, FeedsFileLines) {
    open_log((root / "log").string().c_str());
    feeds("  early.continuation ignored\n"
          "# a comment line\n"
          "site1 comp.os !comp.os.binaries\n"
          "\n"
          "\t alt.exact. #not-a-comment\n"
          "   # comment even when indented\n"
          "site2 /BATCH=out2 /weird rec.\n"
          "site3\n");
    // The indented first line has no site to continue and is dropped. The later indented line adds
    // to site1, where "#" in the middle of a line is an ordinary pattern character.
    ASSERT_EQ(FeedTable.size(), 3u);
    EXPECT_EQ(FeedTable[0].Site, "site1");
    // Without a batch option a site gets "comp12"; site2 shows the option being taken in capitals.
    EXPECT_EQ(FeedTable[0].Batch, "comp12");
    EXPECT_EQ(FeedTable[0].Patterns, (std::vector<std::string>{"comp.os*", "!comp.os.binaries*",
                                                               "alt.exact", "#not-a-comment*"}));
    EXPECT_EQ(FeedTable[1].Batch, "out2");
    EXPECT_EQ(FeedTable[1].Patterns, (std::vector<std::string>{"rec"}));
    EXPECT_TRUE(FeedTable[2].Patterns.empty());
    close_log();
    EXPECT_NE(read(root / "log").find("Unknown \"feeds\" option \"/weird\" - ignored."),
              std::string::npos);
}

TEST_F(FeedsTest, MoreThanTwentyFeedsAndReloading) {
    // The dot after each group makes it exact. Without it "g4" would become "g4*" and site4 would
    // be selected for g44 as well.
    std::string text;
    for (int i = 0; i < 45; ++i)
        text += "site" + std::to_string(i) + " g" + std::to_string(i) + ".\n";
    feeds(text);
    ASSERT_EQ(FeedTable.size(), 45u);
    EXPECT_EQ(FeedTable[44].Site, "site44");
    EXPECT_EQ(selected({"g44"}), "site44");
    load_feeds(); // a second posting in the same run reads the file afresh
    EXPECT_EQ(FeedTable.size(), 45u);
}

TEST_F(FeedsTest, NoFeedsFile) {
    load_feeds();
    EXPECT_TRUE(FeedTable.empty());
    EXPECT_EQ(selected({"comp.os"}), "");
}

// The last pattern that matches a group decides. For comp.os.binaries.misc "os" is switched off by
// its second pattern, while "late" is switched on again by the "comp" that follows its exclusion.
// "back" takes COMP.OS because "!comp.os.*" needs the dot, and matching ignores case.
TEST_F(FeedsTest, PatternsRefineInOrder) {
    feeds("os comp.os !comp.os.binaries\n"
          "exact alt.exact.\n"
          "late !comp.os.binaries comp\n"
          "back comp !comp.os.* comp.os.os2\n");
    struct Case {
        const char* group;
        const char* sites;
    } cases[] = {
        {"comp.os.os2", "os late back"},
        {"comp.os.binaries.misc", "late"},
        {"comp.osx", "os late back"},
        {"COMP.OS", "os late back"},
        {"comp.os.linux", "os late"},
        {"alt.exact", "exact"},
        {"alt.exactly", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(selected({c.group}), c.sites) << c.group;
    // One matching group is enough: "exact" stays selected although the second group matches none
    // of its patterns.
    EXPECT_EQ(selected({"alt.exact", "comp.os.binaries"}), "exact late");
}

// A queue is the file named after the site inside its batch directory. For "broken" that directory
// would be the existing file vek/Feeds, so it cannot be made and the call must simply leave
// nothing behind.
TEST_F(FeedsTest, QueueLinesAndBatchDirectories) {
    feeds("hub comp.\nleaf /batch=leafq comp.\nbroken /batch=../vek/Feeds comp.\n");
    queue_article(0, "/news/comp/1");
    queue_article(1, "/news/comp/1");
    queue_article(0, "/news/comp/2");
    queue_article(2, "/news/comp/2"); // its queue cannot be opened: nothing for it
    // Closing comes before reading so that all lines are in the files.
    close_article_queues();
    EXPECT_EQ(read(root / "spool" / "comp12" / "hub"), "/news/comp/1\n/news/comp/2\n");
    EXPECT_EQ(read(root / "spool" / "leafq" / "leaf"), "/news/comp/1\n");
    queue_article(0, "/news/comp/3"); // appended after a reopen
    close_article_queues();
    EXPECT_EQ(read(root / "spool" / "comp12" / "hub"),
              "/news/comp/1\n/news/comp/2\n/news/comp/3\n");
}

// An existing directory counts as success. A name without a slash, or a path whose first directory
// would have to be made directly under the root, gives -1 and creates nothing.
TEST_F(FeedsTest, CreatePath) {
    EXPECT_EQ(create_path((root / "a" / "b" / "c").string()), 0);
    EXPECT_TRUE(fs::is_directory(root / "a" / "b" / "c"));
    EXPECT_EQ(create_path((root / "a").string()), 0);
    EXPECT_EQ(create_path("bare_name_never_created"), -1);
    EXPECT_FALSE(fs::exists("bare_name_never_created"));
    EXPECT_EQ(create_path("/vek_below_root_never_created/x"), -1);
    EXPECT_FALSE(fs::exists("/vek_below_root_never_created"));
    EXPECT_EQ(create_path("D:\\NEWS"), -1);
}
