// Mail replies, new articles and follow-ups as a remote caller: the command lines handed to
// vekmail and vekpost (recording stand-ins here), and the checks of the caller's rights.
#include "e2e/reader_dialog_session.h"

#include <filesystem>

namespace reader_e2e {
namespace {

class Replies : public DialogSession {
  protected:
    void SetUp() override {
        article(1, "first");
        article(2, "second");
    }

    // The Maximus record of the caller (node 0).
    void maximus(int16_t privilege, uint32_t keys) {
        inst.write_last_user(0, harness::LastUser{"Sys Op", "sysop", privilege, keys});
    }

    // Starts on article 2 and waits for the prompt.
    void start_at_second(const std::string& group_line = "local.test") {
        group_table({group_line, "alt.other"});
        start_with_standins("local.test 2 \n");
        wait_for(prompt("local.test", 2, 100));
    }

    std::string article_path() const { return inst.group_dir("local.test") + "/2"; }
    std::string mail_call() const {
        return "vekmail[-f" + article_path() + "][-usysop][-p7][-x10][-slocal.test]";
    }
    std::string post_call() const { return "vekpost[-usysop][-p7][-x10][-slocal.test]"; }
    std::string followup_call() const {
        return "vekpost[-f" + article_path() + "][-usysop][-p7][-x10][-slocal.test]";
    }

    static std::string refusal(const std::string& text) {
        return crlf("\n" + BrightRed + text + Cyan);
    }
};

const std::string Moderated =
    crlf("\n" + BrightRed + "This is a moderated newsgroup - use " + BrightCyan + "m" + BrightRed +
         " to mail to the author or moderator" + Cyan);

TEST_F(Replies, CommandLinesWithAndWithoutAllHeaders) {
    // The default limits: key limits of 0 ask for no keys, so a caller with a Maximus record
    // and no keys may answer.
    start_at_second();
    press("m");
    press("p");
    press("R");
    EXPECT_EQ(calls(), mail_call() + "\n" + post_call() + "\n" + followup_call() + "\n");
    // v shows all header lines; the commands then ask for the whole header.
    press("v");
    press("r");
    press("M");
    press("P");
    EXPECT_EQ(calls(), mail_call() + "\n" + post_call() + "\n" + followup_call() + "\n" +
                           followup_call() + "[-v]\n" + mail_call() + "[-v]\n" + post_call() +
                           "[-v]\n");
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(join_file(), "local.test 2 \n");
}

// Before the child starts, the key's echo has reached the caller and the reader's log lines
// the log file, so that the screen and the log read in time order.
TEST_F(Replies, EchoAndLogLinesGoOutBeforeTheChildStarts) {
    start_at_second();
    const std::string standin = inst.root + "/standins/vekpost";
    harness::write_file(standin, "#!/bin/sh\ncp '" + inst.log_path() + "' '" + inst.root +
                                     "/log.at-call'\nprintf 'CHILD' >&7\n");
    std::string screen = press("p");
    const size_t child = screen.find("CHILD");
    ASSERT_NE(child, std::string::npos) << screen;
    EXPECT_NE(screen.substr(0, child).find('p'), std::string::npos) << screen;
    // The line is logged at level 7, which the log level 10 in force does not write at once.
    EXPECT_TRUE(has(harness::read_file(inst.root + "/log.at-call"),
                    " Starting \"vekpost -usysop -p7 -x10 -slocal.test\"\n"));
    EXPECT_EQ(quit(), 0);
}

// A follow-up through the real vekpost: the log holds the reader's and the poster's lines in
// the order they happened, and their times never run backwards.
TEST_F(Replies, LogOfAPostReadsInTimeOrder) {
    group_table({"local.test"});
    inst.set_control("Editor", "/bin/true %F");
    start("local.test 2 \n");
    wait_for(prompt("local.test", 2, 100));
    caller->send("r");
    wait_for("[aEs] ? ");
    EXPECT_TRUE(has(press("s"), "Posting message..."));
    EXPECT_EQ(quit(), 0);

    const std::vector<std::string> lines = harness::split_lines(inst.read_log());
    std::vector<std::string> order;
    std::string last_time;
    for (const std::string& line : lines) {
        if (line.size() < 12)
            continue;
        const std::string time = line.substr(3, 8);
        EXPECT_LE(last_time, time) << line;
        last_time = time;
        for (const char* mark : {" Starting \"vekpost", " VEKPOST [1.00", " VEKPOST Exiting",
                                 " Exiting with errorlevel 0"}) {
            if (line.find(mark) == std::string::npos)
                continue;
            if (order.empty() || order.back() != mark)
                order.push_back(mark);
            break; // the poster's end line is not the reader's
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{" Starting \"vekpost", " VEKPOST [1.00",
                                               " VEKPOST Exiting", " Exiting with errorlevel 0"}))
        << inst.read_log();
}

TEST_F(Replies, ChildSeesTheGroupTheCallerIsIn) {
    // A new article takes its Newsgroups line from the settings file: after a change of
    // group the child must find the new group there, not the one of the start of the run.
    start_at_second();
    EXPECT_TRUE(has(press("g"), prompt("alt.other", 0)));
    press("p");
    EXPECT_EQ(calls(), "vekpost[-usysop][-p7][-x10][-salt.other]\n");
    EXPECT_TRUE(has(harness::read_file(settings_at_call_path()), "NewsGroup: alt.other\n"));
    EXPECT_EQ(quit(), 0);
}

TEST_F(Replies, ModeratedGroupRefusesPostsNotMail) {
    start_at_second("local.test /mod");
    std::string screen = press("p");
    EXPECT_TRUE(has(screen, Moderated + "\r\n" + prompt("local.test", 2, 100)));
    screen = press("r");
    EXPECT_TRUE(has(screen, Moderated));
    press("m");
    EXPECT_EQ(calls(), mail_call() + "\n");
    EXPECT_EQ(quit(), 0);
    const std::string log = inst.read_log();
    EXPECT_TRUE(has(log, "05 "));
    EXPECT_TRUE(has(log, "User attempted to post to moderated newsgroup local.test"));
}

// One refused or allowed reply command in a run of its own.
struct RightsCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> control;
    std::string group_line; // the current group's line of the newsgroup table
    int16_t privilege;
    uint32_t keys;
    const char* key;
    const char* text;     // the refusal; empty when the command runs
    const char* log_line; // its level-5 log line
};

class Rights : public Replies {
  protected:
    void run_case(const RightsCase& c) {
        SCOPED_TRACE(c.name);
        for (const auto& [key, value] : c.control)
            inst.set_control(key, value);
        maximus(c.privilege, c.keys);
        std::filesystem::remove(record_path());
        const size_t log_before =
            harness::file_exists(inst.log_path()) ? inst.read_log().size() : 0;
        mark = 0;
        start_at_second(c.group_line);
        std::string screen = press(c.key);
        if (*c.text) {
            EXPECT_TRUE(has(screen, refusal(c.text) + "\r\n" + prompt("local.test", 2, 100)))
                << screen;
            EXPECT_EQ(calls(), "");
        } else {
            EXPECT_EQ(calls().substr(0, 7), *c.key == 'm' ? "vekmail" : "vekpost");
        }
        EXPECT_EQ(quit(), 0);
        const std::string log = inst.read_log().substr(log_before);
        EXPECT_EQ(has(log, "User priv to low") || has(log, "User keys wrong"), *c.log_line != 0);
        if (*c.log_line) {
            size_t at = log.find(std::string(c.log_line) + "\n");
            ASSERT_NE(at, std::string::npos) << c.log_line << " in " << log;
            size_t line_start = log.rfind('\n', at);
            line_start = line_start == std::string::npos ? 0 : line_start + 1;
            EXPECT_EQ(log.substr(line_start, 3), "05 ");
        }
        for (const auto& entry : c.control)
            inst.remove_control(entry.first);
    }
};

TEST_F(Rights, SystemPrivilegeAndKeyLimits) {
    const RightsCase cases[] = {
        {"mail privilege below",
         {{"MaxMailPriv", "Sysop"}},
         "local.test",
         7,
         0,
         "m",
         "You have insufficient privilege",
         "User priv to low for mail reply, user = 7, minimum = 10"},
        {"mail privilege equal", {{"MaxMailPriv", "Clerk"}}, "local.test", 7, 0, "m", "", ""},
        {"post privilege below",
         {{"MaxNewsPriv", "Privil"}},
         "local.test",
         3,
         0,
         "p",
         "You have insufficient privilege",
         "User priv to low for posted reply, user = 3, minimum = 4"},
        {"mail keys share no bit",
         {{"MaxMailKeys", "AB"}},
         "local.test",
         10,
         0x400,
         "m",
         "You have incorrect privileges",
         "User keys wrong for mail reply, user = 400, minimum = 300"},
        {"follow-up keys share no bit",
         {{"MaxNewsKeys", "1"}},
         "local.test",
         10,
         0x4,
         "r",
         "You have incorrect privileges",
         "User keys wrong for posted reply, user = 4, minimum = 2"},
        {"keys share a bit", {{"MaxNewsKeys", "12"}}, "local.test", 10, 0x4, "r", "", ""},
        {"mail limits do not bind posts",
         {{"MaxMailPriv", "Sysop"}, {"MaxMailKeys", "X"}},
         "local.test",
         2,
         0,
         "p",
         "",
         ""},
        {"news limits do not bind mail",
         {{"MaxNewsPriv", "Sysop"}, {"MaxNewsKeys", "X"}},
         "local.test",
         2,
         0,
         "m",
         "",
         ""},
    };
    for (const RightsCase& c : cases)
        run_case(c);
}

TEST_F(Rights, GroupPostRights) {
    const RightsCase cases[] = {
        {"post privilege of the group",
         {},
         "local.test /ppriv=Sysop",
         7,
         0,
         "p",
         "You have insufficient privilege",
         "User priv to low for posted reply, user = 7, minimum = 10"},
        {"follow-up privilege of the group",
         {},
         "local.test /ppriv=Sysop",
         7,
         0,
         "r",
         "You have insufficient privilege",
         "User priv to low for posted reply, user = 7, minimum = 10"},
        {"group privilege met", {}, "local.test /ppriv=Clerk", 7, 0, "r", "", ""},
        {"post keys of the group",
         {},
         "local.test /pkeys=B",
         10,
         0x100,
         "p",
         "You have incorrect privileges",
         "User keys wrong for posted reply, user = 100, minimum = 200"},
        {"group keys met", {}, "local.test /pkeys=AB", 10, 0x100, "r", "", ""},
        {"post rights do not bind mail", {}, "local.test /ppriv=Sysop /pkeys=B", 7, 0, "m", "", ""},
    };
    for (const RightsCase& c : cases)
        run_case(c);
}

// Without a Maximus record the limits still hold: against DefaultPriv and DefaultKeys here.
TEST_F(Replies, WithoutAMaximusRecordTheDefaultsAreChecked) {
    inst.set_control("MaxMailPriv", "Hidden");
    inst.set_control("MaxNewsPriv", "Hidden");
    inst.set_control("MaxMailKeys", "X");
    inst.set_control("MaxNewsKeys", "X");
    std::filesystem::remove(inst.max_dir + "/lastus00.BBS");
    start_at_second("local.test /ppriv=Hidden /pkeys=X");
    for (const char* key : {"m", "p", "r"})
        EXPECT_TRUE(has(press(key), refusal("You have insufficient privilege"))) << key;
    EXPECT_EQ(calls(), "");
    EXPECT_EQ(quit(), 0);
    EXPECT_TRUE(has(inst.read_log(), "User priv to low for mail reply, user = 2, minimum = 11\n"));

    inst.set_control("DefaultPriv", "Hidden");
    inst.set_control("DefaultKeys", "X");
    mark = 0;
    start_at_second("local.test /ppriv=Hidden /pkeys=X /rpriv=Hidden /rkeys=X");
    press("m");
    press("p");
    press("r");
    EXPECT_EQ(calls(), mail_call() + "\n" + post_call() + "\n" + followup_call() + "\n");
    EXPECT_EQ(quit(), 0);
}

TEST_F(Replies, GroupReadRights) {
    group_table({"local.test /rpriv=Sysop", "alt.keys /rkeys=B", "comp.open"});
    article(3, "alt three", "Body.\n", "alt.keys");
    article(4, "open four", "Body.\n", "comp.open");
    maximus(7, 0x100);
    start_with_standins("local.test 1 \n");
    // The group of the start is read as an empty one.
    std::string screen = wait_for(prompt("local.test", 0));
    EXPECT_TRUE(
        has(screen, refusal("You have insufficient privilege") + "\r\n" + prompt("local.test", 0)));
    EXPECT_FALSE(has(screen, "No messages in this area."));
    screen = press("a");
    EXPECT_FALSE(has(screen, "first"));
    // Keys that share no bit with the group's read keys; then a group without options.
    screen = press("g");
    EXPECT_TRUE(has(screen, refusal("You have insufficient privilege")));
    EXPECT_TRUE(has(screen, prompt("alt.keys", 0)));
    screen = press("g");
    EXPECT_TRUE(has(screen, prompt("comp.open", 4)));
    EXPECT_EQ(quit(), 0);
    const std::string log = inst.read_log();
    EXPECT_TRUE(has(log, "User not allowed to read local.test\n"));
    EXPECT_TRUE(has(log, "User not allowed to read alt.keys\n"));
    EXPECT_FALSE(has(log, "User not allowed to read comp.open"));
}

} // namespace
} // namespace reader_e2e
