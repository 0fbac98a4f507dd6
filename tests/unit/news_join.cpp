// The join file, moving between joined groups, and group directories.
#include "common/control.h"
#include "news/join.h"
#include "common/log.h"
#include "news/newstree.h"
#include "line/port.h"
#include "common/user.h"

#include "unit/unit_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Output to the caller goes out with every LF as CR LF.
constexpr const char* BrightRed = "\x1b[1;40;31m";
constexpr const char* Cyan = "\x1b[0;40;36m";

// Gives each test its own user base with a directory for the user jdoe, so that read_join_file and
// update_user_join work on a real file there. The join list jl and the User and Sys records are
// globals shared with the code under test, which is why SetUp puts them in a known state before
// each test.
class JoinTest : public testing::Test {
  protected:
    void SetUp() override {
        unit::reset_records(-1);
        base_ = scratch_.path();
        // The user's directory must exist beforehand, because update_user_join does not create
        // one: UnwritableFileLeavesTheOldOne relies on that.
        fs::create_directories(base_ + "/jdoe");
        Sys.UserBase = base_;
        Sys.NewsBase = "/news";
        User.UserId = "jdoe";
    }
    void TearDown() override { set_log_level(10); }

    // Built from the fixed name jdoe and not from User.UserId, so it still points at the same file
    // when a test switches the user.
    std::string join_path() const { return base_ + "/jdoe/Join.Vek"; }
    // Replaces the whole file. The temporary stream is closed at the end of the statement, so the
    // text is on disk before the next read_join_file.
    void write_join(const std::string& text) const { std::ofstream(join_path()) << text; }
    // A missing file gives an empty string, just like an empty one; tests that care about the
    // difference ask fs::exists.
    std::string read_join() const {
        std::ifstream in(join_path());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Reads the join file "a 1 ra", "b 2 rb", "c 3" with the given group current.
    void three_groups(const char* current) {
        write_join("a 1 ra\nb 2 rb\nc 3\n");
        // With null the current group stays as the test left it. It has to be set before the read,
        // since read_join_file looks up the message number and rest for it.
        if (current)
            User.NewsGroup = current;
        read_join_file();
    }

    unit::ScratchDir scratch_{"vek-join"};

    std::string base_;
};

// A line counts only if it starts with a letter. Blanks or tabs part the group from its number, a
// missing number reads as 0, and one separator after the number is dropped while the rest is kept
// as it is: "7  two words " gives " two words ".
TEST_F(JoinTest, ReadsEachKindOfLine) {
    struct Case {
        const char* line;
        bool read;
        const char* group;
        long current;
        std::optional<std::string> rest;
    };
    const Case cases[] = {
        {"comp.os.misc 120\n", true, "comp.os.misc", 120, std::nullopt},
        {"alt.test 7 xyz\n", true, "alt.test", 7, "xyz"},
        {"alt.test 7  two words \n", true, "alt.test", 7, " two words "},
        {"comp.os.misc 120 \n", true, "comp.os.misc", 120, std::nullopt},
        {"alt.tabs\t\t9\tx\n", true, "alt.tabs", 9, "x"},
        {"alt.alone\n", true, "alt.alone", 0, std::nullopt},
        {"alt.last 5 end", true, "alt.last", 5, "end"},
        {"Alt.Caps 3\r\n", true, "Alt.Caps", 3, std::nullopt},
        {"; comment\n", false, "", 0, std::nullopt},
        {"5 comp.digit 3\n", false, "", 0, std::nullopt},
        {" comp.blank 3\n", false, "", 0, std::nullopt},
        {"\n", false, "", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        write_join(c.line);
        // The previous case may have set a current group; clearing it lets each read choose
        // afresh.
        User.NewsGroup.reset();
        read_join_file();
        if (!c.read) {
            EXPECT_TRUE(jl.empty());
            continue;
        }
        ASSERT_EQ(jl.size(), 1u);
        EXPECT_EQ(jl[0].Group, c.group);
        EXPECT_EQ(jl[0].Current, c.current);
        // Rest is optional, so a line that ends in a blank after its number must give no value,
        // not an empty string.
        EXPECT_EQ(jl[0].Rest, c.rest);
        EXPECT_EQ(jl[0].Joined, 1);
    }
}

// With no current group set, the first entry read becomes the current one. Comments and empty
// lines are not kept in the list, so the rewrite loses them, and an entry without a rest is
// written with a blank after its number.
TEST_F(JoinTest, WritesBackWhatItRead) {
    write_join("; my groups\ncomp.os.misc 120\n\nalt.test 7 xyz\n");
    read_join_file();
    EXPECT_EQ(*User.NewsGroup, "comp.os.misc");
    EXPECT_EQ(User.CurrentMessage, 120);
    EXPECT_EQ(User.CurrentDir, "/news/comp/os/misc");
    update_user_join();
    EXPECT_EQ(read_join(), "comp.os.misc 120 \nalt.test 7 xyz\n");
    EXPECT_FALSE(fs::exists(join_path() + ".new"));

    // update_user_join takes the number for the current group from User.CurrentMessage; the other
    // entries keep the one they were read with.
    User.CurrentMessage = 130;
    update_user_join();
    EXPECT_EQ(read_join(), "comp.os.misc 130 \nalt.test 7 xyz\n");
}

TEST_F(JoinTest, RewriteKeepsEveryGroupWhateverTheLinesHold) {
    // A NUL ends what is seen of its line but never swallows the next line; CRs at the end
    // of a line (after its rest or its group) do not make the next rewrite differ.
    struct Case {
        std::string file, written;
    };
    // The explicit length 21 carries the NUL and what follows it into the string. In the last case
    // the 253 letters and a blank fill the 254 characters a written line may have before its LF,
    // so the number 0 is cut off.
    const Case cases[] = {
        {std::string("comp.a 1 x\0y\nalt.b 2\n", 21), "comp.a 1 x\nalt.b 2 \n"},
        {"comp.a 1 x\r\r\nalt.b 2 y\r", "comp.a 1 x\nalt.b 2 y\n"},
        // CRs before the end of a line that holds only a group: the group never ends in one.
        {"comp.a\r\r\nalt.b\r", "comp.a 0 \nalt.b 0 \n"},
        // A group of a whole line's length whose last character is a CR.
        {std::string(253, 'g') + "\r", std::string(253, 'g') + " \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.file));
        write_join(c.file);
        User.NewsGroup.reset();
        read_join_file();
        update_user_join();
        EXPECT_EQ(read_join(), c.written);
        // The second round starts from the program's own output and must reproduce it exactly, so
        // repeated rewrites do not wear the file down.
        User.NewsGroup.reset();
        read_join_file();
        update_user_join();
        EXPECT_EQ(read_join(), c.written);
    }
}

TEST_F(JoinTest, NoFileAndNoGroupGiveJunk) {
    // Leftovers from an earlier group, set so that the checks below show both being cleared and
    // not merely unset.
    User.CurrentMessage = 44;
    User.JoinText = "old";
    read_join_file();
    EXPECT_TRUE(jl.empty());
    EXPECT_EQ(User.NewsGroup, "junk");
    EXPECT_EQ(User.CurrentDir, "/news/junk");
    EXPECT_EQ(User.CurrentMessage, 0);
    EXPECT_FALSE(User.JoinText);
}

// The setting is matched against the list in any letter case but keeps its own spelling. A group
// that is not in the list stays current, with message 0 and no text.
TEST_F(JoinTest, CurrentGroupComesFromTheSettings) {
    struct Case {
        const char* setting;
        long message;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"alt.test", 7, "xyz"},
        {"ALT.TEST", 7, "xyz"},
        {"comp.other", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        write_join("comp.os.misc 120\nalt.test 7 xyz\n");
        User.NewsGroup = c.setting;
        read_join_file();
        EXPECT_EQ(User.NewsGroup, c.setting);
        EXPECT_EQ(User.CurrentMessage, c.message);
        EXPECT_EQ(User.JoinText, c.text);
    }
}

// On reading, the later "a.b" supplies message 2 and the text "second". On writing, both entries
// take the current message 9, and each keeps its own rest.
TEST_F(JoinTest, LastDuplicateWinsAndBothAreUpdated) {
    write_join("a.b 1 first\nc.d 5\na.b 2 second\n");
    User.NewsGroup = "a.b";
    read_join_file();
    ASSERT_EQ(jl.size(), 3u);
    EXPECT_EQ(User.CurrentMessage, 2);
    EXPECT_EQ(User.JoinText, "second");
    User.CurrentMessage = 9;
    update_user_join();
    EXPECT_EQ(read_join(), "a.b 9 first\nc.d 5 \na.b 9 second\n");
}

TEST_F(JoinTest, OverlongLineIsCutOnWritingAndNeverReadAsTwoEntries) {
    JoinEntry entry;
    entry.Group = "comp.long";
    entry.Current = 3;
    entry.Rest = std::string(300, 'x');
    jl.push_back(entry);
    User.NewsGroup = "comp.long";
    User.CurrentMessage = 3;
    update_user_join();
    std::string text = read_join();
    // The whole line would be 12 characters of "comp.long 3 " and 300 of rest; it is cut to 254
    // and the LF makes 255.
    EXPECT_EQ(text.size(), 255u);
    EXPECT_EQ(text.back(), '\n');

    // A longer line from elsewhere: its tail, though it starts with a letter, is no group.
    write_join("comp.long 3 " + std::string(250, 'y') + "tail.group 9\nalt.next 1\n");
    read_join_file();
    ASSERT_EQ(jl.size(), 2u);
    EXPECT_EQ(jl[0].Group, "comp.long");
    EXPECT_EQ(jl[1].Group, "alt.next");
}

// When the new file cannot be written, the update gives up without creating the directory, and the
// join file already there keeps its text.
TEST_F(JoinTest, UnwritableFileLeavesTheOldOne) {
    write_join("a 1\n");
    read_join_file();
    User.UserId = "nobody"; // no such directory
    update_user_join();
    EXPECT_FALSE(fs::exists(base_ + "/nobody"));
    User.UserId = "jdoe";
    EXPECT_EQ(read_join(), "a 1\n");
}

TEST_F(JoinTest, StepGroupWrapsBothWays) {
    struct Case {
        const char* current; // null: the current group is not in the list
        char direction;
        const char* group;
        long message;
    };
    // Stepping past either end wraps round. From a group outside the list, '+' goes to the first
    // entry and '-' to the last.
    const Case cases[] = {
        {"c", '+', "a", 1}, {"a", '-', "c", 3},       {"b", '+', "c", 3},
        {"b", '-', "a", 1}, {"missing", '+', "a", 1}, {"missing", '-', "c", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.current) + c.direction);
        three_groups(c.current);
        // Capture starts after the file is read, so the comparison covers the output of step_group
        // alone.
        testing::internal::CaptureStdout();
        step_group(c.direction);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  std::string("\r\n") + BrightRed + "Changed to newsgroup " + c.group);
        EXPECT_EQ(User.NewsGroup, c.group);
        EXPECT_EQ(User.CurrentMessage, c.message);
        EXPECT_EQ(User.CurrentDir, std::string("/news/") + c.group);
        // The blank after "c 3" is missing from the text three_groups writes, so finding it here
        // shows that step_group has rewritten the file itself.
        EXPECT_EQ(read_join(), "a 1 ra\nb 2 rb\nc 3 \n");
    }
}

// With nothing to step to, step_group prints nothing, keeps the group "junk" chosen by the read,
// and writes no file.
TEST_F(JoinTest, StepGroupOnEmptyListDoesNothing) {
    read_join_file();
    testing::internal::CaptureStdout();
    step_group('+');
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(User.NewsGroup, "junk");
    EXPECT_FALSE(fs::exists(join_path()));
}

// Walks a, b, c, a, c, b, a. Leaving a group stores its message in its entry and entering one
// loads message and rest from the entry, so the 50 set on a must survive the whole round.
TEST_F(JoinTest, MovingAroundKeepsEveryRestAndRecordsTheMessage) {
    three_groups("a");
    EXPECT_EQ(User.JoinText, "ra");
    User.CurrentMessage = 50;
    testing::internal::CaptureStdout();
    step_group('+');
    EXPECT_EQ(User.JoinText, "rb");
    step_group('+');
    EXPECT_FALSE(User.JoinText);
    step_group('+');
    EXPECT_EQ(User.JoinText, "ra");
    change_group("C");
    EXPECT_FALSE(User.JoinText);
    // The current group is now spelt "C", yet the step back still starts from entry c and arrives
    // at b.
    step_group('-');
    EXPECT_EQ(User.JoinText, "rb");
    step_group('-');
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(User.NewsGroup, "a");
    EXPECT_EQ(User.CurrentMessage, 50);
    EXPECT_EQ(User.JoinText, "ra");
    EXPECT_EQ(read_join(), "a 50 ra\nb 2 rb\nc 3 \n");
}

// A group not yet in the list goes in right after the current one: b is at index 1, so the new
// entry takes 2 and c moves to 3. It starts unjoined and is therefore left out of the file, while
// the message 8 of the group being left is saved.
TEST_F(JoinTest, ChangeGroupToANewGroupInsertsItUnjoined) {
    three_groups("b");
    User.CurrentMessage = 8;
    testing::internal::CaptureStdout();
    change_group("new.group");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(jl.size(), 4u);
    EXPECT_EQ(jl[2].Group, "new.group");
    EXPECT_EQ(jl[2].Joined, 0);
    EXPECT_EQ(jl[3].Group, "c");
    EXPECT_EQ(User.NewsGroup, "new.group");
    EXPECT_EQ(User.CurrentMessage, 0);
    EXPECT_FALSE(User.JoinText);
    EXPECT_EQ(User.CurrentDir, "/news/new/group");
    EXPECT_EQ(read_join(), "a 1 ra\nb 8 rb\nc 3 \n");

    User.CurrentMessage = 4;
    // Joining marks the entry already in the list, so the next update writes it at its place
    // between b and c.
    join_current_group();
    update_user_join();
    EXPECT_EQ(read_join(), "a 1 ra\nb 8 rb\nnew.group 4 \nc 3 \n");
}

// The current group has no place in the list to insert after, so the new entry goes to the end.
TEST_F(JoinTest, ChangeGroupFromOutsideTheListAppends) {
    three_groups("elsewhere");
    change_group("z.new");
    ASSERT_EQ(jl.size(), 4u);
    EXPECT_EQ(jl[3].Group, "z.new");
}

TEST_F(JoinTest, ChangeGroupFindsAnyCaseAndKeepsTheCallersSpelling) {
    write_join("alt.test 7 xyz\ncomp.os.misc 120 r\n");
    read_join_file();
    change_group("COMP.OS.MISC");
    EXPECT_EQ(jl.size(), 2u);
    EXPECT_EQ(User.NewsGroup, "COMP.OS.MISC");
    EXPECT_EQ(User.CurrentMessage, 120);
    EXPECT_EQ(User.JoinText, "r");
    // The update also finds the entry in any letter case, and the file keeps its own spelling of
    // the group while taking the new number.
    User.CurrentMessage = 121;
    update_user_join();
    EXPECT_EQ(read_join(), "alt.test 7 xyz\ncomp.os.misc 121 r\n");
}

// Toggling flips Joined between 1 and 0 and leaves the entry in the list, which is what makes
// rejoining possible.
TEST_F(JoinTest, ToggleLeavesAndRejoins) {
    three_groups("b");
    testing::internal::CaptureStdout();
    toggle_current_group();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              std::string("\r\n") + BrightRed + "Unjoined from \"b\"");
    EXPECT_EQ(jl[1].Joined, 0);
    testing::internal::CaptureStdout();
    toggle_current_group();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              std::string("\r\n") + Cyan + "Re-joined to \"b\"");
    EXPECT_EQ(jl[1].Joined, 1);

    // For a group without an entry, neither toggling nor joining prints anything.
    User.NewsGroup = "not.joined";
    testing::internal::CaptureStdout();
    toggle_current_group();
    join_current_group();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// A left group drops out of the file at the next write but stays in jl, with its rest, until the
// file is read again; until then stepping still stops at it.
TEST_F(JoinTest, LeftGroupIsStillVisitedButNotWritten) {
    three_groups("b");
    testing::internal::CaptureStdout();
    toggle_current_group();
    step_group('+');
    EXPECT_EQ(read_join(), "a 1 ra\nc 3 \n");
    step_group('-');
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(User.NewsGroup, "b");
    EXPECT_EQ(User.JoinText, "rb");

    User.NewsGroup.reset();
    read_join_file();
    ASSERT_EQ(jl.size(), 2u);
    EXPECT_EQ(jl[1].Group, "c");
}

// Dots become slashes below Sys.NewsBase, and the name ends at its first blank or tab. Format 0
// shortens long parts, as "programmer" to "programm"; formats 1 and 2 keep them whole.
TEST_F(JoinTest, GroupDirectory) {
    struct Case {
        int format;
        std::vector<std::string> replace;
        const char* name;
        const char* path;
    };
    // Each replacement entry is the text to find, blanks or tabs, and the new text; further words
    // are ignored. With two entries, "/news/comp/os/os" becomes "/c/os/os" and then "/d/os". An
    // entry whose text is not found changes nothing.
    const Case cases[] = {
        {0, {}, "comp.os.os2.programmer.misc", "/news/comp/os/os2/programm/misc"},
        {0, {}, "abcdefghij.klmnopqrs", "/news/abcdefghi/klmnopqr"},
        {1, {}, "abcdefghij.klmnopqrs", "/news/abcdefghij/klmnopqrs"},
        {2, {}, "abcdefghij.klmnopqrs", "/news/abcdefghij/klmnopqrs"},
        {0, {}, "comp.test 120 rest", "/news/comp/test"},
        {0, {}, "comp.test\tx", "/news/comp/test"},
        {0, {}, "junk", "/news/junk"},
        {0, {"/news/comp /spool/COMP"}, "comp.os.misc", "/spool/COMP/os/misc"},
        // In order, each on the result of the ones before, once each.
        {0, {"/news/comp /c", "/c/os /d"}, "comp.os.os", "/d/os"},
        {0, {"os OS"}, "comp.os.os", "/news/comp/OS/os"},
        {0, {"/news/comp\t  /x   trailing"}, "comp.a", "/x/a"},
        {0, {"absent /x"}, "comp.a", "/news/comp/a"},
        // No replacement word, no text to find, or an empty slot that ends the entries.
        {0, {"/news", "/news /n"}, "comp.a", "/n/comp/a"},
        {0, {" /x", "/news /n"}, "comp.a", "/n/comp/a"},
        {0, {"", "/news /n"}, "comp.a", "/news/comp/a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both settings are assigned for every case, so none inherits the format or replacements
        // of the one before.
        Sys.ListFormat = c.format;
        Sys.Replace = c.replace;
        EXPECT_EQ(group_directory(c.name), c.path);
    }
}

} // namespace
