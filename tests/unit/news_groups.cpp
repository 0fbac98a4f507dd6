// The newsgroup table: list files, options, sorting and look-up.
#include "common/control.h"
#include "news/groups.h"
#include "common/log.h"
#include "common/strings.h"
#include "common/textfile.h"

#include "unit/unit_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Each test writes its own list files into a scratch folder that Sys.SystemDir points at. Groups
// and Sys are global, so a test that needs a clean table puts a new GroupTable in Groups before it
// loads or fills it.
class GroupsTest : public testing::Test {
  protected:
    void SetUp() override {
        unit::reset_records(-1);
        dir_ = scratch_.path();
        Sys.SystemDir = dir_;
    }
    void TearDown() override { set_log_level(10); }

    void write(const std::string& name, const std::string& text) const {
        std::ofstream(dir_ + "/" + name) << text;
    }
    // Loads the list files and returns the names in table order.
    std::vector<std::string> load(const char* news_list) {
        Groups = GroupTable{};
        Sys.NewsList = news_list;
        load_group_table();
        std::vector<std::string> names;
        for (const GroupEntry& e : Groups.Entries)
            names.push_back(e.Name);
        return names;
    }
    const GroupEntry& entry(const std::string& name) const {
        // EXPECT_GE only records a missing name and goes on, so index 0 stands in for -1; at()
        // then throws if the table is empty instead of reading outside it.
        int i = find_group(name);
        EXPECT_GE(i, 0) << name;
        return Groups.Entries.at(i < 0 ? 0 : i);
    }

    unit::ScratchDir scratch_{"vek-groups"};

    std::string dir_;
};

using Names = std::vector<std::string>;

TEST_F(GroupsTest, NewsListNamesTheFilesInOrder) {
    write("active", "b.one\n");
    write("local", "a.two\n");
    // Plus, space and tab separate the names, and empty pieces are passed over. The result is in
    // name order, not file order: a.two comes first although its file is named last.
    for (const char* list : {"active+local", "active local", "active\tlocal", "+active++local+",
                             "active+missing+local"}) {
        SCOPED_TRACE(list);
        EXPECT_EQ(load(list), (Names{"a.two", "b.one"}));
    }
}

TEST_F(GroupsTest, MissingListIsLoggedAndReadAgainOnce) {
    write("local", "a.two\n");
    set_log_level(0);
    const std::string missing = "Unable to read newsgroup list " + dir_ + "/active: ";
    // Missing for good: logged with its name, tried once more; the other file is still read.
    testing::internal::CaptureStderr();
    Groups = GroupTable{};
    Sys.NewsList = "active+local";
    // False reports the list that stayed unread, although the group from local is in the table.
    EXPECT_FALSE(load_group_table());
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(missing), std::string::npos) << log;
    EXPECT_NE(log.find("going on without it"), std::string::npos) << log;
    ASSERT_EQ(Groups.Entries.size(), 1u);

    // Renamed into place during the wait, as a program that rewrites it does: read.
    std::thread rewriter([this] {
        // The delay lets the first try find no active file and the second one find it, so the
        // pause between the tries has to be longer than 100 ms. Writing under another name and
        // renaming means that a reader sees either no file or the complete one.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        write("active.new", "b.one 0000000002 0000000001 y\n");
        fs::rename(dir_ + "/active.new", dir_ + "/active");
    });
    testing::internal::CaptureStderr();
    Groups = GroupTable{};
    EXPECT_TRUE(load_group_table());
    rewriter.join();
    log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(missing), std::string::npos) << log;
    EXPECT_EQ(log.find("going on without it"), std::string::npos) << log;
    EXPECT_EQ(Groups.Entries.size(), 2u);
}

TEST_F(GroupsTest, AbsoluteListNameIsUsedAsItIs) {
    const unit::ScratchDir elsewhere("vek-groups-active");
    std::ofstream(elsewhere / "active") << "c.three\n";
    write("local", "a.two\n");
    const std::string list = "local+" + elsewhere.str() + "/active";
    EXPECT_EQ(load(list.c_str()), (Names{"a.two", "c.three"}));
}

TEST_F(GroupsTest, NoNewsListLoadsAnEmptyTable) {
    EXPECT_EQ(group_is_moderated("comp.test"), 0);
    EXPECT_TRUE(Groups.Loaded);
    EXPECT_TRUE(Groups.Entries.empty());
    EXPECT_EQ(find_group("comp.test"), -1);
}

TEST_F(GroupsTest, DefaultLinesGovernLaterLinesAndLaterFiles) {
    // A DEFAULT line changes only the options it names, for the lines below it. comp.plain comes
    // before the first one and has the built-in 200 and 0; comp.test gets 50 and 1. The second
    // DEFAULT sets keep to 10 and says nothing of /mod, so comp.two is 10 and still 1. The /keep=0
    // of comp.other holds for that line alone, and local.a in the next file is back at 10.
    write("active", "comp.plain\n"
                    "DEFAULT /keep=50 /mod\n"
                    "comp.test\n"
                    "DEFAULT /keep=10 /rpriv=sysop /pkeys=AB\n"
                    "comp.two\n"
                    "comp.other /keep=0\n");
    write("local", "local.a\n");
    load("active+local");
    struct Case {
        const char* name;
        int keep;
        int moderated;
    };
    const Case cases[] = {
        {"comp.plain", 200, 0}, {"comp.test", 50, 1}, {"comp.two", 10, 1},
        {"comp.other", 0, 1},   {"local.a", 10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GroupEntry& e = entry(c.name);
        EXPECT_EQ(e.Keep, c.keep);
        EXPECT_EQ(e.Moderated, c.moderated);
        // Access options of a DEFAULT line are not handed on to the groups.
        EXPECT_EQ(e.ReadPriv, 0);
        EXPECT_EQ(e.PostKeys, 0u);
        EXPECT_EQ(e.Low, -1);
        EXPECT_EQ(e.High, -1);
        EXPECT_EQ(e.Next, 0);
    }
}

TEST_F(GroupsTest, GroupLineOptions) {
    struct Case {
        const char* options;
        int keep, moderated, read_priv, post_priv;
        const char *read_keys, *post_keys;
    };
    // Option names ignore letter case. /moderated counts like /mod, while /mo is passed over like
    // an unknown word. Privileges are given by name and stored as numbers: normal is 2, sysop is
    // 10.
    const Case cases[] = {
        {"", 200, 0, 0, 0, "", ""},
        {"/MOD", 200, 1, 0, 0, "", ""},
        {"/moderated", 200, 1, 0, 0, "", ""},
        {"/mo", 200, 0, 0, 0, "", ""},
        {"/KEEP=7 unknown /other=3", 7, 0, 0, 0, "", ""},
        {"/rpriv=normal /ppriv=Sysop", 200, 0, 2, 10, "", ""},
        {"/rkeys=AB\t/pkeys=18", 200, 0, 0, 0, "AB", "18"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        write("active", std::string("comp.test ") + c.options + "\n");
        load("active");
        const GroupEntry& e = entry("comp.test");
        EXPECT_EQ(e.Keep, c.keep);
        EXPECT_EQ(e.Moderated, c.moderated);
        EXPECT_EQ(e.ReadPriv, c.read_priv);
        EXPECT_EQ(e.PostPriv, c.post_priv);
        EXPECT_EQ(e.ReadKeys, parse_keys(c.read_keys));
        EXPECT_EQ(e.PostKeys, parse_keys(c.post_keys));
    }
}

TEST_F(GroupsTest, WhichLinesAreGroups) {
    // Four lines are left out for their first character, which is a capital, #, a space or a
    // digit, and one because it is empty. A single letter is name enough, the CR is not part of
    // dos.group, and the last line needs no newline.
    write("active", "Comp.test\n"
                    "# comp.test\n"
                    " comp.blank\n"
                    "1comp\n"
                    "\n"
                    "x\n"
                    "dos.group\r\n" +
                        // The tail of an over-long line is not a line of its own.
                        std::string("comp.long ") + std::string(250, ' ') + "tail.group\n" +
                        "last.group");
    EXPECT_EQ(load("active"), (Names{"comp.long", "dos.group", "last.group", "x"}));
}

// A long file of awkward lines (blank, CR LF, over-long, exactly one read long, NULs, control
// characters and bytes above 127 inside words, tabs and CRs between words) gives the groups
// that the line reader of the text files sees in it, wherever the lines fall in the file.
TEST_F(GroupsTest, ListLinesAreTheLinesTheTextReaderSees) {
    // A fixed seed gives the same file on every run with the same C library, so a failure can be
    // repeated.
    std::srand(5);
    const std::string alphabet = std::string("ab.\x01\x0b\xe9 \t\r") + '\0';
    std::string text;
    for (int i = 0; i < 6000; ++i) {
        int kind = std::rand() % 8;
        std::string line = "g" + std::to_string(i);
        int length = kind == 0 ? std::rand() % 300 : std::rand() % 30;
        for (int k = 0; k < length; ++k)
            line += alphabet[static_cast<size_t>(std::rand()) % alphabet.size()];
        // Three characters are kept, so from number 100 on names can repeat: 1201 and 1209 would
        // both become g12. The number in keep then shows whether such entries stay in the order
        // read.
        if (kind == 1)
            line = line.substr(0, 3) + " /keep=" + std::to_string(i) + "\t/mod";
        if (kind == 2)
            line.resize(253, 'x'); // with its newline, exactly one read
        if (kind == 3)
            line.clear();
        text += line + (kind == 4 ? "\r\n" : "\n");
    }
    text += "g.last";
    write("active", text);

    // What the line reader gives: the first word of every line read that is a group line.
    std::vector<std::pair<std::string, int>> expected; // name, keep
    {
        FilePtr f = open_text_file(dir_ + "/active", "r");
        ASSERT_TRUE(f);
        std::string line;
        bool continuing = false;
        while (read_text_line(f.get(), line)) {
            bool tail = continuing;
            // A piece that does not end in a newline was cut by the reader, so the next piece is
            // the tail of the same line and names no group.
            continuing = line.empty() || line.back() != '\n';
            if (tail || line.size() <= 1)
                continue;
            chop_newline(line);
            size_t end = line.find_first_of(" \t\r\n");
            std::string name = line.substr(0, end);
            int keep = 200;
            if (size_t at = line.find("/keep="); at != std::string::npos)
                keep = std::atoi(line.c_str() + at + 6);
            expected.emplace_back(name, keep);
        }
    }
    // Stable, so that equal names keep the order they were read in. std::string compares bytes as
    // unsigned, which puts those above 127 last.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    load("active");
    ASSERT_EQ(Groups.Entries.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(Groups.Entries[i].Name, expected[i].first) << i;
        ASSERT_EQ(Groups.Entries[i].Keep, expected[i].second) << i;
    }
}

TEST_F(GroupsTest, TrnSyntax) {
    Sys.ListFormat = 1;
    // In this format the word after the two numbers decides: m makes a group moderated, and /keep
    // and /mod have no effect. Keep is 999999 for each group, Low and High are 0 and -1 whatever
    // the numbers say, and a line that is cut short still counts.
    write("active", "comp.z 120 100 m\n"
                    "comp.y 120 100 y /keep=5 /mod\n"
                    "comp.short 1\n");
    load("active");
    struct Case {
        const char* name;
        int moderated;
    };
    for (const Case& c : {Case{"comp.z", 1}, Case{"comp.y", 0}, Case{"comp.short", 0}}) {
        SCOPED_TRACE(c.name);
        const GroupEntry& e = entry(c.name);
        EXPECT_EQ(e.Moderated, c.moderated);
        EXPECT_EQ(e.Keep, 999999);
        EXPECT_EQ(e.Low, 0);
        EXPECT_EQ(e.High, -1);
    }
}

TEST_F(GroupsTest, SortedInByteOrder) {
    write("active", "b.x\na.y\na.\xe9t\na.Z\na.z\n");
    // Z is 0x5A, y 0x79, z 0x7A and the last one 0xE9, so bytes must be compared as unsigned; as
    // signed values 0xE9 would come first.
    EXPECT_EQ(load("active"), (Names{"a.Z", "a.y", "a.z", "a.\xe9t", "b.x"}));
    EXPECT_EQ(find_group("a.\xe9t"), 3);
    EXPECT_EQ(find_group("A.y"), -1);
}

// Many names with long shared prefixes, lengths around every eight bytes, bytes above 127 and
// repeated names: the table comes out in byte order, repeated names in the order read, and
// every look-up agrees with the traced binary search.
TEST_F(GroupsTest, LargeTableSortsAndFindsLikeTheBinarySearch) {
    std::srand(11);
    const char alphabet[] = "ab.\xe9";
    std::vector<std::pair<std::string, int>> lines; // name, keep (the line number)
    std::string text;
    for (int i = 0; i < 3000; ++i) {
        std::string name = "comp.";
        // Up to 25 letters after comp. make names of 5 to 30 bytes. Short ones are bound to
        // repeat, and the line number in keep tells them apart.
        int length = std::rand() % 26;
        for (int k = 0; k < length; ++k)
            name += alphabet[std::rand() % 4];
        lines.emplace_back(name, i);
        text += name + " /keep=" + std::to_string(i) + "\n";
    }
    write("active", text);
    load("active");
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    ASSERT_EQ(Groups.Entries.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        ASSERT_EQ(Groups.Entries[i].Name, lines[i].first) << i;
        ASSERT_EQ(Groups.Entries[i].Keep, lines[i].second) << i;
    }
    for (const auto& [name, keep] : lines) {
        // The search runs silent at -1 and traced at 14, and both must give the same index, even
        // where a repeated name offers several. Afterwards only the name is compared, not Keep,
        // since any of those entries is a correct hit.
        set_log_level(-1);
        int fast = find_group(name);
        set_log_level(14);
        testing::internal::CaptureStderr();
        int traced = find_group(name);
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(fast, traced) << name;
        ASSERT_EQ(Groups.Entries[fast].Name, name);
    }
    set_log_level(-1);
    EXPECT_EQ(find_group("comp.c"), -1);
}

// Names live in the table's arena: every one keeps its characters while more are added,
// across blocks and past a name larger than a block.
TEST_F(GroupsTest, NamesStayIntactAsTheArenaGrows) {
    Groups = GroupTable{};
    std::vector<std::pair<GroupName, std::string>> kept;
    for (int i = 0; i < 20000; ++i) {
        std::string name = "alt.arena." + std::string(i % 40, 'x') + std::to_string(i);
        if (i == 777)
            name = std::string(100000, 'h');
        // The local string is gone after each round, so the GroupName needs characters of its own;
        // the copy beside it is what it is checked against.
        kept.emplace_back(GroupName(name), name);
    }
    for (const auto& [held, name] : kept) {
        ASSERT_EQ(held, name);
        ASSERT_EQ(std::strlen(held.c_str()), name.size());
    }
}

// A table put together by hand after another was loaded is searched as it is.
TEST_F(GroupsTest, FindGroupAfterTheTableWasReplaced) {
    write("active", "comp.a\ncomp.b\ncomp.c\n");
    load("active");
    // The new table has as many entries as the old one, so a leftover from the first load would
    // not show by its size. comp.b was at 1 and is now at 0, and comp.a is gone.
    Groups = GroupTable{};
    Groups.Loaded = true;
    for (const char* name : {"comp.b", "comp.c", "comp.d"})
        Groups.Entries.push_back(GroupEntry{name});
    EXPECT_EQ(find_group("comp.a"), -1);
    EXPECT_EQ(find_group("comp.b"), 0);
    EXPECT_EQ(find_group("comp.d"), 2);
}

TEST_F(GroupsTest, FindGroupFindsEveryEntryOfEverySize) {
    // With single digits the names are already in byte order, as the search needs; g10 would sort
    // before g2. comp.a lies before every entry and comp.z after, which tries both ends, and size
    // 0 tries the empty table.
    for (int size = 0; size <= 9; ++size) {
        SCOPED_TRACE(size);
        Groups = GroupTable{};
        Groups.Loaded = true;
        for (int i = 0; i < size; ++i)
            Groups.Entries.push_back(GroupEntry{"comp.g" + std::to_string(i)});
        for (int i = 0; i < size; ++i)
            EXPECT_EQ(find_group("comp.g" + std::to_string(i)), i);
        EXPECT_EQ(find_group("comp.a"), -1);
        EXPECT_EQ(find_group("comp.z"), -1);
        EXPECT_EQ(find_group("Comp.g0"), -1);
    }
}

TEST_F(GroupsTest, GroupIsModeratedLoadsOnFirstUse) {
    write("active", "comp.mod /mod\ncomp.free\n");
    // Nothing loads the table beforehand; the first question does it. An unknown name counts as
    // not moderated.
    Sys.NewsList = "active";
    EXPECT_EQ(group_is_moderated("comp.mod"), 1);
    EXPECT_EQ(group_is_moderated("comp.free"), 0);
    EXPECT_EQ(group_is_moderated("comp.unknown"), 0);
    EXPECT_EQ(Groups.Entries.size(), 2u);
}

TEST_F(GroupsTest, DumpOnlyAboveLevel25) {
    write("active", "comp.test /keep=12 /mod\n");
    for (int level : {25, 26}) {
        SCOPED_TRACE(level);
        set_log_level(level);
        testing::internal::CaptureStderr();
        load("active");
        std::string log = testing::internal::GetCapturedStderr();
        // comp.test has 9 characters and 31 spaces fill it up to 40; the numbers after k, h and l
        // are set to the right in 6 columns.
        std::string line =
            "0000 - comp.test" + std::string(31, ' ') + "   m=1 k=    12 h=    -1 l=    -1\n";
        EXPECT_EQ(log.find(line) != std::string::npos, level == 26) << log;
    }
}

} // namespace
