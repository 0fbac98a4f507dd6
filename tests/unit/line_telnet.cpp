/*
 * Checks the telnet layer between a client and the door, and the filter that turns screen output
 * into plain text. Input goes through telnet_input a byte at a time: it gives back a key or a
 * negative number, adds answers for the client to a string, and keeps its place in a TelnetState
 * on which telnet_greeting was called first. Output goes through telnet_output or
 * plain_text_output. Two tests cut the same bytes at different places, since the state alone must
 * carry a half-read sequence over to the next call.
 */
#include "line/telnet.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string IAC = "\xff";
// These are built from IAC, which must stay above them: constants in one file are initialised in
// the order written.
const std::string WILL = IAC + "\xfb", WONT = IAC + "\xfc", DO = IAC + "\xfd", DONT = IAC + "\xfe";
const std::string SB = IAC + "\xfa", SE = IAC + "\xf0";

struct Result {
    std::string data;
    std::string replies;
};

// The client's bytes fed one at a time, as reads of any size would deliver them.
Result feed(TelnetState& state, const std::string& bytes) {
    Result r;
    // Unsigned, so that 0xFF goes in as 255. The data byte 0xFF likewise comes back as 255, which
    // the test for a negative result lets through.
    for (unsigned char c : bytes) {
        int key = telnet_input(state, c, r.replies);
        if (key >= 0)
            r.data += static_cast<char>(key);
    }
    return r;
}

TEST(TelnetTest, GreetingAsksForCharacterModeAndWindowSize) {
    TelnetState state;
    EXPECT_EQ(telnet_greeting(state), WILL + "\x01" + WILL + "\x03" + DO + "\x1f");
    // The client's agreement needs no answer, so nothing loops.
    Result r = feed(state, DO + "\x01" + DO + "\x03" + WILL + "\x1f");
    EXPECT_EQ(r.data, "");
    EXPECT_EQ(r.replies, "");
    EXPECT_TRUE(state.EchoOn);
    EXPECT_TRUE(state.GoAheadOff);
    EXPECT_TRUE(state.SizeOn);
}

TEST(TelnetTest, CommandsAndSubNegotiationsNeverReachTheDoor) {
    struct Case {
        const char* what;
        std::string in;
        std::string data;
        std::string replies;
    };
    const Case cases[] = {
        {"plain keys", "ab?", "ab?", ""},
        {"CR NUL and CR LF are one Enter", std::string("x\r\0y\r\nz\r", 8), "x\ry\rz\r", ""},
        {"IAC IAC is the byte 0xFF", "a" + IAC + IAC + "b",
         "a\xff"
         "b",
         ""},
        {"NOP, GA and AYT dropped", IAC + "\xf1" + IAC + "\xf9" + IAC + "\xf6" + "k", "k", ""},
        {"other options refused", DO + "\x18" + WILL + "\x20" + "q", "q",
         WONT + "\x18" + DONT + "\x20"},
        {"refusals of unknown options need no answer", DONT + "\x18" + WONT + "\x20", "", ""},
        {"a terminal-type sub-negotiation", SB + "\x18\x00xterm" + SE + "n", "n", ""},
        {"0xFF doubled inside a sub-negotiation", SB + "\x18\x00" + IAC + IAC + SE + "m", "m", ""},
        {"client takes echo back", DONT + "\x01", "", WONT + "\x01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TelnetState state;
        telnet_greeting(state);
        // The client agrees to the echo first, and the replies to that are dropped. With echo on,
        // DONT 1 in the last case is a change and has to be answered with WONT 1.
        feed(state, DO + "\x01");
        Result r = feed(state, c.in);
        EXPECT_EQ(r.data, c.data);
        EXPECT_EQ(r.replies, c.replies);
    }
}

TEST(TelnetTest, WindowSizeTakenWhateverTheReadsBoundaries) {
    TelnetState state;
    telnet_greeting(state);
    // Two bytes each, high byte first: 0x00 0x64 is 100 columns, 0x00 0x28 is 40 rows. The
    // explicit length 4 keeps the zero bytes in the string.
    const std::string naws = WILL + "\x1f" + SB + "\x1f" + std::string("\x00\x64\x00\x28", 4) + SE;
    // Split at every possible place: the state survives from one read to the next.
    for (size_t cut = 0; cut <= naws.size(); ++cut) {
        TelnetState s = state;
        Result a = feed(s, naws.substr(0, cut));
        Result b = feed(s, naws.substr(cut) + "j");
        EXPECT_EQ(a.data + b.data, "j") << cut;
        EXPECT_EQ(s.Cols, 100);
        EXPECT_EQ(s.Rows, 40);
    }
    // A width of 255 arrives doubled; a 0 leaves the known size alone.
    Result r = feed(state, SB + "\x1f" + std::string("\x00", 1) + IAC + IAC +
                               std::string("\x00\x00", 2) + SE);
    EXPECT_EQ(r.data, "");
    EXPECT_EQ(state.Cols, 255);
    EXPECT_EQ(state.Rows, 0);
}

TEST(TelnetTest, OutputDoublesEveryFF) {
    std::string out;
    const std::string text = "a\xff\xff"
                             "b\xff";
    // Five bytes with three 0xFF among them come out as eight.
    telnet_output(text.data(), text.size(), out);
    EXPECT_EQ(out, "a\xff\xff\xff\xff"
                   "b\xff\xff");
}

TEST(PlainTextTest, EscapeSequencesLeftOutCursorLeftAsBackspaces) {
    struct Case {
        std::string in;
        std::string out;
    };
    // ESC [2D moves two columns left and becomes two backspaces; without a number, ESC [D counts
    // as one. The other sequences leave nothing behind.
    const Case cases[] = {
        {"\x1b[0;40;36mHello\x1b[1;40;32m!", "Hello!"},
        {"ab\x1b[2Dc", "ab\b\bc"},
        {"\x1b[Dx\x1b[K\x1b[2J\x1b[Hy", "\bxy"},
        {"\x1b"
         "7z",
         "z"},
    };
    for (const Case& c : cases) {
        PlainTextState state;
        std::string out;
        plain_text_output(state, c.in.data(), c.in.size(), out);
        EXPECT_EQ(out, c.out) << c.in;
        // The same bytes cut anywhere give the same text.
        for (size_t cut = 1; cut < c.in.size(); ++cut) {
            PlainTextState s;
            std::string split;
            plain_text_output(s, c.in.data(), cut, split);
            plain_text_output(s, c.in.data() + cut, c.in.size() - cut, split);
            EXPECT_EQ(split, c.out) << c.in << " cut at " << cut;
        }
    }
}

} // namespace
