/*
 * Plays a remote caller against the key, line input and character set functions: bytes written to
 * one end of a socket pair are read and decoded at the other, and the echo that comes back is
 * compared byte for byte. Both ends live in one thread, so keys are typed before the call that
 * reads them; otherwise that call would sit waiting. Table rows share one line, so a row has to
 * use up its keys and its echo or the remains would spill into the next. The last test needs no
 * line and passes the character set by name.
 */
#include "common/log.h"
#include "line/charinput.h"
#include "line/keys.h"
#include "line/port.h"

#include <gtest/gtest.h>

#include "unit/unit_support.h"

#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Standard output is redirected while a test runs; failures are told on standard error too.
const bool FailuresShown = unit::show_failures_on_stderr();

// A remote caller on a socket pair: keys go in at one end, the caller's screen is what comes
// out of it. The local screen (standard output) is thrown away for the test.
class KeysTest : public ::testing::Test {
  protected:
    // The caller is a local socket pair, not a TCP connection, so no telnet requests are mixed
    // into the bytes that the tests compare.
    void SetUp() override {
        unit::reset_records(1);
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        caller_ = pair[0];
        line_ = pair[1];
        port_setup(80, 24, 1, line_);
        // Text still buffered belongs to the real standard output and has to leave before
        // descriptor 1 is pointed elsewhere.
        std::fflush(stdout);
        saved_out_ = ::dup(1);
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::close(null);
    }
    void TearDown() override {
        // Flushed while descriptor 1 is still /dev/null; after the dup2 the leftover screen text
        // would show up in the test report.
        std::fflush(stdout);
        ::dup2(saved_out_, 1);
        ::close(saved_out_);
        ::close(caller_);
        ::close(line_);
        // Port is global and still refers to the line just closed, so it goes back to its defaults
        // before another test runs.
        Port = PortSettings{};
    }

    // The assertion ends only this helper, not the calling test, but it still marks the test as
    // failed.
    void type(const std::string& keys) {
        ASSERT_EQ(::write(caller_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    // What the caller's screen has received since the last look.
    std::string screen() {
        // Output is held back until a flush or the next key read, so without this the last echo
        // would be missing.
        port_flush();
        std::string got;
        char buffer[1024];
        pollfd p = {caller_, POLLIN, 0};
        // A timeout of 0 makes an empty screen return "" at once, which the cases that expect no
        // echo rely on.
        while (::poll(&p, 1, 0) > 0) {
            ssize_t n = ::read(caller_, buffer, sizeof buffer);
            // At end of file poll keeps reporting the descriptor as readable, so without this exit
            // the loop would not end.
            if (n <= 0)
                break;
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }
    // True when no key is waiting on the line.
    bool line_empty() {
        // Looks at the socket itself, so keys pushed back with unpress do not count as waiting.
        pollfd p = {line_, POLLIN, 0};
        return ::poll(&p, 1, 0) == 0;
    }

    int caller_ = -1, line_ = -1, saved_out_ = -1;
};

TEST_F(KeysTest, GetKeyEchoesPrintableKeysOnlyWhenAsked) {
    // Five keys, four of them read with echo on: 0x01 and 0x7f are returned but not echoed, and
    // 'b' is read with echo off, which leaves "a~" on the screen.
    type("ab\x01\x7f~");
    EXPECT_EQ(get_key(1), 'a');
    EXPECT_EQ(get_key(0), 'b');
    EXPECT_EQ(get_key(1), 0x01);
    EXPECT_EQ(get_key(1), 0x7f);
    EXPECT_EQ(get_key(1), '~');
    EXPECT_EQ(screen(), "a~");
}

TEST_F(KeysTest, UnpressedKeysComeBackLastInFirstOut) {
    // The messages about pushed-back keys are needed below, so the level is raised for this test
    // and set back to 1 once the text is captured.
    set_log_level(75);
    ::testing::internal::CaptureStderr();
    for (int key = 1; key <= 17; ++key)
        unpress(key * 3);
    // The eighteenth key. KeyHome is 327, more than a byte holds, so this also shows that
    // pushed-back keys keep their full value.
    unpress(KeyHome);
    type("z");
    EXPECT_EQ(get_key(0), KeyHome);
    for (int key = 17; key >= 1; --key)
        EXPECT_EQ(get_key(0), key * 3);
    std::string log = ::testing::internal::GetCapturedStderr();
    set_log_level(1);
    // The push message gives the key in hexadecimal, the return message in decimal: the
    // seventeenth key is 17 * 3 = 51, logged as "33", and KeyHome is logged as "147" here and as
    // 327 when it is returned.
    EXPECT_NE(log.find("Unpressing \"33\" means there will be 17 keys unpressed\n"),
              std::string::npos);
    EXPECT_NE(log.find("Unpressing \"147\" means there will be 18 keys unpressed\n"),
              std::string::npos);
    EXPECT_NE(log.find("Returning unpressed key 327\n"), std::string::npos);
    EXPECT_NE(log.find("Returning unpressed key 3\n"), std::string::npos);
    EXPECT_TRUE(!line_empty()); // the port was not read while keys were pushed back
    EXPECT_EQ(get_key(0), 'z');
    // A pushed-back printable key is echoed like a typed one.
    unpress('q');
    EXPECT_EQ(get_key(1), 'q');
    EXPECT_EQ(screen(), "q");
}

// Both decoders are called with the introducing byte already taken, so the rows hold only the
// rest. An unknown sequence gives 0 but is still consumed to its end: "[15~" uses up all four
// bytes. In "[1;5C" the parameters are passed over and the final C decides.
TEST_F(KeysTest, CsiAndDoorwayKeys) {
    struct Case {
        int (*decode)();
        std::string keys; // what follows the ESC or the zero byte
        int key;
    };
    const Case cases[] = {
        {csi_key, "[C", KeyRight},
        {csi_key, "[D", KeyLeft},
        {csi_key, "[H", KeyHome},
        {csi_key, "[K", KeyEnd},
        {csi_key, "[F", KeyEnd},
        {csi_key, "[A", KeyUp},
        {csi_key, "[B", KeyDown},
        {csi_key, "OA", KeyUp},
        {csi_key, "OB", KeyDown},
        {csi_key, "OC", KeyRight},
        {csi_key, "OD", KeyLeft},
        {csi_key, "OH", KeyHome},
        {csi_key, "OF", KeyEnd},
        {csi_key, "[1~", KeyHome},
        {csi_key, "[7~", KeyHome},
        {csi_key, "[4~", KeyEnd},
        {csi_key, "[8~", KeyEnd},
        {csi_key, "[2~", KeyInsert},
        {csi_key, "[3~", KeyDelete},
        {csi_key, "[5~", KeyPgUp},
        {csi_key, "[6~", KeyPgDn},
        {csi_key, "[1;5C", KeyRight},
        {csi_key, "[15~", 0},
        {csi_key, "[9~", 0},
        {csi_key, "O~", 0},
        {csi_key, "OP", 0},
        {csi_key, "x", 0},
        {csi_key, "[[", 0},
        {doorway_key, "G", KeyHome},
        {doorway_key, "K", KeyLeft},
        {doorway_key, "M", KeyRight},
        {doorway_key, "O", KeyEnd},
        {doorway_key, "S", KeyDelete},
        {doorway_key, "H", KeyUp},
        {doorway_key, "P", KeyDown},
        {doorway_key, "I", KeyPgUp},
        {doorway_key, "Q", KeyPgDn},
        {doorway_key, "R", KeyInsert},
        {doorway_key, "k", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // The "!" is a marker: a decoder that stops early leaves a sequence byte in front of it,
        // and one that reads too far swallows it.
        type(c.keys + "!");
        EXPECT_EQ(c.decode(), c.key);
        EXPECT_EQ(get_key(0), '!'); // exactly the sequence was consumed
    }
    // Checked once after all rows: neither decoding nor the reads with echo off may send anything
    // to the caller.
    EXPECT_EQ(screen(), "");
}

// A single-key prompt gets a cursor or function key as one code: none of the bytes of its
// sequence is echoed or left over as a key of its own.
TEST_F(KeysTest, PromptKeysTakeWholeSequences) {
    // The length of 22 is given because the text contains zero bytes, at which a plain C string
    // would end.
    type(std::string("\x1b[Ax\x1b[6~\x1bOB\x1b[3~\x1bq\0H\0ky", 22));
    EXPECT_EQ(get_prompt_key(1), KeyUp);
    EXPECT_EQ(get_prompt_key(1), 'x');
    EXPECT_EQ(get_prompt_key(1), KeyPgDn);
    EXPECT_EQ(get_prompt_key(1), KeyDown);
    EXPECT_EQ(get_prompt_key(1), KeyDelete);
    // ESC q is no known sequence: both bytes are taken and the caller of the prompt sees a single
    // 0. The zero byte with 'k' further down ends the same way.
    EXPECT_EQ(get_prompt_key(1), 0);
    EXPECT_EQ(get_prompt_key(1), KeyUp); // a Doorway pair
    EXPECT_EQ(get_prompt_key(1), 0);
    EXPECT_EQ(get_prompt_key(1), 'y');
    // Echo was on for each read, yet only the two printable keys show.
    EXPECT_EQ(screen(), "xy");
}

// The editor starts at the first character and types over the text. A cursor move is sent as a
// carriage return and a step right by the field's column plus the columns before the cursor: with
// column 5 and "ab", End gives 5 + 2 = 7.
TEST_F(KeysTest, EditLine) {
    const std::string left = "\x1b[D", right = "\x1b[C", home = "\x1b[H", end = "\x1b[K";
    struct Case {
        const char* what;
        std::string text;
        int max, column;
        std::string keys; // Enter is added
        std::string result, sent;
    };
    // Erasing redraws the tail, blanks the cell it leaves free and steps back. Backspace in "abc"
    // before the c sends one step left, "c", a blank and two steps left. DEL erases under the
    // cursor, but at the end of the text the character before it, while the Delete key does
    // nothing there. Keys beyond max are neither stored nor echoed. Literals are split where a
    // letter such as c would otherwise be read as part of the hex escape before it.
    const Case cases[] = {
        {"overwrite", "abc", 10, 5, "XY", "XYc", "XY"},
        {"append", "ab", 10, 5, end + "cd", "abcd", "\r\x1b[7Ccd"},
        {"max reached", "ab", 3, 5, end + "cde", "abc", "\r\x1b[7Cc"},
        {"Home at 0, End at the end", "ab", 10, 5, home + end + end, "ab", "\r\x1b[7C"},
        {"left and right", "abc", 10, 2, right + right + left + "X", "aXc",
         "\r\x1b[3C\r\x1b[4C\r\x1b[3CX"},
        {"left at 0", "abc", 10, 2, left + "X", "Xbc", "X"},
        {"right at the end", "a", 10, 2, right + right + "b", "ab", "\r\x1b[3Cb"},
        {"backspace", "abc", 10, 0, right + right + "\x08", "ac",
         "\r\x1b[1C\r\x1b[2C\x08"
         "c \x1b[2D"},
        {"backspace at 0", "abc", 10, 0, "\x08", "abc", ""},
        {"DEL", "abc", 10, 0, "\x7f", "bc", "bc \x1b[3D"},
        {"DEL at the end erases the character before", "ab", 10, 0, end + "\x7f", "a",
         "\r\x1b[2C\x08 \x1b[1D"},
        {"DEL on an empty text", "", 10, 0, "\x7f", "", ""},
        {"Delete at the end does nothing", "ab", 10, 0, end + "\x1b[3~", "ab", "\r\x1b[2C"},
        {"VT keys", "abc", 10, 0,
         "\x1b[4~\x1bOD\x1b[3~\x1b[1~X\x1b[2~\x1b[5~\x1b[6~\x1b[A\x1bOB\x1b[FY", "XbY",
         "\r\x1b[3C\r\x1b[2C \x1b[1D\r\x1b[0CX\r\x1b[2CY"},
        {"Doorway Delete and cursor keys", "abc", 10, 1, std::string("\0M\0S\0O\0G", 8), "ac",
         std::string("\r\x1b[2Cc \x1b[2D\r\x1b[3C\r\x1b[1C")},
        {"ESC x does nothing and eats the x", "abc", 10, 0, "\x1bxY", "Ybc", "Y"},
        {"zero and an unknown scan code", "abc", 10, 0, std::string("\0HY", 3), "Ybc", "Y"},
        {"control keys ignored", "ab", 10, 0, "\x01\x09", "ab", ""},
        {"empty text", "", 5, 0, "hello world", "hello", "hello"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        type(c.keys + "\r");
        // edit_line changes the text in place and the table is const, so each row works on a copy.
        std::string text = c.text;
        edit_line(text, c.max, 0, c.column);
        EXPECT_EQ(text, c.result);
        EXPECT_EQ(screen(), c.sent);
        // Also proves that Enter was consumed; a full field does not end the edit by itself,
        // unlike get_string.
        EXPECT_TRUE(line_empty());
    }
}

TEST_F(KeysTest, EditLineTakesPushedBackFirstKey) {
    // A prompt read "5" and hands it on: the line shows it once, echoed by the editor.
    type("5");
    // Read without echo, because the key is echoed when the editor takes it back; with echo here
    // the screen would show "550".
    int key = get_key(0);
    unpress(key);
    type("0\r");
    std::string text;
    edit_line(text, 10, 0, 8);
    EXPECT_EQ(text, "50");
    EXPECT_EQ(screen(), "50");
}

// There is no cursor inside the text here: backspace, DEL, left and Delete all erase the last
// character, shown as step back, blank, step back. With "abcd", Delete and left remove d and c,
// and a following e gives "abe". Input ends at Enter or as soon as the length is reached, so of
// "abcde" with length 3 the "de" stays on the line.
TEST_F(KeysTest, GetString) {
    struct Case {
        const char* what;
        std::string keys;
        int length;
        std::string result, sent, left_over;
    };
    const Case cases[] = {
        {"Enter ends", "abc\r", 10, "abc", "abc", ""},
        {"backspace",
         "ab\x08"
         "c\r",
         10, "ac",
         "ab\x08 \x08"
         "c",
         ""},
        {"DEL", "ab\x7f\r", 10, "a", "ab\x08 \x08", ""},
        {"ESC [ D", "ab\x1b[D\r", 10, "a", "ab\x08 \x08", ""},
        {"Doorway left and Delete", std::string("abc\0K\0S\r", 8), 10, "a", "abc\x08 \x08\x08 \x08",
         ""},
        {"backspace on nothing",
         "\x08\x7f"
         "a\r",
         10, "a", "a", ""},
        {"ESC x drops the x", "a\x1bxb\r", 10, "ab", "ab", ""},
        {"ESC [ A drops both", "a\x1b[Ab\r", 10, "ab", "ab", ""},
        {"VT Delete and left erase, other VT keys are dropped whole",
         "abcd\x1b[3~\x1bOD\x1b[1~\x1b[5~\x1bOA\x1b[2~e\r", 10, "abe",
         "abcd\x08 \x08\x08 \x08"
         "e",
         ""},
        {"zero and another key", std::string("a\0Hb\r", 5), 10, "ab", "ab", ""},
        {"control keys ignored", "a\x01\x09\nb\r", 10, "ab", "ab", ""},
        {"ends at length without Enter", "abcde", 3, "abc", "abc", "de"},
        {"length 0 reads nothing", "xy", 0, "old", "", "xy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        type(c.keys);
        // Not empty on purpose: input has to replace the old text, while length 0 has to leave it
        // alone.
        std::string text = "old";
        get_string(text, c.length);
        EXPECT_EQ(text, c.result);
        EXPECT_EQ(screen(), c.sent);
        std::string rest;
        // Echo is off and the screen has already been compared, so collecting the rest does not
        // disturb the next row.
        while (!line_empty())
            rest += static_cast<char>(get_key(0));
        EXPECT_EQ(rest, c.left_over);
    }
}

TEST_F(KeysTest, GetStringOfFiftyEndsAtTheFiftiethKey) {
    // No Enter is typed: the call has to return on the fiftieth x by itself and leave the y for
    // the next read.
    type(std::string(50, 'x') + "y");
    std::string text;
    get_string(text, 50);
    EXPECT_EQ(text, std::string(50, 'x'));
    EXPECT_EQ(get_key(0), 'y');
}

TEST_F(KeysTest, ScreenOperations) {
    // Any value other than 1 would do; it makes the reset by clear_screen visible.
    LineCount = 17;
    clear_screen();
    EXPECT_EQ(LineCount, 1);
    clear_eol();
    EXPECT_EQ(screen(), "\x1b[2J\x1b[H\x1b[K");
}

} // namespace

namespace {

// Line input in the caller's character set: a character is one key, whatever its bytes; a
// byte that is no character of the set, or a cut UTF-8 sequence, is never stored in part.
TEST_F(KeysTest, GetStringTakesWholeCharactersOfTheCallersSet) {
    // The length counts bytes, not characters: after "abc" a two-byte letter would make 5 of 4, so
    // it is refused and the d still fits.
    struct Case {
        const char* what;
        const char* charset;
        std::string keys;
        int length;
        std::string result, sent;
    };
    const std::string wide = "\xe6\xbc\xa2"; // U+6F22, two columns
    // The row of invalid bytes holds a stray 0xff and 0x80, an overlong form, a surrogate, a value
    // above U+10FFFF and U+009B, which is well formed but a control; only the x survives. Erasing
    // goes by columns: a wide character takes two steps back, two blanks and two steps back. A
    // combining mark has no column of its own, so its base is drawn again.
    const Case cases[] = {
        {"UTF-8 letters", "UTF-8",
         "Caf\xc3\xa9 \xc3\xbc"
         "ber Stra\xc3\x9f"
         "e\r",
         70,
         "Caf\xc3\xa9 \xc3\xbc"
         "ber Stra\xc3\x9f"
         "e",
         "Caf\xc3\xa9 \xc3\xbc"
         "ber Stra\xc3\x9f"
         "e"},
        {"UTF-8 four bytes", "UTF-8", "\xf0\x9f\x98\x80!\r", 70, "\xf0\x9f\x98\x80!",
         "\xf0\x9f\x98\x80!"},
        {"a cut sequence is dropped, the byte that broke it is the next key", "UTF-8",
         "a\xc3"
         "b\xc3\xc3\xa9\r",
         70, "ab\xc3\xa9", "ab\xc3\xa9"},
        {"invalid and C1 bytes are dropped", "UTF-8",
         "\xff\x80\xc0\xaf\xed\xa0\x80\xf4\x90\x80\x80\xc2\x9bx\r", 70, "x", "x"},
        {"backspace takes the whole character", "UTF-8",
         "Stra\xc3\x9f\x7f\xc3\x9f"
         "e\r",
         70,
         "Stra\xc3\x9f"
         "e",
         "Stra\xc3\x9f\x08 \x08\xc3\x9f"
         "e"},
        {"backspace over a wide character", "UTF-8", wide + "\x08\r", 70, "",
         wide + "\x08\x08  \x08\x08"},
        {"backspace over a combining mark draws its base again", "UTF-8", "e\xcc\x81\x08\r", 70,
         "e",
         "e\xcc\x81\x08"
         "e"},
        {"a character that does not fit whole is refused", "UTF-8",
         "abc\xc3\xa9"
         "d",
         4, "abcd", "abcd"},
        {"CP437 bytes", "CP437", "Caf\x82 \x81\xe1\xff\r", 70, "Caf\x82 \x81\xe1\xff",
         "Caf\x82 \x81\xe1\xff"},
        {"CP437 takes UTF-8 bytes as two characters", "CP437", "\xc3\xa9\x08\r", 70, "\xc3",
         "\xc3\xa9\x08 \x08"},
        {"ISO-8859-1 letters, not its C1 controls", "ISO-8859-1", "\xe9\x85\xa0\r", 70, "\xe9\xa0",
         "\xe9\xa0"},
        {"Windows-1252 has letters where ISO-8859-1 has controls", "WINDOWS-1252", "\x80\x81\x9c\r",
         70, "\x80\x9c", "\x80\x9c"},
        {"ASCII callers keep 7-bit input", "ASCII", "Caf\xc3\xa9\x82\r", 70, "Caf", "Caf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        User.Charset = c.charset;
        type(c.keys);
        std::string text;
        get_string(text, c.length);
        EXPECT_EQ(text, c.result);
        EXPECT_EQ(screen(), c.sent);
        EXPECT_TRUE(line_empty());
    }
}

// Three measures are in play: the cursor steps by characters, the screen moves by columns and max
// limits bytes. With a two-column character before "a" and the field at column 0, two steps right
// go to columns 2 and 3.
TEST_F(KeysTest, EditLineWorksOnWholeCharacters) {
    const std::string left = "\x1b[D", right = "\x1b[C", end = "\x1b[K", del = "\x1b[3~";
    const std::string wide = "\xe6\xbc\xa2"; // two columns
    struct Case {
        const char* what;
        const char* charset;
        std::string text;
        int max, column;
        std::string keys; // Enter is added
        std::string result, sent;
    };
    // Typing over can change the byte length: a two-byte letter over the a of a full "abcd" would
    // need 5 bytes and is refused, while X fits. It can also change the width: X over a wide
    // character pulls the b one column left, so the b is redrawn, a blank clears the freed column
    // and the cursor goes back two.
    const Case cases[] = {
        {"overwrite with a longer character", "UTF-8", "abc", 10, 5, "\xc3\xbc",
         "\xc3\xbc"
         "bc",
         "\xc3\xbc"},
        {"moves step over characters and count columns", "UTF-8",
         "\xc3\xa4"
         "bc",
         10, 5, right + "X",
         "\xc3\xa4"
         "Xc",
         "\r\x1b[6CX"},
        {"a wide character takes two columns", "UTF-8", wide + "a", 10, 0, right + right + left,
         wide + "a", "\r\x1b[2C\r\x1b[3C\r\x1b[2C"},
        {"backspace in the middle", "UTF-8",
         "a\xc3\x9f"
         "c",
         10, 1, right + right + "\x08", "ac",
         "\r\x1b[2C\r\x1b[3C\x08"
         "c \x1b[2D"},
        {"delete under the cursor", "UTF-8",
         "\xc3\x9f"
         "c",
         10, 0, del, "c", "c \x1b[2D"},
        {"backspace over a wide character", "UTF-8", "a" + wide, 10, 0, end + "\x7f", "a",
         "\r\x1b[3C\x08\x08  \x1b[2D"},
        {"a narrower character over a wide one moves the rest", "UTF-8", wide + "b", 10, 0, "X",
         "Xb", "Xb \x1b[2D"},
        {"a character past the limit is refused", "UTF-8", "abc", 4, 0,
         end + "\xc3\xa9"
               "d",
         "abcd", "\r\x1b[3Cd"},
        {"the text may not grow past the limit", "UTF-8", "abcd", 4, 0,
         "\xc3\xa9"
         "X",
         "Xbcd", "X"},
        {"a cut sequence is dropped", "UTF-8", "", 10, 0,
         "\xc3"
         "a\xe2\x82"
         "b",
         "ab", "ab"},
        {"CP437 bytes are characters", "CP437", "Cafe", 10, 0, end + "\x7f\x82", "Caf\x82",
         "\r\x1b[4C\x08 \x1b[1D\x82"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the edit, because the same bytes split into different characters under
        // another set.
        User.Charset = c.charset;
        type(c.keys + "\r");
        std::string text = c.text;
        edit_line(text, c.max, 0, c.column);
        EXPECT_EQ(text, c.result);
        EXPECT_EQ(screen(), c.sent);
        EXPECT_TRUE(line_empty());
    }
}

// At a single-key prompt a UTF-8 character is one key (its first byte), and a terminal's
// late answer to a cursor position request is no key at all.
TEST_F(KeysTest, PromptKeysOfUtf8CallersAndLateReports) {
    User.Charset = "UTF-8";
    // The second byte of the first letter is swallowed with it, so the next call gives x and not
    // 0xBC. The position report gives not even a 0, unlike an unknown sequence: the call that
    // meets it goes on to the y.
    type("\xc3\xbcx\x1b[24;80Ry");
    EXPECT_EQ(get_prompt_key(1), 0xC3);
    EXPECT_EQ(get_prompt_key(1), 'x');
    EXPECT_EQ(get_prompt_key(1), 'y');
    EXPECT_EQ(screen(), "xy");
}

TEST(CharacterInput, SetsColumnsAndCuts) {
    struct Byte {
        const char* charset;
        unsigned char byte;
        bool printable;
    };
    // A UTF-8 lead byte is not printable by itself, since it is only part of a character. A set
    // name that is not known lets the high byte through, while ASCII refuses it.
    const Byte bytes[] = {
        {"CP437", 0x82, true},         {"CP437", 0x7F, false},      {"CP437", 0x1B, false},
        {"ISO-8859-1", 0xE9, true},    {"ISO-8859-1", 0x9B, false}, {"WINDOWS-1252", 0x80, true},
        {"WINDOWS-1252", 0x81, false}, {"ASCII", 0xE9, false},      {"UTF-8", 0xC3, false},
        {"KOI8-R", 0xC1, true},        {"klingon", 0xC1, true},
    };
    // The plus in the message turns the byte into an int, so a failure prints its number and not a
    // raw character.
    for (const Byte& b : bytes)
        EXPECT_EQ(printable_byte(b.byte, b.charset), b.printable) << b.charset << " " << +b.byte;

    // Two columns for the wide character, one for the accented letter, none for the combining mark
    // and one for x.
    EXPECT_EQ(text_columns("\xe6\xbc\xa2\xc3\xa9\xcc\x81x", "UTF-8"), 4);
    EXPECT_EQ(text_columns("\xc3\xa9", "CP437"), 2);
    // A cut is made after a whole character; an invalid byte counts as one.
    EXPECT_EQ(whole_prefix_length("Stra\xc3\x9f"
                                  "e",
                                  5, "UTF-8"),
              4u);
    // The same bytes and limit as above: in UTF-8 the fifth byte is the first half of a letter, so
    // the cut falls back to 4, while in CP437 each byte is a character and 5 stands.
    EXPECT_EQ(whole_prefix_length("Stra\xc3\x9f"
                                  "e",
                                  5, "CP437"),
              5u);
    EXPECT_EQ(whole_prefix_length("ab\xc3", 2, "UTF-8"), 2u);
    // Stray continuation bytes are stepped over one at a time, from 3 to 2, while the valid
    // four-byte character below is crossed in one step, from 5 to 1.
    EXPECT_EQ(previous_character("a\x9f\x9f", 3, "UTF-8"), 2u);
    EXPECT_EQ(previous_character("a\xf0\x9f\x98\x80", 5, "UTF-8"), 1u);
    // The "(" cannot continue the sequence, so the lead byte counts alone and the "(" is kept as
    // the next character.
    EXPECT_EQ(next_character("\xc3(", 0, "UTF-8"), 1u);
}

} // namespace
