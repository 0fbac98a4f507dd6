// Moving between the groups of the table as a remote caller: the next group (g), the group
// chooser (j) and leaving or re-joining a group (u).
#include "e2e/reader_dialog_session.h"

namespace reader_e2e {
namespace {

class Groups : public DialogSession {
  protected:
    void SetUp() override {
        group_table({"local.test", "alt.one", "comp.empty"});
        article(1, "local one");
        article(2, "local two");
        article(5, "alt five", "Body.\n", "alt.one");
        article(6, "alt six", "Body.\n", "alt.one");
    }
};

TEST_F(Groups, NextGroupOfTheTableWraps) {
    start();
    wait_for(prompt("local.test", 1));
    // local.test is the last of the sorted table: g wraps to the first.
    std::string screen = press("g");
    EXPECT_TRUE(has(screen, prompt("alt.one", 5)));
    // The list is the new group's, and the mark is at the new position.
    screen = press("\r");
    EXPECT_TRUE(has(screen, "alt six"));
    screen = press("@");
    EXPECT_TRUE(has(screen, "Mark at message 6, positioned at 5"));
    screen = press("g");
    EXPECT_TRUE(has(screen, crlf("\nNo messages in this area.")));
    EXPECT_TRUE(has(screen, prompt("comp.empty", 0)));
    screen = press("g");
    EXPECT_TRUE(has(screen, prompt("local.test", 1)));
    EXPECT_EQ(quit(), 0);
    // Groups visited without joining are not written.
    EXPECT_EQ(join_file(), "local.test 1 \n");
}

TEST_F(Groups, NextGroupFromAGroupNotInTheTableIsTheFirst) {
    settings(24, 80, "not.listed");
    start("not.listed 0 \n");
    wait_for(prompt("not.listed", 0));
    std::string screen = press("G");
    EXPECT_TRUE(has(screen, prompt("alt.one", 5)));
    EXPECT_EQ(quit(), 0);
}

TEST_F(Groups, ChooserLeavesOnEnterAndExitWords) {
    start();
    wait_for(prompt("local.test", 1));
    caller->send("j");
    std::string screen = wait_for(chooser(""));
    EXPECT_TRUE(has(screen, "\r\n" + chooser("")));
    screen = press("\r");
    EXPECT_TRUE(has(screen, prompt("local.test", 1)));
    for (const char* answer : {"EXIT", "Quit now", "exitfoo"}) {
        SCOPED_TRACE(answer);
        caller->send("j");
        wait_for(chooser(""));
        screen = press(std::string(answer) + "\r");
        EXPECT_FALSE(has(screen, "not found"));
        EXPECT_TRUE(has(screen, prompt("local.test", 1)));
    }
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(join_file(), "local.test 1 \n");
}

TEST_F(Groups, ChosenGroupIsJoinedAndOfferedAgain) {
    start();
    wait_for(prompt("local.test", 1));
    caller->send("j");
    wait_for(chooser(""));
    std::string screen = press("alt.one\r");
    EXPECT_TRUE(has(screen, prompt("alt.one", 5)));
    press("\r"); // article 6
    // The field still shows the group chosen last; Enter chooses it again.
    caller->send("j");
    wait_for(chooser("alt.one"));
    screen = press("\r");
    EXPECT_TRUE(has(screen, prompt("alt.one", 6, 100)));
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(join_file(), "local.test 1 \nalt.one 6 \n");
}

TEST_F(Groups, NumbersAndNamesNotFound) {
    start();
    wait_for(prompt("local.test", 1));
    // Table positions: 0 alt.one, 1 comp.empty, 2 local.test.
    caller->send("j");
    wait_for(chooser(""));
    std::string screen = press("1\r");
    EXPECT_TRUE(has(screen, prompt("comp.empty", 0)));

    // 0 is looked up as a name and not found; the field is emptied.
    caller->send("j");
    wait_for(chooser("comp.empty"));
    caller->send("0\r");
    screen = wait_for(chooser(""));
    EXPECT_TRUE(has(screen, crlf("\n" + BrightRed + "Group " + BrightCyan + "0" + BrightRed +
                                 " not found - press \"" + BrightCyan + "?" + BrightRed +
                                 "\" for help." + Cyan + "\n")));
    // A number beyond the table is a name too.
    caller->send("3\r");
    screen = wait_for(chooser(""));
    EXPECT_TRUE(has(screen, "Group " + BrightCyan + "3" + BrightRed + " not found"));
    screen = press("\r");
    EXPECT_TRUE(has(screen, prompt("comp.empty", 0)));
    EXPECT_EQ(quit(), 0);
}

TEST_F(Groups, CursorKeysAndDelEditThePrintableKeyReplaces) {
    start();
    wait_for(prompt("local.test", 1));
    auto choose_alt_one = [&] {
        caller->send("j");
        wait_for(chooser(""));
        press("alt.one\r");
    };

    // A cursor key keeps the shown text: End, then a letter appended to it.
    choose_alt_one();
    caller->send("j");
    wait_for(chooser("alt.one"));
    caller->send("\x1b[Kx\r");
    std::string screen = wait_for(chooser(""));
    EXPECT_TRUE(has(screen, "Group " + BrightCyan + "alt.onex" + BrightRed + " not found"));
    press("\r");

    // DEL removes the character under the cursor of the shown text.
    choose_alt_one();
    caller->send("j");
    wait_for(chooser("alt.one"));
    caller->send("\x7f\r");
    screen = wait_for(chooser(""));
    EXPECT_TRUE(has(screen, "Group " + BrightCyan + "lt.one" + BrightRed + " not found"));
    press("\r");

    // A printable key blanks the shown text and starts a new answer with itself.
    choose_alt_one();
    caller->send("j");
    wait_for(chooser("alt.one"));
    caller->send("c");
    screen = wait_for("c");
    EXPECT_EQ(screen, "       \r\x1b[12Cc");
    screen = press("omp.empty\r");
    EXPECT_TRUE(has(screen, prompt("comp.empty", 0)));
    EXPECT_EQ(quit(), 0);
}

// The keys of today's terminals edit the shown text: Home, End, Delete and the ESC O cursor
// keys, DEL at the end erasing backwards; Insert, Page Up and Page Down change nothing.
TEST_F(Groups, VtKeysEditTheShownName) {
    const std::pair<std::string, std::string> cases[] = {
        {"\x1b[4~x", "alt.onex"},
        {"\x1b[F\x7f\x7f", "alt.o"},
        {"\x1b[3~", "lt.one"},
        {"\x1bOC\x1bOC\x1b[3~\x1b[1~X", "Xl.one"},
        {"\x1b[2~\x1b[5~\x1b[6~\x1bOA\x1bOHY\x1bOFz", "Ylt.onez"},
    };
    start();
    wait_for(prompt("local.test", 1));
    for (const auto& [keys, name] : cases) {
        SCOPED_TRACE(name);
        caller->send("j");
        wait_for(chooser(""));
        press("alt.one\r");
        caller->send("j");
        wait_for(chooser("alt.one"));
        caller->send(keys + "\r");
        std::string screen = wait_for(chooser(""));
        EXPECT_TRUE(has(screen, "Group " + BrightCyan + name + BrightRed + " not found"));
        EXPECT_FALSE(has(screen, "~"));
        press("\r");
    }
    EXPECT_EQ(quit(), 0);
}

TEST_F(Groups, HelpShowsJoiningThenJoiningX) {
    harness::write_file(inst.help_dir + "/JOINING.BBS", "first joining help\n");
    harness::write_file(inst.help_dir + "/JOININGX.BBS", "more joining help\n");
    start();
    wait_for(prompt("local.test", 1));
    caller->send("j");
    wait_for(chooser(""));
    caller->send("?");
    std::string screen = wait_for(chooser(""));
    EXPECT_TRUE(has(screen, "first joining help"));
    caller->send("help\r");
    screen = wait_for(chooser(""));
    EXPECT_TRUE(has(screen, "more joining help"));
    caller->send("?");
    screen = wait_for(chooser(""));
    EXPECT_TRUE(has(screen, "more joining help"));
    screen = press("\r");
    EXPECT_TRUE(has(screen, prompt("local.test", 1)));
    // A new visit starts with the first file again.
    caller->send("j");
    wait_for(chooser(""));
    caller->send("HELP me\r");
    screen = wait_for(chooser(""));
    EXPECT_TRUE(has(screen, "first joining help"));
    press("\r");
    EXPECT_EQ(quit(), 0);
}

class GroupListings : public DialogSession {};

TEST_F(GroupListings, PatternListingPagesWithTablePositions) {
    group_table({"alt.one", "comp.a", "comp.b", "misc.x", "comp.c", "comp.d", "local.test"});
    settings(4); // three names a page
    start();
    wait_for(prompt("local.test", 0));
    caller->send("j");
    wait_for(chooser(""));
    caller->send("comp.*\r");
    std::string screen = wait_for(chooser("comp.*", true));
    EXPECT_TRUE(has(screen, crlf("\n" + Green + "   1 comp.a\n   2 comp.b\n   3 comp.c\n") +
                                chooser("comp.*", true)));
    caller->send("\r");
    screen = wait_for(chooser(""));
    EXPECT_TRUE(has(screen, crlf("\n" + Green + "   4 comp.d\n") + chooser("")));
    EXPECT_FALSE(has(screen, "misc.x"));
    // A new pattern lists from the start again; position 0 can be chosen by name only.
    caller->send("*t*\r");
    screen = wait_for(chooser(""));
    EXPECT_TRUE(has(screen, "   0 alt.one\r\n   5 local.test\r\n"));
    screen = press("alt.one\r");
    EXPECT_TRUE(has(screen, prompt("alt.one", 0)));
    EXPECT_EQ(quit(), 0);
}

TEST_F(GroupListings, ListShowsJoinedGroupsPageByPage) {
    group_table({"local.test", "a.one", "b.two", "c.three", "d.four"});
    settings(4); // three names a page
    start("local.test 0 \na.one 0 \nb.two 0 \nc.three 0 \nd.four 0 \n");
    wait_for(prompt("local.test", 0));
    // Leave b.two: it is no longer listed.
    caller->send("j");
    wait_for(chooser(""));
    press("b.two\r");
    press("u");
    caller->send("j");
    wait_for(chooser("b.two"));
    caller->send("list\r");
    std::string screen = wait_for(chooser("", true));
    EXPECT_TRUE(has(screen, crlf(Green + "\nlocal.test\na.one\nc.three\n") + chooser("", true)));
    caller->send("\r");
    screen = wait_for(chooser(""));
    EXPECT_EQ(screen, crlf(Green + "\nd.four\n") + chooser(""));
    press("\r");
    EXPECT_EQ(quit(), 0);
}

TEST_F(Groups, UnjoinAndRejoin) {
    start("local.test 2 \nalt.one 5 \n");
    wait_for(prompt("local.test", 2, 100));
    std::string screen = press("u");
    EXPECT_TRUE(has(screen, crlf("\n" + BrightRed + "Unjoined from \"local.test\"")));
    screen = press("U");
    EXPECT_TRUE(has(screen, crlf("\n" + Cyan + "Re-joined to \"local.test\"")));
    screen = press("u");
    EXPECT_TRUE(has(screen, "Unjoined from"));
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(join_file(), "alt.one 5 \n");
}

} // namespace
} // namespace reader_e2e
