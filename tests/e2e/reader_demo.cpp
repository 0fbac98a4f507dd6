// The demo installation that scripts/demo.sh starts: written by its script, read by vek on a
// console as a system operator would try it, a new article written in veked, and a mail reply
// delivered into the demo's own mailbox.
#include "harness/caller.h"
#include "harness/harness.h"

#include <gtest/gtest.h>

namespace {

TEST(Demo, SystemOperatorReadsNewsOnTheDemoBoard) {
    harness::Installation inst;
    const std::string demo = inst.root + "/demo";
    harness::RunOptions options;
    options.args = {std::string(VEK_SOURCE_DIR) + "/scripts/demo-installation.sh", demo};
    options.env = inst.environment();
    harness::RunResult written = harness::run_program("/bin/bash", options);
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_GE(harness::list_files(demo + "/news/comp/os/linux/misc").size(), 300u);

    harness::ConsoleCaller console(
        inst, "vek", {"-usysop"},
        {{"VEKDIR", demo + "/vek"},
         {"COMSPEC", "/bin/sh"},
         {"PATH", demo + "/bin:" + harness::bin_dir() + ":/usr/bin:/bin"}});
    const std::string prompt = "[?=help]: ";
    ASSERT_TRUE(console.read_until("local.general", 10));
    ASSERT_TRUE(console.read_until(prompt, 10));
    size_t from = console.received().size();
    console.send("\r");
    EXPECT_TRUE(console.read_until("Re: Welcome to the demo board", 10, from));
    EXPECT_TRUE(console.read_until(prompt, 10, from));
    from = console.received().size();
    console.send("l");
    EXPECT_TRUE(console.read_until("A subject line that goes on", 10, from));
    EXPECT_TRUE(console.read_until(prompt, 10, from));
    from = console.received().size();
    console.send("?");
    EXPECT_TRUE(console.read_until("VEK news reader - commands", 10, from));
    EXPECT_TRUE(console.read_until("[Y/n]", 10, from));
    from = console.received().size();
    console.send("y\r");
    EXPECT_TRUE(console.read_until(prompt, 10, from));
    from = console.received().size();
    console.send("+");
    EXPECT_TRUE(console.read_until("comp.os.linux.misc", 10, from));
    EXPECT_TRUE(console.read_until(prompt, 10, from));
    // A new article, written in the built-in editor on the console: no Editor line needed.
    from = console.received().size();
    console.send("p");
    EXPECT_TRUE(console.read_until("Subject:", 10, from));
    console.send("Written in veked\r");
    EXPECT_TRUE(console.read_until(" veked  m", 10, from));
    console.send("\x1b[6~\x1b[FHello from the console.\x1a");
    EXPECT_TRUE(console.read_until("ave [aEs] ? ", 10, from));
    console.send("s");
    EXPECT_TRUE(console.read_until(prompt, 10, from));
    bool stored = false;
    const std::string group = demo + "/news/comp/os/linux/misc";
    for (const std::string& name : harness::list_files(group))
        if (harness::read_file(group + "/" + name).find("Hello from the console.\n") !=
            std::string::npos)
            stored = true;
    EXPECT_TRUE(stored);
    // A mail reply goes through the demo's own sendmail into the demo's mailbox.
    from = console.received().size();
    console.send("m");
    EXPECT_TRUE(console.read_until(" veked  m", 10, from)) << console.received().substr(from);
    console.send("\x1b[6~\x1b[FHello by mail.\x1a");
    EXPECT_TRUE(console.read_until("ave [aEs] ? ", 10, from));
    console.send("s");
    EXPECT_TRUE(console.read_until("Sending message...", 10, from));
    EXPECT_TRUE(console.read_until(prompt, 10, from));
    const std::string mbox = harness::read_file(demo + "/mail/mbox");
    EXPECT_TRUE(mbox.starts_with("From sysop@demo.example.org ")) << mbox;
    EXPECT_NE(mbox.find("Hello by mail."), std::string::npos) << mbox;
    console.send("q");
    harness::RunResult result = console.finish();
    EXPECT_EQ(result.status, 0);
}

} // namespace
