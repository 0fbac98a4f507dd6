/*
 * Builds DOOR32.SYS texts, writes them to a scratch directory and has read_drop_file parse them.
 * Accepted texts are compared field by field with the DropFile they fill. Refused ones must return
 * false with an error that names the cause, so a case passes only when it fails for the right
 * reason.
 */
#include "line/dropfile.h"

#include <gtest/gtest.h>

#include "unit/unit_support.h"

#include <filesystem>
#include <string>

namespace {

// The eleven lines in the order a BBS writes them, DOS line ends as most do.
std::string door32(const std::string& comm, const std::string& handle,
                   const std::string& user = "jdoe", const std::string& minutes = "45",
                   const std::string& emulation = "1", const std::string& node = "3") {
    return comm + "\r\n" + handle + "\r\n115200\r\nMystic 1.12\r\n7\r\nJohn Doe\r\n" + user +
           "\r\n20\r\n" + minutes + "\r\n" + emulation + "\r\n" + node + "\r\n";
}

class DropFileTest : public ::testing::Test {
  protected:
    std::string file(const std::string& bytes) {
        std::string path = (dir_ / "DOOR32.SYS").string();
        unit::write_file(path, bytes);
        return path;
    }
    // Has to be declared before dir_, whose initialiser calls scratch_.path(); members are
    // initialised in order of declaration.
    unit::ScratchDir scratch_{"vek-drop"};
    std::filesystem::path dir_ = scratch_.path();
};

TEST_F(DropFileTest, EveryCommTypeGivesTheLineAndTheCaller) {
    struct Case {
        std::string text;
        int comm, handle;
    };
    const Case cases[] = {
        {door32("0", "0"), 0, 0},
        {door32("1", "5"), 1, 5},
        {door32("2", "7"), 2, 7},
        {door32("2", "-1"), 2, -1}, // the door on standard input and output
    };
    for (const Case& c : cases) {
        DropFile drop;
        std::string error;
        ASSERT_TRUE(read_drop_file(file(c.text), drop, error)) << error;
        EXPECT_EQ(drop.CommType, c.comm);
        EXPECT_EQ(drop.Handle, c.handle);
        EXPECT_EQ(drop.RealName, "John Doe");
        EXPECT_EQ(drop.UserHandle, "jdoe");
        EXPECT_EQ(drop.MinutesLeft, 45);
        EXPECT_EQ(drop.Emulation, 1);
        EXPECT_EQ(drop.Node, 3);
    }
    // Plain LF line ends and lines after the eleventh are fine too.
    DropFile drop;
    std::string error;
    // Also tries the low end: 0 minutes and emulation 0 are values, not errors.
    std::string unix_text = door32("2", "9", "amy", "0", "0", "12") + "extra\r\n";
    std::erase(unix_text, '\r');
    ASSERT_TRUE(read_drop_file(file(unix_text), drop, error)) << error;
    EXPECT_EQ(drop.UserHandle, "amy");
    EXPECT_EQ(drop.Emulation, 0);
    EXPECT_EQ(drop.Node, 12);
}

TEST_F(DropFileTest, MissingAndMalformedFilesAreRefusedWithAReason) {
    struct Case {
        std::string text;
        const char* reason;
    };
    std::string short_file = door32("2", "7");
    // The last "3\r\n" is the node line, so the cut leaves ten complete lines.
    short_file.resize(short_file.rfind("3\r\n"));
    // Handle -1 is refused here for comm type 1, although type 2 accepts it; "3x" shows that a
    // number with text behind it is not read as 3.
    const Case cases[] = {
        {"", "0 lines"},
        {short_file, "10 lines"},
        {door32("telnet", "7"), "line 1"},
        {door32("3", "7"), "comm type 3"},
        {door32("2", "seven"), "line 2"},
        {door32("1", "-1"), "line 2"},
        {door32("2", "7", ""), "line 7"},
        {door32("2", "7", "jdoe", "lots"), "line 9"},
        {door32("2", "7", "jdoe", "-5"), "line 9"},
        {door32("2", "7", "jdoe", "45", "1", "3x"), "line 11"},
    };
    for (const Case& c : cases) {
        DropFile drop;
        std::string error;
        EXPECT_FALSE(read_drop_file(file(c.text), drop, error)) << c.reason;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    DropFile drop;
    std::string error;
    EXPECT_FALSE(read_drop_file((dir_ / "none").string(), drop, error));
    EXPECT_FALSE(error.empty());
}

} // namespace
