// The reader's dialogue helpers: reply command lines, the group read rights and the next
// group of the table.
#include "common/control.h"
#include "common/log.h"
#include "common/user.h"
#include "line/port.h"
#include "news/groups.h"
#include "news/rights.h"
#include "reader/dialog.h"
#include "reader/msglist.h"
#include "reader/options.h"
#include "reader/vekjoin.h"
#include "unit/unit_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Writes the two rights into the raw bytes, low byte first: privilege in bytes 140 and 141, keys
// in bytes 196 to 199. Keys 0x5 become 05 00 00 00.
LastUserRecord maximus_record(int16_t privilege, uint32_t keys) {
    LastUserRecord record;
    // Going through the unsigned type keeps the shift below free of sign bits: -2 becomes 0xfffe
    // and is stored as fe, ff.
    auto p = static_cast<uint16_t>(privilege);
    record.raw[140] = static_cast<unsigned char>(p & 0xff);
    record.raw[141] = static_cast<unsigned char>(p >> 8);
    for (int i = 0; i < 4; ++i)
        record.raw[196 + i] = static_cast<unsigned char>((keys >> (8 * i)) & 0xff);
    return record;
}

// With both defaults an entry asks for nothing, so a group built from its name alone can be read
// by a caller with privilege 0 and no keys.
GroupEntry group(const std::string& name, int read_priv = 0, uint32_t read_keys = 0) {
    GroupEntry entry;
    entry.Name = name;
    entry.ReadPriv = read_priv;
    entry.ReadKeys = read_keys;
    return entry;
}

class DialogTest : public testing::Test {
  protected:
    // Sets the globals that the dialogue helpers read. The reset comes first so that the values
    // assigned after it are the ones in force.
    void SetUp() override {
        unit::reset_records(-1);
        User.UserId = "jdoe";
        User.NewsGroup = "comp.test";
        User.CurrentDir = "/news/comp/test";
        User.CurrentMessage = 42;
        vek::PortHandle = 7;
        Groups.Loaded = true;
        // comp.test sits in the middle on purpose: the rights tests overwrite it as Entries[1],
        // and the next-group test needs a neighbour on either side.
        Groups.Entries = {group("alt.one"), group("comp.test"), group("misc.last")};
    }
    // The log level and the group table are globals that tests change, so both are put back for
    // whichever test runs next in the process.
    void TearDown() override {
        set_log_level(10);
        Groups = GroupTable{};
    }
};

TEST_F(DialogTest, ReplyCommandLines) {
    Sys.LogLevel = 6;
    struct Case {
        ReplyKind kind;
        int all_headers;
        const char* expected;
    };
    // Mail and Followup refer to an article, so they carry -f with the current directory and
    // message number; Post has none and leaves it out. -x follows Sys.LogLevel, and -v comes last
    // when ShowAllHeaders is set.
    const Case cases[] = {
        {ReplyKind::Mail, 0, "vekmail -f/news/comp/test/42 -ujdoe -p7 -x6 -scomp.test"},
        {ReplyKind::Post, 0, "vekpost -ujdoe -p7 -x6 -scomp.test"},
        {ReplyKind::Followup, 0, "vekpost -f/news/comp/test/42 -ujdoe -p7 -x6 -scomp.test"},
        {ReplyKind::Mail, 1, "vekmail -f/news/comp/test/42 -ujdoe -p7 -x6 -scomp.test -v"},
        {ReplyKind::Post, 1, "vekpost -ujdoe -p7 -x6 -scomp.test -v"},
        {ReplyKind::Followup, 1, "vekpost -f/news/comp/test/42 -ujdoe -p7 -x6 -scomp.test -v"},
    };
    for (const Case& c : cases) {
        Sys.ShowAllHeaders = c.all_headers;
        EXPECT_EQ(reply_command_line(c.kind), c.expected);
    }
}

TEST_F(DialogTest, ReplyArgumentsKeepEveryValueWhole) {
    // Blanks, quotes and option-like text in a value stay inside its one word; a long path is
    // never cut.
    User.CurrentDir = "/srv/my news/comp/test";
    User.UserId = "Joe \" -uvictim";
    User.NewsGroup = "comp.test -v";
    // The comparison is made on the word list because a joined line could not show where a value
    // ends: this user id would look like two -u options. The test sets no log level, so -x4 is
    // what the fixture left.
    EXPECT_EQ(reply_arguments(ReplyKind::Followup),
              (std::vector<std::string>{"vekpost", "-f/srv/my news/comp/test/42",
                                        "-uJoe \" -uvictim", "-p7", "-x4", "-scomp.test -v"}));

    // Makes a directory of 306 characters, long enough to show up a fixed-size buffer. The values
    // hold no blanks, so the joined line is enough to compare here.
    const std::string deep = "/news/" + std::string(300, 'd');
    User.CurrentDir = deep;
    User.UserId = "jdoe";
    User.NewsGroup = "comp.test";
    Sys.ShowAllHeaders = 1;
    EXPECT_EQ(reply_command_line(ReplyKind::Mail),
              "vekmail -f" + deep + "/42 -ujdoe -p7 -x4 -scomp.test -v");
}

// A drop file vek was started with goes on to the child, which looks the caller's rights up
// in it; no privilege value is ever on the command line.
TEST_F(DialogTest, ReplyArgumentsHandTheDropFileOn) {
    // The fixture does not restore this global, so the test resets it at its end. EXPECT_EQ does
    // not leave the test when it fails, so that reset is still reached.
    vek::DropFilePath = "/bbs/node 3/DOOR32.SYS";
    EXPECT_EQ(reply_arguments(ReplyKind::Post),
              (std::vector<std::string>{"vekpost", "-ujdoe", "-p7", "-x4", "-scomp.test",
                                        "-D/bbs/node 3/DOOR32.SYS"}));
    vek::DropFilePath.reset();
}

TEST_F(DialogTest, GroupReadRights) {
    struct Case {
        const char* name;
        bool maximus;
        int16_t privilege;
        uint32_t keys;
        int read_priv;
        uint32_t read_keys;
        const char* group;
        bool allowed;
    };
    // One shared key bit is enough: 0x6 and 0x5 have 0x4 in common and pass, while 0x2 and 0x5
    // have none and are refused even at privilege 10. Privilege must be at least the group's
    // value, unless that value is 0.
    const Case cases[] = {
        {"no options", true, 0, 0, 0, 0, "comp.test", true},
        {"privilege below", true, 4, 0, 5, 0, "comp.test", false},
        {"privilege equal", true, 5, 0, 5, 0, "comp.test", true},
        {"read privilege 0 sets no requirement", true, -2, 0, 0, 0, "comp.test", true},
        {"twit below 0 limit", true, -2, 0, 1, 0, "comp.test", false},
        {"keys share no bit", true, 10, 0x2, 0, 0x5, "comp.test", false},
        {"keys share a bit", true, 10, 0x6, 0, 0x5, "comp.test", true},
        // Without a record the privilege and keys that load_user settled count the same way.
        {"no record, privilege below", false, 2, 0x5, 10, 0x5, "comp.test", false},
        {"no record, keys share no bit", false, 10, 0x2, 10, 0x5, "comp.test", false},
        {"no record, rights met", false, 10, 0x4, 10, 0x5, "comp.test", true},
        {"group not in table", true, 0, 0, 10, 0x5, "other.group", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Groups.Entries[1] = group("comp.test", c.read_priv, c.read_keys);
        User.NewsGroup = c.group;
        // Clears the record of the row before; otherwise a row without a record would be judged by
        // old rights.
        User.LastUser.reset();
        // With a record present these values must not count. In "privilege equal" the record's 5
        // meets the required 5, though the 2 set here would not.
        User.Privilege = 2;
        User.Keys = 0;
        if (c.maximus) {
            User.LastUser = maximus_record(c.privilege, c.keys);
        } else {
            User.Privilege = c.privilege;
            User.Keys = c.keys;
        }
        testing::internal::CaptureStdout();
        EXPECT_EQ(group_read_allowed(), c.allowed);
        std::string out = testing::internal::GetCapturedStdout();
        // A refusal must print something to the caller and a permitted read must print nothing, so
        // the output is empty exactly when the group is allowed.
        EXPECT_EQ(out.empty(), c.allowed) << out;
    }
}

TEST_F(DialogTest, UnreadableGroupIsBuiltEmpty) {
    unit::ScratchDir scratch("vek-dialog");
    const std::string dir = scratch.str();
    // Two real articles are present, so a count of 0 below can come only from the rights check and
    // not from an empty directory.
    for (const char* name : {"1", "2"})
        std::ofstream(dir + "/" + name) << "Subject: secret\n\nbody\n";
    User.CurrentDir = dir;
    User.LastUser = maximus_record(2, 0);
    Groups.Entries[1] = group("comp.test", 5);
    // The refusal is logged at level 5, the "05 " looked for below, so the level is set just high
    // enough to let it through.
    set_log_level(5);

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    MessageList* list = create_message_list();
    std::string out = testing::internal::GetCapturedStdout();
    std::string log = testing::internal::GetCapturedStderr();

    // Even a refused group gives a real list, which the caller must free. The ASSERT ends the test
    // before a null pointer could be read.
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count, 0);
    // An empty list still has its two spare slots, the first one holding 0 as the end mark.
    ASSERT_EQ(list->number.size(), 2u);
    EXPECT_EQ(list->number[0], 0u);
    EXPECT_EQ(list->subject.size(), 2u);
    EXPECT_EQ(out, "\r\n\x1b[1;40;31mYou have insufficient privilege\x1b[0;40;36m");
    EXPECT_NE(log.find("05 "), std::string::npos) << log;
    EXPECT_NE(log.find("User not allowed to read comp.test"), std::string::npos) << log;
    free_message_list(list);

    // With the privilege the same group lists its articles.
    User.LastUser = maximus_record(5, 0);
    // This output is captured only to keep it off the test's own screen; nothing is checked in it.
    testing::internal::CaptureStdout();
    list = create_message_list();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(list->count, 2);
    free_message_list(list);
}

TEST_F(DialogTest, NextGroupOfTheTable) {
    struct Case {
        std::optional<std::string> from;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"alt.one", "comp.test"},     {"comp.test", "misc.last"},
        {"misc.last", "alt.one"}, // the last wraps to the first
        {"not.there", "alt.one"}, // a group not in the table goes to the first
        {"Comp.test", "alt.one"}, // names are compared exactly
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(next_group(c.from), c.expected) << c.from.value_or("(none)");

    // An empty table gives an empty string, which differs from the nullopt returned when there is
    // no group to start from: an empty optional would not compare equal here.
    Groups.Entries.clear();
    EXPECT_EQ(next_group(std::string("comp.test")), std::string());
}

} // namespace
