// The rights of callers on a board that writes no Maximus record: the caller's level comes
// from the BBS's DOOR32.SYS (mapped by SecurityLevels), else DefaultPriv counts. The reader,
// and vekpost and vekmail started on their own, refuse what the level does not allow.
#include "e2e/reader_dialog_session.h"
#include "e2e/vekpost_fixture.h"

#include <filesystem>

namespace {

using harness::Installation;
using poster_e2e::PostRun;
using reader_e2e::BrightRed;
using reader_e2e::Cyan;
using reader_e2e::has;
using reader_e2e::prompt;

const std::string Mapping = "10 Twit, 20 Normal, 50 Privil, 90 Sysop";
const std::string SysopGroup = "local.sysop /rpriv=Sysop /ppriv=Sysop";
const std::string Secret = "Sysop-only: the root password is in the safe";

std::string refusal(const std::string& text) {
    return harness::crlf("\n" + BrightRed + text + Cyan);
}

// A DOOR32.SYS as a BBS writes it for a telnet caller on descriptor 7, node 0.
std::string write_drop_file(const Installation& inst, int level) {
    const std::string path = inst.root + "/node0/DOOR32.SYS";
    harness::write_file(path, "2\r\n7\r\n38400\r\nTest BBS 1.0\r\n1\r\nSys Op\r\nsysop\r\n" +
                                  std::to_string(level) + "\r\n60\r\n1\r\n0\r\n");
    return path;
}

// A Linux board: no MaxDir, no last-user record. DefaultPriv is Sysop here, so that a program
// that failed to look the drop file's level up would let the level-20 caller through.
void linux_board(Installation& inst) {
    inst.remove_control("MaxDir");
    std::filesystem::remove(inst.max_dir + "/lastus00.BBS");
    inst.set_control("SecurityLevels", Mapping);
    inst.set_control("DefaultPriv", "Sysop");
}

class DropFileCaller : public reader_e2e::DialogSession {
  protected:
    void SetUp() override {
        linux_board(inst);
        inst.set_control("MaxMailPriv", "Privil");
        group_table({"local.test", SysopGroup});
        article(1, "open one");
        article(1, Secret, "Body.\n", "local.sysop");
    }

    // vek in the sysop group on its only article, the children recorded by stand-ins.
    void start_in_sysop_group(std::vector<std::string> args) {
        settings(24, 80, "local.sysop");
        start_with_standins("local.sysop 1 \n", std::move(args));
    }
};

TEST_F(DropFileCaller, LevelTwentyCannotReadPostFollowUpOrMail) {
    start_in_sysop_group({"-D" + write_drop_file(inst, 20)});
    std::string screen = wait_for(prompt("local.sysop", 0));
    EXPECT_TRUE(
        has(screen, refusal("You have insufficient privilege") + "\r\n" + prompt("local.sysop", 0)))
        << screen;
    EXPECT_FALSE(has(press("a"), Secret));
    for (const char* key : {"p", "r", "m"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(has(press(key), refusal("You have insufficient privilege")));
    }
    EXPECT_FALSE(has(caller->received(), Secret));
    EXPECT_EQ(calls(), "");
    EXPECT_EQ(quit(), 0);
    const std::string log = inst.read_log();
    EXPECT_TRUE(has(log, "User not allowed to read local.sysop\n")) << log;
    EXPECT_TRUE(has(log, "User priv to low for posted reply, user = 2, minimum = 10\n")) << log;
    EXPECT_TRUE(has(log, "User priv to low for mail reply, user = 2, minimum = 4\n")) << log;
}

TEST_F(DropFileCaller, LevelNinetyDoesAllOfItAndTheChildrenGetTheDropFile) {
    const std::string drop = write_drop_file(inst, 90);
    start_in_sysop_group({"-D" + drop});
    wait_for(prompt("local.sysop", 1));
    EXPECT_TRUE(has(press("a"), Secret));
    press("p");
    press("r");
    press("m");
    const std::string article = inst.group_dir("local.sysop") + "/1";
    const std::string tail = "[-usysop][-p7][-x10][-slocal.sysop][-D" + drop + "]\n";
    EXPECT_EQ(calls(), "vekpost" + tail + "vekpost[-f" + article + "]" + tail + "vekmail[-f" +
                           article + "]" + tail);
    EXPECT_EQ(quit(), 0);
}

// The Maximus record, where there is one, wins over the drop file's level.
TEST_F(DropFileCaller, MaximusRecordWinsOverTheLevel) {
    inst.set_control("MaxDir", inst.max_dir);
    inst.write_last_user(0, harness::LastUser{"Sys Op", "sysop", 2, 0});
    start_in_sysop_group({"-D" + write_drop_file(inst, 90)});
    EXPECT_TRUE(
        has(wait_for(prompt("local.sysop", 0)), refusal("You have insufficient privilege")));
    EXPECT_EQ(quit(), 0);
}

// Without a record and without a drop file DefaultPriv and DefaultKeys count.
TEST_F(DropFileCaller, WithoutRecordOrDropFileTheDefaultsCount) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> control;
        std::string group_options;
        bool reads;
    };
    const Case cases[] = {
        {"Normal when nothing is set", {}, "", false},
        {"DefaultPriv Sysop", {{"DefaultPriv", "Sysop"}}, "", true},
        {"no keys by default", {{"DefaultPriv", "Sysop"}}, " /rkeys=C", false},
        {"DefaultKeys given", {{"DefaultPriv", "Sysop"}, {"DefaultKeys", "C"}}, " /rkeys=C", true},
    };
    inst.remove_control("DefaultPriv");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [key, value] : c.control)
            inst.set_control(key, value);
        group_table({"local.test", SysopGroup + c.group_options});
        mark = 0;
        start_in_sysop_group({});
        std::string screen = wait_for(prompt("local.sysop", c.reads ? 1 : 0));
        EXPECT_EQ(has(screen, "You have insufficient privilege"), !c.reads) << screen;
        EXPECT_EQ(quit(), 0);
        for (const auto& entry : c.control)
            inst.remove_control(entry.first);
    }
}

// vek started with a level-90 drop file: the real vekpost it starts posts to the sysop group,
// which only the drop file's level allows (DefaultPriv would be Normal).
TEST_F(DropFileCaller, RealVekpostGetsTheLevelFromVek) {
    inst.remove_control("DefaultPriv");
    const std::string editor = inst.root + "/editor.sh";
    harness::write_file(editor, "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(editor, std::filesystem::perms::owner_all);
    inst.set_control("Editor", editor + " %F");
    settings(24, 80, "local.sysop");
    start("local.sysop 1 \n", {"-D" + write_drop_file(inst, 90)});
    wait_for(prompt("local.sysop", 1));
    caller->send("p");
    wait_for("Subject:");
    caller->send("From the sysop\r");
    wait_for("ave [aEs] ? ");
    press("s");
    EXPECT_EQ(quit(), 0);
    ASSERT_TRUE(harness::file_exists(inst.group_dir("local.sysop") + "/2"));
    EXPECT_TRUE(
        has(harness::read_file(inst.group_dir("local.sysop") + "/2"), "Subject: From the sysop\n"));
}

// vekpost and vekmail started on their own, with a drop file of their own.
class DirectStart : public poster_e2e::Poster {
  protected:
    void SetUp() override {
        Poster::SetUp();
        linux_board(inst);
        groups("local.test\n" + SysopGroup + "\njunk\n");
        inst.write_article(
            "local.sysop", 1,
            Installation::article("local.sysop", Secret, "Sys Op <sysop@x.org>", "Body.\n"));
    }
    // The caller's current group in its settings file.
    void current_group(const std::string& group) {
        inst.add_user("sysop", Installation::default_user_vek(group), group + " 0 \n");
    }
    std::vector<std::string> stored(const std::string& group) const {
        return harness::list_files(inst.group_dir(group));
    }
};

TEST_F(DirectStart, VekpostChecksTheGroupAndTheNewsLimits) {
    struct Case {
        const char* name;
        int level;
        std::string group;
        std::vector<std::pair<std::string, std::string>> control;
    };
    const Case cases[] = {
        {"post privilege of the group", 20, "local.sysop", {}},
        {"MaxNewsPriv", 20, "local.test", {{"MaxNewsPriv", "Privil"}}},
        {"MaxNewsKeys", 90, "local.test", {{"MaxNewsKeys", "Q"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [key, value] : c.control)
            inst.set_control(key, value);
        current_group(c.group);
        PostRun run = post({"-D" + write_drop_file(inst, c.level)}, "x\rs");
        EXPECT_EQ(run.result.status, 0);
        EXPECT_TRUE(has(run.screen, "You have in")) << run.screen;
        EXPECT_EQ(edits(), 0);
        EXPECT_TRUE(message_files().empty());
        for (const auto& entry : c.control)
            inst.remove_control(entry.first);
    }
    EXPECT_EQ(stored("local.sysop").size(), 1u);
    EXPECT_FALSE(harness::file_exists(inst.group_dir("local.test") + "/1"));
}

// A follow-up of an article of the sysop group: a level-20 caller never sees it quoted; a
// level-90 caller posts it there.
TEST_F(DirectStart, VekpostFollowUpOfTheSysopGroup) {
    current_group("local.test");
    const std::string answered = inst.group_dir("local.sysop") + "/1";
    PostRun run = post({"-f" + answered, "-D" + write_drop_file(inst, 20)}, "s");
    EXPECT_TRUE(has(run.screen, refusal("You have insufficient privilege"))) << run.screen;
    EXPECT_EQ(edits(), 0);
    EXPECT_FALSE(has(run.screen, Secret));
    EXPECT_EQ(stored("local.sysop").size(), 1u);
    EXPECT_TRUE(has(inst.read_log(), "User not allowed to read local.sysop\n"));

    run = post({"-f" + answered, "-D" + write_drop_file(inst, 90)}, "s");
    EXPECT_EQ(edits(), 1);
    EXPECT_TRUE(has(seen(1), Secret));
    EXPECT_EQ(stored("local.sysop").size(), 2u);
}

// The Newsgroups line edited to name the sysop group is refused at the save.
TEST_F(DirectStart, VekpostEditedToTheSysopGroup) {
    current_group("local.test");
    edit_to(1, "Newsgroups: local.sysop\nSubject: sneaking in\n\nHello.\n");
    PostRun run = post({"-D" + write_drop_file(inst, 20)}, "x\rsa");
    EXPECT_TRUE(has(run.screen, "local.sysop")) << run.screen;
    EXPECT_TRUE(has(run.screen, " is not allowed")) << run.screen;
    EXPECT_EQ(stored("local.sysop").size(), 1u);
}

TEST_F(DirectStart, VekmailChecksTheMailLimits) {
    inst.set_control("MaxMailPriv", "Privil");
    for (int level : {20, 90}) {
        SCOPED_TRACE(level);
        harness::RemoteCaller caller(inst, "vekmail",
                                     {"-usysop", "-D" + write_drop_file(inst, level)});
        if (level == 20) {
            EXPECT_TRUE(caller.read_until("You have insufficient privilege"));
        } else {
            EXPECT_TRUE(caller.read_until("Send to:"));
            caller.hang_up();
        }
        caller.finish();
        EXPECT_EQ(has(caller.received(), "You have insufficient privilege"), level == 20);
    }
    EXPECT_TRUE(has(inst.read_log(), "User priv to low for mail reply, user = 2, minimum = 4\n"));
}

// A drop file that cannot be used ends vekpost before anything is touched.
TEST_F(DirectStart, UnusableDropFileEndsWithErrorlevelOne) {
    harness::write_file(inst.root + "/bad.sys", "2\r\n7\r\n");
    PostRun run = post({"-D" + inst.root + "/bad.sys"}, "");
    EXPECT_EQ(run.result.status, 1);
    EXPECT_TRUE(has(run.result.out, "Unable to use the drop file " + inst.root +
                                        "/bad.sys: it has 2 lines, not 11\n"))
        << run.result.out;
    EXPECT_EQ(edits(), 0);
}

} // namespace
