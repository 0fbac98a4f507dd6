/*
 * Checks what happens when a caller without a directory logs on, and how the caller is entered in
 * a passwd file. load_user works from the global Sys and fills the global User: it makes the
 * directory, copies the templates, reads the settings and derives missing names. add_uupc_user
 * then needs only those two globals, so its tests fill User directly. Runs that must end the
 * process are tested in a child, and the files are inspected in the parent.
 */
#include "common/control.h"
#include "common/log.h"
#include "common/user.h"

#include <gtest/gtest.h>

#include "unit/unit_support.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using unit::read_file;
using unit::write_file;

class NewUserTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = unit::make_scratch_dir("vek-newuser");
        fs::create_directories(root_ / "users");
        // Sys is global, so it is reset before the paths are filled in; otherwise settings from an
        // earlier test would remain.
        Sys = SystemControl{};
        Sys.UserBase = (root_ / "users").string();
        Sys.SystemDir = (root_ / "vek").string();
        Sys.NewUsers = 1;
        write_file(root_ / "vek" / "User.Def", "; new caller\nRows: 25\n");
        write_file(root_ / "vek" / "Join.Def", "local.test 0\n");
        ::unsetenv("MUSER");
        ::unsetenv("TASK");
        set_log_level(1);
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path user_dir(const std::string& id) { return root_ / "users" / id; }

    fs::path root_;
};

TEST_F(NewUserTest, NewCallerGetsTemplatesAndNames) {
    ::testing::internal::CaptureStderr();
    load_user(std::string("Jane.Q_Public"));
    std::string log = ::testing::internal::GetCapturedStderr();
    // The file equals the template byte for byte: the names derived from the ID are in User but
    // not yet in the file.
    EXPECT_EQ(read_file(user_dir("Jane.Q_Public") / "User.Vek"), "; new caller\nRows: 25\n");
    EXPECT_EQ(read_file(user_dir("Jane.Q_Public") / "Join.Vek"), "local.test 0\n");
    // The template has no name lines, so names come from the ID: "." and "_" turn into blanks,
    // giving "Jane Q Public", and the first word is the short name.
    EXPECT_EQ(User.ShortName, "Jane");
    EXPECT_EQ(User.FullName, "Jane Q Public");
    EXPECT_EQ(User.Rows, 25);
    EXPECT_NE(log.find("New user \"Jane Q Public\" created."), std::string::npos);

    // Without a separator in the ID, both names are the whole ID.
    load_user(std::string("anon"));
    EXPECT_EQ(User.ShortName, "anon");
    EXPECT_EQ(User.FullName, "anon");
}

// Names derived from the ID only fill gaps; lines in the template take their place.
TEST_F(NewUserTest, NamesInTemplateWin) {
    write_file(root_ / "vek" / "User.Def", "ShortName: Guest\nFullName: A Guest\n");
    load_user(std::string("jdoe"));
    EXPECT_EQ(User.ShortName, "Guest");
    EXPECT_EQ(User.FullName, "A Guest");
}

TEST_F(NewUserTest, ExistingDirectoryIsLeftAlone) {
    // This makes the caller's directory exist but without User.Vek, so load_user takes the caller
    // for new and then fails to create the directory.
    write_file(user_dir("jdoe") / "Join.Vek", "mine 5\n");
    // Both messages must appear in this order: the failed creation first, then the fatal end. No
    // template is copied in between, as the checks below show.
    EXPECT_EXIT(load_user(std::string("jdoe")), ::testing::ExitedWithCode(1),
                "Could not create directory \".*/users/jdoe\"(.|\n)*"
                "Unable to load user control file");
    EXPECT_FALSE(fs::exists(user_dir("jdoe") / "User.Vek"));
    EXPECT_EQ(read_file(user_dir("jdoe") / "Join.Vek"), "mine 5\n");
}

TEST_F(NewUserTest, NewUsersOffEndsRun) {
    Sys.NewUsers = 0;
    EXPECT_EXIT(load_user(std::string("jdoe")), ::testing::ExitedWithCode(1),
                "Unable to load user control file");
    EXPECT_FALSE(fs::exists(user_dir("jdoe")));
}

TEST_F(NewUserTest, MissingTemplates) {
    // The two templates differ in weight: without Join.Def the failed copy is logged and loading
    // goes on, while without User.Def there are no settings to load and the run ends.
    fs::remove(root_ / "vek" / "Join.Def");
    ::testing::internal::CaptureStderr();
    load_user(std::string("jdoe"));
    std::string log = ::testing::internal::GetCapturedStderr();
    // The 2 is the number of ENOENT, no such file.
    EXPECT_NE(log.find("Return code from DosCopy(" + (root_ / "vek" / "Join.Def").string() + "," +
                       (user_dir("jdoe") / "Join.Vek").string() + ") was 2"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(user_dir("jdoe") / "Join.Vek"));
    EXPECT_EQ(User.Rows, 25);

    fs::remove(root_ / "vek" / "User.Def");
    // Another ID is needed, because jdoe now has a directory with User.Vek and would load without
    // any template.
    EXPECT_EXIT(load_user(std::string("jane")), ::testing::ExitedWithCode(1),
                "Return code from DosCopy(.|\n)*Unable to load user control file");
}

class PasswdTest : public NewUserTest {
  protected:
    void SetUp() override {
        // The base version has to run first: it creates root_ and resets Sys, which would wipe a
        // passwd path set before it.
        NewUserTest::SetUp();
        Sys.UUPCPasswdFile = (root_ / "passwd").string();
        User = UserRecord{};
        User.UserId = "jdoe";
        User.FullName = "J Doe";
    }
};

TEST_F(PasswdTest, AppendsMissingUserOnce) {
    // The fields are login, "*", two empty ones, full name and home directory.
    const std::string jdoe = "jdoe:*:::J Doe:" + (root_ / "users" / "jdoe").string() + "\n";
    struct Case {
        std::string before, after;
    };
    // The login is compared without regard to case and up to the first colon, so "JDOE" counts as
    // present whatever its other fields say. A file that already has the caller is left as it is,
    // even if its last line lacks a newline.
    const Case cases[] = {
        {"", jdoe},
        {"root:*:::Admin:/root\n", "root:*:::Admin:/root\n" + jdoe},
        {"JDOE:*:::Other:/x\n", "JDOE:*:::Other:/x\n"},
        {"a:b\njdoe:*:::J Doe:/x", "a:b\njdoe:*:::J Doe:/x"},
        // A longer login that begins with the ID is another user.
        {"jdoe2:*:::Two:/x\n", "jdoe2:*:::Two:/x\n" + jdoe},
        // The last line without a newline is ended first.
        {"root:*:::Admin:/root", "root:*:::Admin:/root\n" + jdoe},
        // A line without any ':' is its own login field.
        {"jdoex\n", "jdoex\n" + jdoe},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        write_file(root_ / "passwd", c.before);
        // The second call must recognise the line added by the first and add nothing.
        add_uupc_user();
        add_uupc_user();
        EXPECT_EQ(read_file(root_ / "passwd"), c.after);
    }
}

TEST_F(PasswdTest, LongLinesAreReadWhole) {
    // A login (or a whole line) longer than one read: the caller is found on its own line
    // and a piece of a long line never counts as a line.
    const std::string id(255, 'j');
    User.UserId = id;
    const std::string line = id + ":*:::J Doe:" + (root_ / "users" / id).string() + "\n";
    // The ID and its colon stand 300 characters into the line. A reader that took the rest of a
    // long line for a new one could find the caller here and wrongly add nothing.
    const std::string other = std::string(300, 'x') + id + ":*:::Imposter:/x\n";
    write_file(root_ / "passwd", other);
    for (int post = 0; post < 3; ++post)
        add_uupc_user();
    EXPECT_EQ(read_file(root_ / "passwd"), other + line);
}

TEST_F(PasswdTest, NameAndHomeDirectory) {
    struct Case {
        std::string base, name, line;
    };
    // A colon separates fields, so none may remain in the values: the drive "D:" is cut from the
    // home directory, and each colon in the name becomes a blank, "J: Doe::x" giving "J  Doe  x".
    const Case cases[] = {
        {"D:\\USERS", "J Doe", "jdoe:*:::J Doe:\\USERS/jdoe\n"},
        {"/srv/bbs/users", "J Doe", "jdoe:*:::J Doe:/srv/bbs/users/jdoe\n"},
        {"/srv/bbs/users", "J: Doe::x", "jdoe:*:::J  Doe  x:/srv/bbs/users/jdoe\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base + " " + c.name);
        // Emptied for each row, since the jdoe line of the row before would keep the next one from
        // being added.
        write_file(root_ / "passwd", "");
        Sys.UserBase = c.base;
        User.FullName = c.name;
        add_uupc_user();
        EXPECT_EQ(read_file(root_ / "passwd"), c.line);
    }
}

TEST_F(PasswdTest, NoOrUnreadablePasswdFile) {
    // Without a configured path the function does nothing.
    Sys.UUPCPasswdFile.reset();
    add_uupc_user();
    EXPECT_FALSE(fs::exists(root_ / "passwd"));

    // The folder "nowhere" does not exist, so the file cannot be opened. That is logged and the
    // call returns; the run does not end.
    Sys.UUPCPasswdFile = (root_ / "nowhere" / "passwd").string();
    ::testing::internal::CaptureStderr();
    add_uupc_user();
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Failed to open UUPC passwd file \"" +
                                                            *Sys.UUPCPasswdFile + "\""),
              std::string::npos);
}

} // namespace
