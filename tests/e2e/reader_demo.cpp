// The demo installation that scripts/demo.sh starts: written by its script, read by vek on a
// console as a system operator would try it.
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

    harness::ConsoleCaller console(inst, "vek", {"-usysop"},
                                   {{"VEKDIR", demo + "/vek"}, {"COMSPEC", "/bin/sh"}});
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
    console.send("q");
    harness::RunResult result = console.finish();
    EXPECT_EQ(result.status, 0);
}

} // namespace
