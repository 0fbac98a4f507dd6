// veked on the caller's own line: typing, wrapping, splitting and joining, the cursor keys of
// ANSI and Doorway terminals, save, abort, a lost line, and what it refuses to edit.
#include "harness/caller.h"
#include "harness/harness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using harness::Environment;
using harness::LineType;

const std::string StatusStart = "\x1b[1;1H\x1b[0;47;34m veked  mABC123  Line ";
const std::string LeaveQuestion = "Leave without saving your changes? (y/N)";

enum class Kind { Socket, PseudoTerminal, Console };

std::string kind_name(const testing::TestParamInfo<Kind>& info) {
    switch (info.param) {
    case Kind::Socket:
        return "Socket";
    case Kind::PseudoTerminal:
        return "PseudoTerminal";
    case Kind::Console:
        return "Console";
    }
    return "";
}

class Veked : public ::testing::Test {
  protected:
    harness::Installation inst;
    std::unique_ptr<harness::Line> line;

    std::string file() const { return inst.user_dir() + "/mABC123"; }
    std::string text() const { return harness::read_file(file()); }

    // Starts veked on the file with these contents, on a line of that kind, and waits for its
    // first screen, the cursor on the line numbered first_line (counted from 1).
    void start(const std::string& contents, Kind kind = Kind::Socket,
               Environment env = {{"LINES", "10"}, {"COLUMNS", "30"}}, size_t first_line = 1) {
        harness::write_file(file(), contents);
        open(kind, env);
        ASSERT_TRUE(line->read_until(StatusStart + std::to_string(first_line) + "/"));
    }
    void open(Kind kind, const Environment& env = {}) {
        const std::vector<std::string> args = {"%P", file()};
        if (kind == Kind::Console)
            line = std::make_unique<harness::ConsoleCaller>(inst, "veked", args, env);
        else
            line = std::make_unique<harness::RemoteCaller>(
                inst, "veked", args, env, "",
                kind == Kind::Socket ? LineType::Socket : LineType::PseudoTerminal);
    }
    // Sends the keys and waits for the editor to end.
    harness::RunResult edit(const std::string& keys) {
        line->send(keys);
        return line->finish();
    }
    // Only the message file is in the caller's folder: no new file was left beside it.
    void expect_nothing_beside() const {
        std::vector<std::string> names = harness::list_files(inst.user_dir());
        EXPECT_EQ(names, (std::vector<std::string>{"Join.Vek", "User.Vek", "mABC123"}));
    }
};

class VekedLines : public Veked, public ::testing::WithParamInterface<Kind> {};

TEST_P(VekedLines, TypingWrappingSplittingJoiningAndSaving) {
    start("first line\nsecond line\n", GetParam());
    harness::RunResult r =
        edit(std::string("\x1b[B") +                                        // ANSI down
             std::string("\0O", 2) +                                        // Doorway End
             " more words to wrap here\r" + "new" + std::string("\0H", 2) + // Doorway up
             "\x1b[D" +                                                     // ANSI left
             "\r\x7f" +              // Enter splits, Backspace joins again
             "\x1b[C" + "X" +        // ANSI right, typed in the middle
             "\x1b[F" + "\x1b[3~" +  // End, Delete joins the line below
             std::string("\0G", 2) + // Doorway Home
             "\x1b[A" +              // ANSI up
             std::string("\0S", 2) + // Doorway Delete
             "\x1a");                // Ctrl-Z saves
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(text(), "first line\necond line more words to\nwraXp herenew\n");
    expect_nothing_beside();
    // The words wrapped at the right edge of a 30-column screen.
    EXPECT_NE(line->received().find("\x1b[4;1H\x1b[0;40;37mwra"), std::string::npos);
    // The caller's screen is left cleared and white.
    EXPECT_TRUE(line->received().ends_with("\x1b[0;40;37m\x1b[2J\x1b[1;1H"));
}

INSTANTIATE_TEST_SUITE_P(Lines, VekedLines,
                         ::testing::Values(Kind::Socket, Kind::PseudoTerminal, Kind::Console),
                         kind_name);

TEST_F(Veked, UntouchedLinesStayByteForByte) {
    const std::string before = "Subject: caf\xe9\r\n\r\n> quoted \xe9\xff\ttab\x1b[31m\r\n"
                               "body line\r\n" +
                               std::string(300, 'L') + "\r\nlast without end";
    // The cursor starts below the header's empty line, on the quoted line.
    start(before, Kind::Socket, {{"LINES", "10"}, {"COLUMNS", "30"}}, 3);
    // Down to the body line; Insert switches to overwriting.
    harness::RunResult r = edit("\x1b[B\x1b[2~B\x1a");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(text(), "Subject: caf\xe9\r\n\r\n> quoted \xe9\xff\ttab\x1b[31m\r\n"
                      "Body line\n" +
                          std::string(300, 'L') + "\r\nlast without end");
    // The quoted line is shown in green, its escape byte harmless.
    EXPECT_NE(line->received().find("\x1b[0;40;32m> quoted \xe9\xff tab.[31m"), std::string::npos);
}

TEST_F(Veked, TheCallersSetFromTheStartingProgramElseFromTheLocale) {
    const Environment size = {{"LINES", "10"}, {"COLUMNS", "30"}};
    struct Case {
        const char* what;
        Environment env;
        std::string keys;
        std::string saved;
    } cases[] = {
        // A UTF-8 locale: a character is typed whole, a broken sequence is dropped, and
        // Backspace takes a whole character.
        {"locale", {{"LANG", "C.UTF-8"}}, "Caf\xc3\xa9\xc3(\xe2\x82\xac\x7f!", "Caf\xc3\xa9(!\n"},
        // The set handed on by vekpost or vekmail wins over the locale.
        {"handed on",
         {{"LANG", "C.UTF-8"}, {"VEKCHARSET", "CP437"}},
         "Caf\x82\x7f\x82",
         "Caf\x82\n"},
        {"ASCII", {{"VEKCHARSET", "ASCII"}}, "Caf\x82\xc3\xa9!", "Caf!\n"},
        // The plain C locale names no set: bytes are taken as they come.
        {"C locale", {{"LANG", "C"}}, "Caf\x82", "Caf\x82\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Environment env = size;
        env.insert(c.env.begin(), c.env.end());
        start("", Kind::Socket, env);
        EXPECT_EQ(edit(c.keys + "\x1a").status, 0);
        EXPECT_EQ(text(), c.saved);
    }
}

TEST_F(Veked, PagingAndDeletingLines) {
    std::string before;
    for (int i = 0; i < 40; ++i)
        before += "line " + std::to_string(i) + "\n";
    start(before); // nine text rows: a page is eight lines
    harness::RunResult r = edit(std::string("\x1b[6~") + std::string("\0Q", 2) + "\x1b[5~" +
                                "\x19" + std::string("\0I", 2) + "\x1b[B\x19\x1a");
    EXPECT_EQ(r.status, 0);
    std::string after;
    for (int i = 0; i < 40; ++i)
        if (i != 8 && i != 1)
            after += "line " + std::to_string(i) + "\n";
    EXPECT_EQ(text(), after);
}

TEST_F(Veked, AbortWithoutChangesAsksNothing) {
    start("text\n");
    harness::RunResult r = edit("\x18");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(line->received().find(LeaveQuestion), std::string::npos);
    EXPECT_EQ(text(), "text\n");
}

TEST_F(Veked, AbortWithChangesAsksFirst) {
    start("text\n", Kind::Socket, {}); // 80 by 24
    line->send("abc\x18");
    ASSERT_TRUE(line->read_until(LeaveQuestion));
    // Any key but y goes back to the text; the help screen and back.
    line->send("n\x07");
    ASSERT_TRUE(line->read_until("Press any key to go back to your text."));
    harness::RunResult r = edit("x\x18y");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(text(), "text\n");
    expect_nothing_beside();
}

// What had been typed goes into the file (the program that started the editor keeps it), and
// the editor ends with status 2; nothing is left beside the file.
TEST_F(Veked, LostLineOrHangUpSignalWritesBackWhatWasTyped) {
    for (Kind kind : {Kind::Socket, Kind::PseudoTerminal}) {
        start("keep me\n", kind);
        line->send("abc");
        ASSERT_TRUE(line->read_until("ckeep me\x1b[2;4H"));
        line->hang_up();
        harness::RunResult r = line->finish();
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(text(), "abckeep me\n");
    }
    for (int sig : {SIGHUP, SIGTERM}) {
        start("keep me\n");
        line->send("abc");
        ASSERT_TRUE(line->read_until("ckeep me\x1b[2;4H"));
        line->signal(sig);
        harness::RunResult r = line->finish();
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 2) << sig;
        EXPECT_EQ(text(), "abckeep me\n") << sig;
        expect_nothing_beside();
    }
    // Nothing typed: the file is not touched.
    start("keep me\n");
    line->hang_up();
    EXPECT_EQ(line->finish().status, 2);
    EXPECT_EQ(text(), "keep me\n");
}

// The editor logs to the door's log file (through VEKDIR), never to standard error, which may
// be the caller's screen; without a log file it logs nothing.
TEST_F(Veked, LogsToTheDoorsLogFileOnly) {
    harness::RemoteCaller refused(inst, "veked", {"%P", inst.root});
    harness::RunResult r = refused.finish();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    start("text\n");
    r = edit("x\x1a");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::string log = inst.read_log();
    EXPECT_NE(log.find("00 "), std::string::npos) << log;
    EXPECT_NE(log.find(" veked: veked: " + inst.root + " is not a regular file.\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" veked: Saved " + file() + "\n"), std::string::npos) << log;

    inst.remove_control("LogFile");
    std::remove(inst.log_path().c_str());
    harness::RemoteCaller again(inst, "veked", {"%P", inst.root});
    r = again.finish();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(harness::file_exists(inst.log_path()));
}

TEST_F(Veked, TextAtTheLimitsAndBeyond) {
    // 10,000 lines, one of them 4,000 characters long: edited and saved whole.
    std::string full = std::string(4000, 'x') + "\n";
    for (int i = 1; i < 10000; ++i)
        full += "line " + std::to_string(i) + "\n";
    start(full);
    harness::RunResult r = edit("\x1a");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(text(), full);
    // A new line does not fit: refused with a message, nothing cut.
    start(full);
    line->send("\x1b[B\r");
    EXPECT_TRUE(line->read_until("The text is full"));
    r = edit("\x1a");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(text(), full);

    const struct {
        std::string contents, message;
    } too_big[] = {
        {full + "one more\n", "has more than 10000 lines"},
        {std::string(4001, 'x') + "\n", "has a line longer than 4000 characters"},
    };
    for (const auto& c : too_big) {
        harness::write_file(file(), c.contents);
        open(Kind::Socket);
        r = line->finish();
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(line->received().find(c.message), std::string::npos) << line->received();
        EXPECT_EQ(text(), c.contents);
    }
}

TEST_F(Veked, RefusesWhatIsNotARegularFile) {
    const std::string target = inst.root + "/target";
    harness::write_file(target, "target\n");
    const std::string link = inst.root + "/link";
    std::filesystem::create_symlink(target, link);
    const std::string fifo = inst.root + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {inst.root, link, fifo, inst.root + "/missing"}) {
        harness::RemoteCaller caller(inst, "veked", {"%P", path});
        caller.send("abc\x1a");
        harness::RunResult r = caller.finish();
        EXPECT_EQ(r.status, 1) << path;
        EXPECT_NE(caller.received().find("\x1b[1;40;31mveked: " + path), std::string::npos)
            << caller.received();
    }
    EXPECT_EQ(harness::read_file(target), "target\n");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
}

TEST_F(Veked, CommandLine) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{}, {"7"}, {"x", file()}, {"1", file(), "more"}}) {
        harness::RunResult r = inst.run("veked", args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find("USAGE: veked <port handle> <file>"), std::string::npos);
    }
}

} // namespace
