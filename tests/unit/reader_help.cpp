// The help viewer: display files with control codes, as the caller's screen receives them.
#include "common/user.h"
#include "reader/vekhelp.h"
#include "unit/reader_terminal.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

namespace {

const std::string Esc = "\x1b";

class HelpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        unit::reset_records();
        User.Rows = 24;
        LastResponse = 0;
        Blinking = 0;
        setenv("COMSPEC", "/bin/sh", 1);
    }

    // Shows a help file of these bytes with these keys typed; returns the screen.
    std::string show(const std::string& bytes, const std::string& keys = "", int* stop = nullptr) {
        std::string name = dir.file("HELP.BBS", bytes);
        Terminal terminal(keys);
        reset_help();
        int code = show_help(name);
        std::string screen = terminal.screen();
        if (stop)
            *stop = code;
        return screen;
    }

    static std::string lines(int from, int to) {
        std::string text;
        for (int i = from; i <= to; ++i)
            text += "line " + std::to_string(i) + "\n";
        return text;
    }

    TempDir dir;
};

struct Case {
    const char* what;
    std::string file;
    std::string keys;
    std::string screen;
};

TEST_F(HelpTest, MainTableBytes) {
    const Case cases[] = {
        {"CR dropped, LF as CR LF", "ab\r\ncd", "", "ab\r\ncd"},
        {"^B and ^C dropped",
         "a\x02\x03"
         "b",
         "", "ab"},
        {"^F skips a byte", "a\x06Xb", "", "ab"},
        {"^L clears",
         "a\x0c"
         "b",
         "", "a" + Esc + "[H" + Esc + "[0;30;36m" + Esc + "[2J" + Esc + "[Jb"},
        {"^A waits for Enter", "x\x01y", "hello\r", "xPress ENTER to continuehelloy"},
        {"^D early in the page: nothing",
         "a\x04"
         "b",
         "", "ab"},
        {"other bytes and ESC pass", std::string("\x00\x07\x1b[1mz", 6), "",
         std::string("\x00\x07\x1b[1mz", 6)},
        {"^P with one argument",
         "a\x10"
         "bXc",
         "", "ac"},
        {"^P with a word", "a\x10KAB12;c", "", "ac"},
        {"^P other letter", "a\x10zc", "", "ac"},
        {"no final LF", "last", "", "last"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(c.file, c.keys), c.screen) << c.what;
}

TEST_F(HelpTest, VideoCodes) {
    const Case cases[] = {
        {"attribute", "\x16\x01\x1f", "", Esc + "[1;44;37m"},
        {"attribute 0 is 7", std::string("\x16\x01\x00", 3), "", Esc + "[0;40;37m"},
        {"attribute after DLE", "\x16\x01\x10\x9e", "", Esc + "[1;44;33m"},
        {"blink, then off before the next code", "\x16\x02\x16\x07", "",
         Esc + "[5m" + Esc + "[0m" + Esc + "[K"},
        {"cursor moves", "\x16\x03\x16\x04\x16\x05\x16\x06", "",
         Esc + "[1A" + Esc + "[1B" + Esc + "[1D" + Esc + "[1C"},
        {"position", "ab\x16\x08\x05\x0a", "", "ab" + Esc + "[5;10f"},
        {"DLE form of position", "\x16\x10\x88\x0c", "", Esc + "[8;12f"},
        {"DLE form of an attribute", "\x16\x10\x1e", "", Esc + "[1;44;33m"},
        {"unknown code", "\x16\x7fz", "", "z"},
        {"character repeat", "\x19-\x28", "", std::string(40, '-')},
        {"pattern repeat",
         "\x19\x04\x16\x05"
         "ab\x02",
         "", Esc + "[1Dab" + Esc + "[1Dab"},
        {"pattern repeat after ^V", "\x16\x19\x03\x16\x01\x1f\x02", "",
         Esc + "[1;44;37m" + Esc + "[1;44;37m"},
        {"pattern of length 0", std::string("\x19\x00\x16\x05Z", 5), "", "Z"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(c.file, c.keys), c.screen) << c.what;
}

TEST_F(HelpTest, FileEndingInsideACommandEndsCleanly) {
    const char* cuts[] = {"a\x0f",
                          "a\x0f"
                          "F",
                          "a\x0fR",
                          "a\x0fU",
                          "a\x0fV12",
                          "a\x10",
                          "a\x10k",
                          "a\x16",
                          "a\x16\x01",
                          "a\x16\x08\x01",
                          "a\x19",
                          "a\x19\x05",
                          "a\x19\x05\x16\x01",
                          "a\x16\x10",
                          "a\x06"};
    for (const char* cut : cuts) {
        int stop = 0;
        EXPECT_EQ(show(cut, "", &stop), "a") << testing::PrintToString(std::string(cut));
        EXPECT_EQ(stop, HelpEnded);
    }
}

TEST_F(HelpTest, EmbeddedCommands) {
    std::string marker = dir.path + "/ran";
    // C runs the rest of the line through the command processor.
    EXPECT_EQ(show("a\x0f"
                   "Ctouch " +
                   marker + "\nb"),
              "ab");
    EXPECT_TRUE(access(marker.c_str(), F_OK) == 0);

    // F names the file to go on with at the end, ".BBS" added; S goes there at once.
    dir.file("NEXT.BBS", "C");
    std::string next = dir.path + "/NEXT";
    EXPECT_EQ(show("A\x0f"
                   "F" +
                   next + " B"),
              "ABC");
    EXPECT_EQ(show("A\x0fS" + next + " B"), "AC");
    // Q ends the file (and goes on with a pending one).
    EXPECT_EQ(show("A\x0fQB"), "A");
    EXPECT_EQ(show("A\x0f"
                   "F" +
                   next + " \x0fQB"),
              "AC");
    // V jumps to a byte offset; an unknown letter is consumed.
    EXPECT_EQ(show("A\x0fV6;BC"), "AC");
    EXPECT_EQ(show("A\x0fZB"), "AB");
}

TEST_F(HelpTest, MenuAnswersSelectLines) {
    // R asks until an answer is among the letters; U shows a line only for that answer.
    const std::string menu = "\x0fRYN\r\x0fUYyes\n\x0fUNno\n.";
    std::string screen = show(menu, "x\ry\r");
    EXPECT_EQ(screen, "x\r\nHey! That's not one of the choices! Try again yyes\r\n.");
    EXPECT_EQ(LastResponse, 'Y');

    // Enter alone is accepted only where '|' is a letter.
    EXPECT_EQ(show("\x0fRA|\r\x0fU|empty\n.", "\r"), "empty\r\n.");

    // T starts the file again; the second pass sees the answer of the first.
    LastResponse = 0;
    EXPECT_EQ(show("\x0fUY\x0fQ\nA\x0fRY \x0fT", "y\r"), "Ay");
}

TEST_F(HelpTest, MorePromptKeys) {
    const std::string more = "\r\x1b[0;47;34m More [Ynq=]? \x1b[0;40;36m \r\x1b[K";
    const std::string file = lines(1, 30);
    // After the 25th line end the page pauses; Y goes on.
    std::string screen = show(file, "y");
    std::string expected = lines(1, 25) + more + lines(26, 30);
    auto crlf = [](std::string s) {
        std::string out;
        for (char c : s) {
            if (c == '\n')
                out += '\r';
            out += c;
        }
        return out;
    };
    EXPECT_EQ(screen, crlf(expected));
    // "=" shows the rest without pauses.
    EXPECT_EQ(show(lines(1, 60), "="), crlf(lines(1, 25) + more + lines(26, 60)));
    // Q and N (nothing pending) end the display.
    int stop = 0;
    EXPECT_EQ(show(file, "q", &stop), crlf(lines(1, 25) + more));
    EXPECT_EQ(stop, HelpQuit);
    EXPECT_EQ(show(file, "n", &stop), crlf(lines(1, 25) + more));
    EXPECT_EQ(stop, HelpEnded);
    // N with a file pending goes on with it.
    dir.file("NEXT.BBS", "next");
    EXPECT_EQ(show("\x0f"
                   "F" +
                       dir.path + "/NEXT " + file,
                   "n"),
              crlf(lines(1, 25) + more) + "next");
    // ^K turns pausing off, ^E on again.
    EXPECT_EQ(show("\x0b" + lines(1, 30)), crlf(lines(1, 30)));
    // ^D pauses once the page is nearly full.
    EXPECT_EQ(show(lines(1, 20) + "\x04" + "x", "y"), crlf(lines(1, 20) + more + "\nx"));
}

TEST_F(HelpTest, MissingFiles) {
    Terminal terminal;
    reset_help();
    int stop = show_help(dir.path + "/NONE.BBS");
    std::string screen = terminal.screen();
    EXPECT_EQ(stop, HelpNoFile);
    EXPECT_EQ(screen, "\r\n\x1b[1;40;31mHelp file missing\x1b[0;40;36m\r\n");

    // A chained file that is missing stops the display.
    EXPECT_EQ(show("A\x0fS" + dir.path + "/GONE B", "", &stop), "A");
    EXPECT_EQ(stop, HelpNoFile);
}

TEST_F(HelpTest, PlainTextLeavesIn80ByteWrites) {
    // A packet socket keeps the boundaries of the writes on the screen.
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair), 0);
    std::string name = dir.file("LONG.BBS", std::string(200, 'x') + "\n" + "tail");
    std::fflush(stdout);
    int saved = dup(1);
    dup2(pair[0], 1);
    reset_help();
    show_help(name);
    dup2(saved, 1);
    close(saved);
    close(pair[0]);
    std::vector<size_t> sizes;
    char buf[512];
    for (ssize_t n; (n = recv(pair[1], buf, sizeof buf, MSG_DONTWAIT)) > 0;)
        sizes.push_back(static_cast<size_t>(n));
    close(pair[1]);
    EXPECT_EQ(sizes, (std::vector<size_t>{80, 80, 40, 2, 4}));
}

TEST(HelpCode, AttributesInAnsiColourOrder) {
    EXPECT_EQ(help_code_sequence(0x1e), "\x1b[1;44;33m");
    EXPECT_EQ(help_code_sequence(0x00), "\x1b[0;40;37m");
    EXPECT_EQ(help_code_sequence(0x4c), "\x1b[1;41;31m");
    EXPECT_EQ(help_code_sequence(0xf1), "\x1b[0;47;34m"); // bit 7 ignored
    EXPECT_EQ(help_code_sequence(0x63), "\x1b[0;43;36m");
    EXPECT_EQ(help_code_sequence(0x25), "\x1b[0;42;35m");
}

} // namespace
