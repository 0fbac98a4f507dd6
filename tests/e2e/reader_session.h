// A remote caller reading news: an installation with articles, vek started on a socket line,
// and keys sent one command at a time, each answered by the screen up to the next prompt.
#pragma once

#include "harness/caller.h"
#include "harness/harness.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace reader_e2e {

using harness::Installation;

// The prompt of the test caller: group and article number in angle brackets.
inline const std::string PromptTemplate = "<%g %n %p%%>";
inline const std::string KeyColour = "\x1b[1;40;32m";
inline const std::string Cyan = "\x1b[0;40;36m";
inline const std::string White = "\x1b[0;40;37m";
inline const std::string Green = "\x1b[0;40;32m";
inline const std::string BrightCyan = "\x1b[1;40;36m";
inline const std::string BrightYellow = "\x1b[1;40;33m";
inline const std::string BrightRed = "\x1b[1;40;31m";

// The prompt line as it reaches the caller.
inline std::string prompt(const std::string& group, long number, int percent = 0) {
    return "\r" + Cyan + "<" + group + " " + std::to_string(number) + " " +
           std::to_string(percent) + "%>" + KeyColour;
}

class Session : public ::testing::Test {
  protected:
    // Settings of the caller: User.Vek with the test prompt.
    void settings(int rows = 24, int cols = 80, const std::string& group = "local.test",
                  int more_after_header = 0) {
        user_vek = "ShortName: sysop\nFullName: Sys Op\nRows: " + std::to_string(rows) +
                   "\nCols: " + std::to_string(cols) +
                   "\nHotkeys: 1\nMoreAfterHeader: " + std::to_string(more_after_header) +
                   "\nPrompt: " + PromptTemplate + "\nNewsGroup: " + group + "\n";
    }

    // A simple article of the default group.
    void article(long number, const std::string& subject, const std::string& body = "Body.\n",
                 const std::string& group = "local.test",
                 const std::string& from = "Joe <joe@example.org>") {
        inst.write_article(group, number, Installation::article(group, subject, from, body));
    }

    // Starts vek for the caller with these joined groups ("group number" lines).
    void start(const std::string& join = "local.test 0 \n", std::vector<std::string> args = {}) {
        if (user_vek.empty())
            settings();
        inst.add_user(Installation::DefaultUser, user_vek, join);
        args.insert(args.begin(), std::string("-u") + Installation::DefaultUser);
        caller = std::make_unique<harness::RemoteCaller>(inst, "vek", args, harness::Environment{},
                                                         "", line_type);
    }

    // Waits for text after what was seen so far; returns the screen up to and including it.
    std::string wait_for(const std::string& text, int seconds = 10) {
        size_t from = mark;
        bool seen = caller->read_until(text, seconds, from);
        EXPECT_TRUE(seen) << "waiting for " << testing::PrintToString(text) << " after "
                          << testing::PrintToString(caller->received().substr(from));
        size_t at = caller->received().find(text, from);
        mark = seen ? at + text.size() : caller->received().size();
        return caller->received().substr(from, mark - from);
    }

    // Sends keys and returns the screen up to the next prompt line.
    std::string press(const std::string& keys, const std::string& until = "%>" + KeyColour) {
        caller->send(keys);
        return wait_for(until);
    }

    // Quits and returns the errorlevel.
    int quit() {
        caller->send("q");
        harness::RunResult result = caller->finish();
        return result.status;
    }

    std::string join_file() const { return harness::read_file(inst.user_dir() + "/Join.Vek"); }

    Installation inst;
    std::string user_vek;
    harness::LineType line_type = harness::LineType::Socket;
    std::unique_ptr<harness::RemoteCaller> caller;
    size_t mark = 0;
};

} // namespace reader_e2e
