// Help files as a remote caller sees them: "?" at the prompt shows VEK.BBS, whatever codes it
// holds, and the prompt comes back.
#include "e2e/reader_session.h"

namespace reader_e2e {
namespace {

const std::string Esc = "\x1b";
const std::string More = "\r\x1b[0;47;34m More [Ynq=]? \x1b[0;40;36m \r\x1b[K";

using harness::crlf;

std::string lines(int from, int to) {
    std::string text;
    for (int i = from; i <= to; ++i)
        text += "line " + std::to_string(i) + "\n";
    return text;
}

class Help : public Session {
  protected:
    void SetUp() override {
        article(1, "one");
        start();
        wait_for(prompt("local.test", 1));
    }

    // Shows a VEK.BBS of these bytes with these keys typed; returns what reached the caller
    // between the echoed "?" and the prompt that follows.
    std::string show(const std::string& file, const std::string& keys = "") {
        harness::write_file(inst.help_dir + "/VEK.BBS", file);
        std::string screen = press("?" + keys, prompt("local.test", 1));
        // A new prompt, so that the next "?" shows VEK.BBS again.
        press("z");
        if (screen.rfind("?", 0) != 0)
            return "(no echo) " + screen;
        return screen.substr(1, screen.size() - 1 - prompt("local.test", 1).size());
    }
};

struct Case {
    const char* what;
    std::string file;
    std::string keys;
    std::string screen;
};

TEST_F(Help, ControlCodesOfTheFile) {
    std::string marker = inst.root + "/ran";
    harness::write_file(inst.help_dir + "/NEXT.BBS", "next file");
    const std::string next = inst.help_dir + "/NEXT";
    const Case cases[] = {
        // Bytes of the main table.
        {"CR dropped", "ab\r\ncd\r\n", "", "ab\r\ncd\r\n"},
        {"^B ^C dropped, ^F skips",
         "a\x02\x03"
         "b\x06Xc",
         "", "abc"},
        {"^L clears",
         "a\x0c"
         "b",
         "", "a" + Esc + "[H" + Esc + "[0;30;36m" + Esc + "[2J" + Esc + "[Jb"},
        {"^A waits for Enter", "x\x01y", "ok\r", "xPress ENTER to continueoky"},
        {"ESC and other bytes pass", "\x1b[1mz\x07", "", "\x1b[1mz\x07"},
        {"^K no pauses", "\x0b" + lines(1, 30), "", crlf(lines(1, 30))},
        {"^D pauses near the end of the page",
         lines(1, 20) + "\x04"
                        "x",
         "y", crlf(lines(1, 20)) + More + "\r\nx"},
        // ^O commands.
        {"^OC runs a command",
         "a\x0f"
         "Ctouch " +
             marker + "\nb",
         "", "ab"},
        {"^OF chains at the end",
         "A\x0f"
         "F" +
             next + " B",
         "", "ABnext file"},
        {"^OS chains at once", "A\x0fS" + next + " B", "", "Anext file"},
        {"^OQ ends", "A\x0fQB", "", "A"},
        {"^OR asks again, ^OU picks lines", "\x0fRYN\r\x0fUYyes\n\x0fUNno\n.", "x\ry\r",
         "x\r\nHey! That's not one of the choices! Try again yyes\r\n."},
        {"^OT starts over, ^OV jumps", "\x0fUN\x0fQ\nA\x0fV13;BC\x0fRN \x0fT", "n\r", "ACn"},
        {"unknown ^O letter", "A\x0fZB", "", "AB"},
        // ^P conditions are skipped.
        {"^P",
         "a\x10"
         "bXc\x10KAB12;d\x10zc",
         "", "acdc"},
        // ^V video codes, with the blink rule.
        {"colour",
         "\x16\x01\x1e"
         "a",
         "", Esc + "[1;44;33ma"},
        {"colour 0 is 7, DLE form", std::string("\x16\x01\x00\x16\x01\x10\x9f", 7), "",
         Esc + "[0;40;37m" + Esc + "[1;44;37m"},
        {"blink then off",
         "\x16\x02"
         "b\x16\x07",
         "", Esc + "[5mb" + Esc + "[0m" + Esc + "[K"},
        {"cursor", "\x16\x03\x16\x04\x16\x05\x16\x06\x16\x08\x05\x0a\x16\x10\x88\x0c", "",
         Esc + "[1A" + Esc + "[1B" + Esc + "[1D" + Esc + "[1C" + Esc + "[5;10f" + Esc + "[8;12f"},
        // ^Y repeats.
        {"character repeat", "\x19-\x28", "", std::string(40, '-')},
        {"pattern repeat",
         "\x19\x04\x16\x05"
         "ab\x03",
         "", Esc + "[1Dab" + Esc + "[1Dab" + Esc + "[1Dab"},
        {"pattern of length 0", std::string("\x19\x00\x16\x05Z", 5), "", "Z"},
        {"end inside a command", "a\x16\x08\x01", "", "a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(c.file, c.keys), c.screen) << c.what;
    EXPECT_TRUE(harness::file_exists(marker));
    EXPECT_EQ(quit(), 0);
}

TEST_F(Help, MorePromptKeys) {
    const std::string file = lines(1, 30);
    // The 25th line end pauses (Rows 24); Y goes on, = stops pausing, Q and N end.
    EXPECT_EQ(show(file, "y"), crlf(lines(1, 25)) + More + crlf(lines(26, 30)));
    EXPECT_EQ(show(lines(1, 60), "="), crlf(lines(1, 25)) + More + crlf(lines(26, 60)));
    EXPECT_EQ(show(file, "q"), crlf(lines(1, 25)) + More);
    EXPECT_EQ(show(file, "N"), crlf(lines(1, 25)) + More);
    harness::write_file(inst.help_dir + "/NEXT.BBS", "next file");
    EXPECT_EQ(show("\x0f"
                   "F" +
                       inst.help_dir + "/NEXT " + file,
                   "n"),
              crlf(lines(1, 25)) + More + "next file");
    EXPECT_EQ(quit(), 0);
}

TEST_F(Help, DisplayWithoutProgressStops) {
    // Rewinds, backward jumps and chained files without a key from the caller stop after 64:
    // the prompt comes back, and the stop is logged.
    const std::string self = inst.help_dir + "/VEK.BBS";
    std::string chained;
    for (int shown = 0; shown <= 64; ++shown)
        chained += "ab";
    const Case cases[] = {
        {"rewind for ever", "\x0fT", "", ""},
        {"jump back to the start", "\x0fV0", "", ""},
        {"jump back to itself", "x\x0fV1;", "", "x"},
        {"a file that chains to itself, paging off",
         "\x0b"
         "ab\x0fS" +
             self + " ",
         "", chained},
        {"a file that chains to itself at its end",
         "ab\x0f"
         "F" +
             self + " ",
         "", chained},
    };
    for (const auto& c : cases) {
        harness::write_file(inst.log_path(), "");
        EXPECT_EQ(show(c.file, c.keys), c.screen) << c.what;
        // Logged at level 1.
        const std::string log = inst.read_log();
        size_t at = log.find(" Help file " + self +
                             " stopped: 64 rewinds or chained files without a key\n");
        ASSERT_NE(at, std::string::npos) << c.what << log;
        EXPECT_EQ(log.substr(log.rfind('\n', at) + 1, 3), "01 ") << c.what;
    }
    // A key from the caller starts the count again: a menu that loops back asks each time.
    EXPECT_EQ(show("?\x0fRYN \x0fUN\x0fQ\n\x0fT", "y\ry\rn\r"), "?y?y?n");
    EXPECT_EQ(quit(), 0);
}

TEST_F(Help, HangUpDuringAHelpDisplayEndsTheRun) {
    harness::write_file(inst.help_dir + "/VEK.BBS", "\x0fT");
    caller->send("?");
    caller->hang_up();
    harness::RunResult r = caller->finish();
    EXPECT_EQ(r.status, 2);
}

TEST_F(Help, MissingFile) {
    std::remove((inst.help_dir + "/VEK.BBS").c_str());
    std::string screen = press("?");
    EXPECT_NE(screen.find("\r\n" + BrightRed + "Help file missing" + Cyan + "\r\n"),
              std::string::npos);
    EXPECT_EQ(quit(), 0);
    EXPECT_NE(inst.read_log().find("Can't open " + inst.help_dir + "/VEK.BBS"), std::string::npos);
}

} // namespace
} // namespace reader_e2e
