// Texts kept in dead.article and dead.letter.
#include "compose/deadtext.h"

#include "unit/unit_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// 16 Dec 2026 21:08:52 UTC, a Wednesday.
constexpr std::time_t When = 1797455332;

TEST(MailboxEntry, FromLineQuotingAndLineEnds) {
    ::setenv("TZ", "UTC", 1);
    const std::string head = "From jdoe@example.org Wed Dec 16 21:08:52 2026\n";
    const std::pair<std::string, std::string> cases[] = {
        {"Subject: s\n\nbody\n", "Subject: s\n\nbody\n\n"},
        // A last line without its end gets one, then the empty line.
        {"Subject: s\n\nbody", "Subject: s\n\nbody\n\n"},
        // Lines a mailbox reader would take for the next message get one more ">".
        {"From here\nFrom there\n>From x\n>>From y\n",
         ">From here\n>From there\n>>From x\n>>>From y\n\n"},
        // Everything else stays as written.
        {"From:x\nfrom y\n From z\n>From\n", "From:x\nfrom y\n From z\n>From\n\n"},
        {"\n", "\n\n"},
    };
    for (const auto& [text, body] : cases)
        EXPECT_EQ(mailbox_entry("jdoe@example.org", When, text), head + body) << text;
    EXPECT_EQ(mailbox_entry("jdoe@example.org", When - 14 * 86400, "x\n"),
              "From jdoe@example.org Wed Dec  2 21:08:52 2026\nx\n\n");
    EXPECT_TRUE(mailbox_entry("", When, "x\n").starts_with("From unknown Wed"));
}

class DeadText : public ::testing::Test {
  protected:
    void SetUp() override {
        unit::reset_records(-1);
        root = scratch_.path();
        fs::create_directories(root / "users" / "jdoe");
        Sys.UserBase = (root / "users").string();
        Sys.Domain = "example.org";
        User.UserId = "jdoe";
        message = (root / "users" / "jdoe" / "mABCDEF").string();
        dead = (root / "users" / "jdoe" / DeadArticle).string();
    }
    // The texts of the mailbox entries in the dead file, without their From lines.
    std::vector<std::string> entries() const {
        std::vector<std::string> texts;
        std::string all = unit::read_file(dead);
        for (size_t at = 0; at < all.size();) {
            EXPECT_EQ(all.compare(at, 5, "From "), 0) << all;
            size_t start = all.find('\n', at) + 1;
            size_t next = all.find("\n\nFrom ", start);
            size_t end = next == std::string::npos ? all.size() - 1 : next + 1;
            texts.push_back(all.substr(start, end - start));
            at = end + 1;
        }
        return texts;
    }

    unit::ScratchDir scratch_{"vek-deadtext"};
    fs::path root;
    std::string message, dead;
};

TEST_F(DeadText, EachTextIsAppendedAfterItsOwnFromLine) {
    unit::write_file(message, "Subject: one\n\nfirst\n");
    EXPECT_EQ(keep_dead_text(message, DeadArticle), dead);
    unit::write_file(message, "Subject: two\n\nFrom me\n");
    EXPECT_EQ(keep_dead_text(message, DeadArticle), dead);
    EXPECT_EQ(entries(),
              (std::vector<std::string>{"Subject: one\n\nfirst\n", "Subject: two\n\n>From me\n"}));
    EXPECT_TRUE(unit::read_file(dead).starts_with("From jdoe@example.org "));
    // Only the caller may read what they wrote.
    EXPECT_EQ(fs::status(dead).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // The message file itself is left to the caller of keep_dead_text.
    EXPECT_TRUE(fs::exists(message));

    // No text, no entry.
    unit::write_file(message, "");
    EXPECT_EQ(keep_dead_text(message, DeadArticle), "");
    EXPECT_EQ(keep_dead_text(message + "-missing", DeadArticle), "");
    EXPECT_EQ(entries().size(), 2u);
}

TEST_F(DeadText, UnfinishedMessageIsKeptOnceAndItsFileRemoved) {
    unit::write_file(message, "Subject: s\n\ntext\n");
    keep_unfinished_message(message, DeadArticle);
    EXPECT_FALSE(fs::exists(message));
    EXPECT_EQ(entries(), std::vector<std::string>{"Subject: s\n\ntext\n"});

    // Kept already (a failed hand-over): not a second time, but the file goes.
    unit::write_file(message, "Subject: s\n\ntext\n");
    mark_message_kept(true);
    keep_unfinished_message(message, DeadArticle);
    mark_message_kept(false);
    EXPECT_FALSE(fs::exists(message));
    EXPECT_EQ(entries().size(), 1u);

    // An empty message file (the run ended before anything was composed) just goes.
    unit::write_file(message, "");
    keep_unfinished_message(message, DeadArticle);
    EXPECT_FALSE(fs::exists(message));
    EXPECT_EQ(entries().size(), 1u);
}

TEST_F(DeadText, MessageFileStaysWhenTheTextCannotBeKept) {
    fs::create_directories(dead); // nothing can be appended to a folder
    unit::write_file(message, "Subject: s\n\ntext\n");
    keep_unfinished_message(message, DeadArticle);
    EXPECT_EQ(unit::read_file(message), "Subject: s\n\ntext\n");
}

} // namespace
