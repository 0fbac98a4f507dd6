#include "common/control.h"
#include "common/log.h"
#include "common/user.h"

#include <gtest/gtest.h>

#include "unit/unit_support.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using unit::read_file;
using unit::write_file;

// The time of a rewrite differs from run to run: every "%H:%M:%S  %d %b %y" stamp is shown
// as T.
std::string mask_times(const std::string& text) {
    static const std::string shape = "00:00:00  00 Aaa 00";
    auto fits = [&](size_t at) {
        for (size_t i = 0; i < shape.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(text[at + i]);
            bool ok = shape[i] == '0'   ? std::isdigit(c) != 0
                      : shape[i] == 'A' ? std::isupper(c) != 0
                      : shape[i] == 'a' ? std::islower(c) != 0
                                        : c == static_cast<unsigned char>(shape[i]);
            if (!ok)
                return false;
        }
        return true;
    };
    std::string masked;
    for (size_t at = 0; at < text.size();) {
        if (at + shape.size() <= text.size() && fits(at)) {
            masked += 'T';
            at += shape.size();
        } else {
            masked += text[at++];
        }
    }
    return masked;
}

class UserTest : public ::testing::Test {
  protected:
    void SetUp() override {
        unit::reset_records(1);
        root_ = scratch_.path();
        fs::create_directories(root_ / "users");
        Sys.UserBase = (root_ / "users").string();
        Sys.SystemDir = (root_ / "vek").string();
        ::unsetenv("MUSER");
        ::unsetenv("TASK");
    }
    fs::path user_file(const std::string& id = "jdoe", const char* name = "User.Vek") {
        return root_ / "users" / id / name;
    }
    void load(const std::string& content, const std::string& id = "jdoe") {
        write_file(user_file(id), content);
        load_user(id);
    }

    unit::ScratchDir scratch_{"vek-user"};

    fs::path root_;
};

TEST_F(UserTest, LoadReadsSettingsFile) {
    struct Case {
        std::string file;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"ShortName: Jo\nFullName: Jo Doe\nCols: 132\nRows: 50\n",
         [] {
             EXPECT_EQ(User.ShortName, "Jo");
             EXPECT_EQ(User.FullName, "Jo Doe");
             EXPECT_EQ(User.Cols, 132);
             EXPECT_EQ(User.Rows, 50);
         }},
        {"hotkeys: 0\nMOREAFTERHEADER: 1\n",
         [] {
             EXPECT_EQ(User.Hotkeys, 0);
             EXPECT_EQ(User.MoreAfterHeader, 1);
         }},
        {"Hotkeys: 1\nMoreAfterHeader: 1\n",
         [] {
             EXPECT_EQ(User.Hotkeys, 1);
             EXPECT_EQ(User.MoreAfterHeader, 1);
         }},
        {"NewsGroup: comp.os.misc   \nPrompt: > \n",
         [] {
             EXPECT_EQ(User.NewsGroup, "comp.os.misc");
             EXPECT_EQ(User.Prompt, "> ");
         }},
        {"Rows: \n", [] { EXPECT_EQ(User.Rows, 0); }},
        {"Rows:24\nCols:100\n",
         [] {
             EXPECT_EQ(User.Rows, 24);
             EXPECT_EQ(User.Cols, 80);
         }},
        {"Rows: 30\nrows: 40\n", [] { EXPECT_EQ(User.Rows, 40); }},
        {"; Rows: 10\n% Cols: 10\n",
         [] {
             EXPECT_EQ(User.Rows, 24);
             EXPECT_EQ(User.Cols, 80);
         }},
        {"Cols: 100\r\nPrompt: a b\r\n",
         [] {
             EXPECT_EQ(User.Cols, 100);
             EXPECT_EQ(User.Prompt, "a b");
         }},
        // A last line without a newline keeps its last character.
        {"Rows: 30\nPrompt: abc", [] { EXPECT_EQ(User.Prompt, "abc"); }},
        // A NewsGroup line with blanks only gives an empty group, not text beyond the line.
        {"NewsGroup:    \n", [] { EXPECT_EQ(User.NewsGroup, ""); }},
        {"FirstUsed: 10:00:00  01 Jan 93\n",
         [] { EXPECT_EQ(User.FirstUsed, "10:00:00  01 Jan 93"); }},
        {"",
         [] {
             EXPECT_EQ(mask_times(User.FirstUsed.value_or("")), "T");
             EXPECT_FALSE(User.ShortName);
             EXPECT_EQ(User.Hotkeys, 1);
             EXPECT_EQ(User.Charset, "CP437");
         }},
        // The terminal's set: usual spellings are taken in one form; a name the system cannot
        // convert to is kept as written.
        {"Charset: utf8\n", [] { EXPECT_EQ(User.Charset, "UTF-8"); }},
        {"charset: latin1\r\n", [] { EXPECT_EQ(User.Charset, "ISO-8859-1"); }},
        {"Charset: us-ascii\n", [] { EXPECT_EQ(User.Charset, "ASCII"); }},
        {"Charset: IBM437\n", [] { EXPECT_EQ(User.Charset, "CP437"); }},
        {"Charset: koi8-r\n", [] { EXPECT_EQ(User.Charset, "KOI8-R"); }},
        {"Charset: klingon\n", [] { EXPECT_EQ(User.Charset, "klingon"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        load(c.file);
        EXPECT_TRUE(UserLoaded);
        EXPECT_EQ(User.UserId, "jdoe");
        c.check();
    }
}

TEST_F(UserTest, SaveRewritesSettingsFile) {
    const std::string appended_all = "ShortName: \nFullName: \nRows: 24\nCols: 80\nHotkeys: 1\n"
                                     "MoreAfterHeader: 0\nPrompt: \nNewsGroup: \nLastUsed: T\n";
    struct Case {
        std::string before, after;
    };
    const Case cases[] = {
        // Only comments: they stay, and every line is appended in order.
        {"; my settings\n% more\n", "; my settings\n% more\n" + appended_all},
        // A replaced Hotkeys line is spelt HotKeys, an appended one Hotkeys.
        {"hotkeys: 0\n", "HotKeys: 0\nShortName: \nFullName: \nRows: 24\nCols: 80\n"
                         "MoreAfterHeader: 0\nPrompt: \nNewsGroup: \nLastUsed: T\n"},
        // Unknown lines and FirstUsed stay where they were; LastUsed is replaced in place.
        {"Colour: blue\nRows: 30\nLastUsed: 01:02:03  04 May 95\nFirstUsed: long ago\n"
         "ShortName: Jo\nFullName: Jo Doe\nCols: 80\nHotKeys: 1\nMoreAfterHeader: 1\n"
         "Prompt: > \nNewsGroup: comp.os.misc   \n",
         "Colour: blue\nRows: 30\nLastUsed: T\nFirstUsed: long ago\nShortName: Jo\n"
         "FullName: Jo Doe\nCols: 80\nHotKeys: 1\nMoreAfterHeader: 1\nPrompt: > \n"
         "NewsGroup: comp.os.misc\n"},
        // A last line without a newline is ended before lines are appended.
        {"Colour: blue", "Colour: blue\n" + appended_all},
        // A charset line is replaced in place; the default set gets none appended.
        {"Charset: utf8\nColour: blue\n", "Charset: UTF-8\nColour: blue\n" + appended_all},
        // CR LF lines are written back with LF.
        {"Colour: blue\r\nRows: 30\r\n",
         "Colour: blue\nRows: 30\nShortName: \nFullName: \nCols: 80\nHotkeys: 1\n"
         "MoreAfterHeader: 0\nPrompt: \nNewsGroup: \nLastUsed: T\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        load(c.before);
        save_user();
        EXPECT_EQ(mask_times(read_file(user_file())), c.after);
        EXPECT_EQ(read_file(user_file("jdoe", "User.Bak")), c.before);
        EXPECT_FALSE(fs::exists(user_file("jdoe", "User.Vek.new")));
    }
}

TEST_F(UserTest, SavedValuesLoadBack) {
    load("hotkeys: 0\nMoreAfterHeader: 1\nColour: blue\n");
    User.Rows = 30;
    User.Prompt = "[%g] ";
    User.NewsGroup = "local.test";
    User.Charset = "UTF-8"; // changed by the caller in the settings editor
    User.CharsetChosen = true;
    save_user();
    const std::string first_save = read_file(user_file());
    EXPECT_TRUE(first_save.find("\nCharset: UTF-8\nLastUsed: ") != std::string::npos) << first_save;
    load_user(std::string("jdoe"));
    EXPECT_EQ(User.Hotkeys, 0);
    EXPECT_EQ(User.MoreAfterHeader, 1);
    EXPECT_EQ(User.Rows, 30);
    EXPECT_EQ(User.Prompt, "[%g] ");
    EXPECT_EQ(User.NewsGroup, "local.test");
    EXPECT_EQ(User.Charset, "UTF-8");
    save_user();
    EXPECT_EQ(read_file(user_file("jdoe", "User.Bak")), first_save);
}

// A set found out from the caller's terminal holds for the run only; one the caller chose
// (CP437 included, so that it is not found out again) is written.
TEST_F(UserTest, OnlyAChosenCharsetIsSaved) {
    load("Rows: 30\n");
    User.Charset = "UTF-8";
    save_user();
    EXPECT_EQ(read_file(user_file()).find("Charset:"), std::string::npos);
    User.Charset = "CP437";
    User.CharsetChosen = true;
    save_user();
    EXPECT_NE(read_file(user_file()).find("\nCharset: CP437\n"), std::string::npos);
    load_user(std::string("jdoe"));
    EXPECT_TRUE(User.CharsetChosen);
}

TEST_F(UserTest, SettingsRoundTripWhateverTheyHold) {
    // Load, save, load gives the same values; from the second save on the file stays the
    // same (the first may append missing keywords, "Hotkeys" then turning into "HotKeys").
    // Lines are read whole: a NUL does not glue the next line on, a long value is not read
    // in pieces.
    const std::string nul("Colour: bl\0ue\n", 14);
    const std::string long_name(300, 'n');
    const std::string cases[] = {
        nul + "NewsGroup: alt.test\n",
        "FullName: " + long_name + "\nShortName: " + long_name + "\n",
        // The part of a long line beyond one read is no line of its own.
        "Prompt: " + std::string(246, 'p') + "NewsGroup: evil\n",
        std::string("Prompt: a\0b\nNewsGroup: x\0y  \n", 29),
        "Prompt: >\r\r\n; comment\r\nRows: 30",
        "Charset: " + std::string(300, 'c') + "\r\n",
        // CRs that end an unknown line or a comment, with and without a newline after them.
        "\r\r",
        "; note\r\r\nColour: blue\r\r",
    };
    auto values = [] {
        return std::vector<std::string>{User.ShortName.value_or(""),
                                        User.FullName.value_or(""),
                                        User.Prompt.value_or(""),
                                        User.NewsGroup.value_or(""),
                                        mask_times(User.FirstUsed.value_or("")),
                                        std::to_string(User.Rows),
                                        User.Charset};
    };
    for (const std::string& content : cases) {
        SCOPED_TRACE(testing::PrintToString(content));
        load(content);
        const auto loaded = values();
        std::string saved;
        for (int run = 0; run < 3; ++run) {
            save_user();
            const std::string file = mask_times(read_file(user_file()));
            if (run > 1) {
                EXPECT_EQ(file, saved) << run;
            }
            saved = file;
            load_user(std::string("jdoe"));
            EXPECT_EQ(values(), loaded) << run;
        }
    }
    load(cases[0]);
    EXPECT_EQ(User.NewsGroup, "alt.test");
    load(cases[1]);
    EXPECT_EQ(User.FullName, long_name);
    load(cases[2]);
    EXPECT_EQ(User.NewsGroup, std::nullopt);
    save_user();
    EXPECT_EQ(read_file(user_file()).find("\nNewsGroup: evil"), std::string::npos);
}

TEST_F(UserTest, UserIdFromOptionMuserOrAnon) {
    write_file(user_file("anon"), "ShortName: A\n");
    write_file(user_file("jane"), "ShortName: J\n");
    write_file(user_file("opt"), "ShortName: O\n");
    load_user(std::nullopt);
    EXPECT_EQ(User.UserId, "anon");
    EXPECT_EQ(User.ShortName, "A");
    ::setenv("MUSER", "jane", 1);
    load_user(std::nullopt);
    EXPECT_EQ(User.UserId, "jane");
    EXPECT_EQ(User.ShortName, "J");
    load_user(std::string("opt"));
    EXPECT_EQ(User.UserId, "opt");
    EXPECT_EQ(user_directory(), (root_ / "users" / "opt").string());
}

TEST_F(UserTest, UsableUserIds) {
    for (const char* id : {"jdoe", "Jane.Q_Public", "a b", "x..y", "...", "~"})
        EXPECT_TRUE(user_id_usable(id)) << id;
    for (const char* id : {"", ".", "..", "a/b", "/", "a\\b", "a\tb", "a\x7f", "\x1b[2J"})
        EXPECT_FALSE(user_id_usable(id)) << id;
}

TEST_F(UserTest, UnusableUserIdIsRefusedBeforeAnyFile) {
    Sys.NewUsers = 1;
    Sys.MaxDir = (root_ / "max").string();
    for (std::optional<std::string> id :
         {std::optional<std::string>(""), std::optional<std::string>(".."),
          std::optional<std::string>("../users/jdoe")}) {
        EXPECT_EXIT(load_user(id), ::testing::ExitedWithCode(1), "") << id.value();
    }
    ::setenv("MUSER", "", 1);
    EXPECT_EXIT(load_user(std::nullopt), ::testing::ExitedWithCode(1), "");
    EXPECT_TRUE(fs::is_empty(root_ / "users"));
}

TEST_F(UserTest, MissingSettingsFileEndsRun) {
    Sys.NewUsers = 0;
    EXPECT_EXIT(load_user(std::string("nobody")), ::testing::ExitedWithCode(1),
                "Unable to load user control file .*/users/nobody/User.Vek");
    EXPECT_FALSE(fs::exists(root_ / "users" / "nobody"));
}

TEST_F(UserTest, SaveWithoutSettingsFileEndsRun) {
    load("Rows: 30\n");
    fs::remove(user_file());
    EXPECT_EXIT(save_user(), ::testing::ExitedWithCode(1),
                "Unable to read original control file .*/users/jdoe/User.Vek");
}

// A Maximus last-user record with the four fields the system uses.
std::string last_user_record(const std::string& name, const std::string& alias, int16_t priv,
                             uint32_t keys, size_t size = 240) {
    std::string record(240, '\0');
    record.replace(0, name.size(), name);
    record.replace(72, alias.size(), alias);
    record[140] = static_cast<char>(priv & 0xFF);
    record[141] = static_cast<char>((priv >> 8) & 0xFF);
    for (int i = 0; i < 4; ++i)
        record[196 + i] = static_cast<char>((keys >> (8 * i)) & 0xFF);
    record.resize(size);
    return record;
}

TEST_F(UserTest, LastUserRecordByTask) {
    Sys.MaxDir = (root_ / "max").string();
    write_file(root_ / "max" / "lastus00.BBS", last_user_record("John Doe", "jd", -2, 0x80000001u));
    write_file(root_ / "max" / "lastus0a.BBS", last_user_record("Task Ten", "", 30, 0x10));
    // Shorter than a record: the fields beyond the end read as zero.
    write_file(root_ / "max" / "lastus0b.BBS", last_user_record("Short", "al", 10, 7, 150));

    load("Rows: 24\n");
    ASSERT_TRUE(User.LastUser);
    EXPECT_EQ(User.LastUser->name(), "John Doe");
    EXPECT_EQ(User.LastUser->alias(), "jd");
    EXPECT_EQ(User.LastUser->privilege(), -2);
    EXPECT_EQ(User.LastUser->keys(), 0x80000001u);

    ::setenv("TASK", "10", 1);
    load_user(std::string("jdoe"));
    ASSERT_TRUE(User.LastUser);
    EXPECT_EQ(User.LastUser->name(), "Task Ten");
    EXPECT_EQ(User.LastUser->privilege(), 30);
    EXPECT_EQ(User.LastUser->keys(), 0x10u);

    ::setenv("TASK", "11", 1);
    load_user(std::string("jdoe"));
    ASSERT_TRUE(User.LastUser);
    EXPECT_EQ(User.LastUser->alias(), "al");
    EXPECT_EQ(User.LastUser->privilege(), 10);
    EXPECT_EQ(User.LastUser->keys(), 0u);
}

TEST_F(UserTest, MissingLastUserFileIsLoggedAndRunGoesOn) {
    Sys.MaxDir = (root_ / "max").string();
    ::setenv("TASK", "12", 1);
    write_file(user_file(), "Rows: 30\n");
    ::testing::internal::CaptureStderr();
    load_user(std::string("jdoe"));
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(User.LastUser);
    EXPECT_EQ(User.Rows, 30);
    EXPECT_NE(err.find("Failed to open \"" + (root_ / "max" / "lastus0c.BBS").string() +
                       "\" to read Maximus user data"),
              std::string::npos);
    EXPECT_NE(err.find("Unable to open file file for reading: No such file or directory\n"),
              std::string::npos);

    // Without MaxDir no record is looked for at all.
    Sys.MaxDir.reset();
    load_user(std::string("jdoe"));
    EXPECT_FALSE(User.LastUser);
}

// The highest level not above the caller's counts, in whatever order the pairs stand;
// below all of them, or without any, DefaultPriv.
TEST_F(UserTest, SecurityLevelGivesThePrivilegeOfTheHighestLevelNotAbove) {
    Sys.DefaultPriv = 0;
    EXPECT_EQ(privilege_for_level(255), 0);
    Sys.SecurityLevels = {{50, 4}, {10, -2}, {90, 10}, {20, 2}};
    const std::pair<int, int> cases[] = {{0, 0},  {9, 0},  {10, -2}, {19, -2},  {20, 2}, {49, 2},
                                         {50, 4}, {89, 4}, {90, 10}, {255, 10}, {-1, 0}};
    for (const auto& [level, privilege] : cases)
        EXPECT_EQ(privilege_for_level(level), privilege) << "level " << level;
}

// The Maximus record wins; without one the drop file's level through SecurityLevels, and
// without a level DefaultPriv; the keys are DefaultKeys wherever there is no record.
TEST_F(UserTest, CallerRightsFromRecordLevelOrDefaults) {
    Sys.SecurityLevels = {{10, -2}, {20, 2}, {90, 10}};
    Sys.DefaultPriv = 1;
    Sys.DefaultKeys = 0x6;
    write_file(user_file(), "Rows: 24\n");
    struct Case {
        const char* name;
        bool record;
        std::optional<int> level;
        int privilege;
        uint32_t keys;
    };
    const Case cases[] = {
        {"record over a high level", true, 90, 7, 0x100},
        {"record without a level", true, std::nullopt, 7, 0x100},
        {"level 20", false, 20, 2, 0x6},
        {"level 95", false, 95, 10, 0x6},
        {"below every level", false, 5, 1, 0x6},
        {"no level", false, std::nullopt, 1, 0x6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sys.MaxDir = (root_ / "max").string();
        fs::remove(root_ / "max" / "lastus00.BBS");
        if (c.record)
            write_file(root_ / "max" / "lastus00.BBS", last_user_record("Jo", "jd", 7, 0x100));
        else
            Sys.MaxDir.reset();
        load_user(std::string("jdoe"), c.level);
        EXPECT_EQ(caller_privilege(), c.privilege);
        EXPECT_EQ(caller_keys(), c.keys);
    }
    // Without SecurityLevels a level gives DefaultPriv.
    Sys.SecurityLevels.clear();
    load_user(std::string("jdoe"), 255);
    EXPECT_EQ(caller_privilege(), 1);
}

} // namespace
