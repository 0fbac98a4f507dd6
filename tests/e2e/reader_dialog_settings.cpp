// The settings editor as a remote caller: the configuration screen, each menu key, the limits
// of the screen size, and the settings used at once and saved at the end of the run.
#include "e2e/reader_dialog_session.h"

namespace reader_e2e {
namespace {

const std::string Menu = BrightYellow +
                         "Short  Full  Cols  Rows  Hotkeys  More  Prompt  chArset  eXit >" +
                         KeyColour + " ";

// The configuration screen as it reaches the caller.
std::string screen_of(const std::string& short_name, const std::string& full_name, int cols,
                      int rows, const char* hotkeys, const char* more,
                      const std::string& prompt_line, const std::string& charset = "CP437") {
    auto value = [](const std::string& text) { return KeyColour + text + Green; };
    return crlf("\r\n\n" + BrightYellow + "Current Configuration" + Green + "\r\n\n" +
                "Short name:  " + value(short_name) + "\r\n" + "Full name:   " + value(full_name) +
                "\r\n" + "Screen size: " + value(std::to_string(cols)) + " x " +
                value(std::to_string(rows)) + "\n" + "Hotkeys:     " + value(hotkeys) + "\r\n" +
                "Header more: " + value(more) + "\r\n" + "Charset:     " + value(charset) + "\r\n" +
                "Prompt line: " + value(prompt_line) + "\r\n\n") +
           Menu;
}

// The line on which a value is edited.
std::string field(const std::string& label, const std::string& value) {
    return crlf("\n") + BrightYellow + label + ":" + KeyColour + " " + value + "\r\x1b[" +
           std::to_string(label.size() + 2) + "C";
}

class Settings : public DialogSession {
  protected:
    // Sends keys in the menu and returns the screen up to the next menu line.
    std::string menu(const std::string& keys) { return press(keys, Menu); }
    // Sends a menu key, waits for its field and answers it; returns the screen after the key
    // up to the next menu line.
    std::string edit(const std::string& key, const std::string& answer) {
        std::string screen = press(key, "\r\x1b[");
        return screen + menu(answer);
    }
};

TEST_F(Settings, EachMenuKeyChangesItsSetting) {
    start();
    wait_for(prompt("local.test", 0));
    std::string screen = menu("c");
    EXPECT_EQ(screen, "c" + screen_of("sysop", "Sys Op", 80, 24, "Yes", "No", PromptTemplate));

    // Typing overwrites the value shown; a longer answer goes on past its end.
    screen = edit("S", "Bobby\r");
    EXPECT_TRUE(has(screen, "S" + field("Short name", "sysop") + "Bobby"));
    EXPECT_TRUE(has(screen, screen_of("Bobby", "Sys Op", 80, 24, "Yes", "No", PromptTemplate)));
    // Enter alone keeps the value.
    screen = edit("s", "\r");
    EXPECT_TRUE(has(screen, "Short name:  " + KeyColour + "Bobby"));
    screen = edit("F", "Ann Lee\r");
    EXPECT_TRUE(has(screen, "Full name:   " + KeyColour + "Ann Lee" + Green));

    struct SizeCase {
        const char* keys;
        int cols, rows;
    };
    const SizeCase sizes[] = {
        {"C38\r", 80, 24}, {"C39\r", 39, 24}, {"cabc\r", 39, 24}, {"C\r", 39, 24},
        {"R15\r", 39, 24}, {"R16\r", 39, 16}, {"r\r", 39, 16},
    };
    for (const SizeCase& c : sizes) {
        SCOPED_TRACE(c.keys);
        screen = edit(std::string(1, c.keys[0]), c.keys + 1);
        EXPECT_TRUE(has(screen, "Screen size: " + KeyColour + std::to_string(c.cols) + Green +
                                    " x " + KeyColour + std::to_string(c.rows) + Green));
    }

    screen = menu("H");
    EXPECT_TRUE(has(screen, "Hotkeys:     " + KeyColour + "No"));
    screen = menu("h");
    EXPECT_TRUE(has(screen, "Hotkeys:     " + KeyColour + "Yes"));
    screen = menu("M");
    EXPECT_TRUE(has(screen, "Header more: " + KeyColour + "Yes"));

    // The terminal's set: a usual spelling is taken in its one form; an unknown name is not
    // taken, and the caller is told the names to use.
    // Typing overwrites "CP43"; Delete takes the "7".
    screen = edit("A", "utf8\x7f\r");
    EXPECT_TRUE(has(screen, "A" + field("Charset", "CP437") + "utf8"));
    EXPECT_TRUE(has(screen, "Charset:     " + KeyColour + "UTF-8" + Green));
    screen = edit("a", "\x1b[Kklingon\r");
    EXPECT_TRUE(
        has(screen, crlf("\n" + BrightRed + "Known sets include " + BrightCyan + "UTF-8" +
                         BrightRed + ", " + BrightCyan + "CP437" + BrightRed + ", " + BrightCyan +
                         "ISO-8859-1" + BrightRed + " and " + BrightCyan + "ASCII" + Cyan + "\n")));
    EXPECT_TRUE(has(screen, "Charset:     " + KeyColour + "UTF-8" + Green));

    // A new prompt template is used as soon as the editor is left.
    screen = edit("P", "[%g %n %p%%]\r");
    EXPECT_TRUE(has(screen, "Prompt line: " + KeyColour + "[%g %n %p%%]" + Green));

    // Any other key: the letters to use, and the menu line again without the screen.
    screen = menu("Z");
    EXPECT_EQ(screen, "Z" +
                          crlf("\n" + BrightRed + "Enter one of " + BrightCyan + "SFCRHMPA" +
                               BrightRed + " or " + BrightCyan + "X" + Cyan + "\n") +
                          Menu);

    caller->send("X");
    wait_for("\r" + Cyan + "[local.test 0 0%]" + KeyColour);
    EXPECT_EQ(quit(), 0);
    const std::string saved = user_file();
    for (const char* line :
         {"ShortName: Bobby\n", "FullName: Ann Lee\n", "Rows: 16\n", "Cols: 39\n", "HotKeys: 1\n",
          "MoreAfterHeader: 1\n", "Prompt: [%g %n %p%%]\n", "Charset: UTF-8\n"})
        EXPECT_TRUE(has(saved, line)) << line << " in " << saved;
}

TEST_F(Settings, EveryLeavingKeyLeavesAtOnce) {
    start();
    wait_for(prompt("local.test", 0));
    for (const char* key : {"q", "Q", "x", "X"}) {
        SCOPED_TRACE(key);
        menu("c");
        std::string screen = press(key);
        EXPECT_EQ(screen, std::string(key) + "\r\n" + prompt("local.test", 0));
    }
    EXPECT_EQ(quit(), 0);
}

TEST_F(Settings, NewRowsPagesTheNextArticle) {
    std::string body;
    for (int i = 1; i <= 30; ++i)
        body += "line " + std::to_string(i) + "\n";
    article(1, "long", body);
    start();
    wait_for(prompt("local.test", 1));
    menu("c");
    edit("R", "16\r");
    press("x");
    // The clear screen, four header lines and the empty line leave ten body lines.
    std::string screen = press("a");
    EXPECT_TRUE(has(screen, "line 10\r\n"));
    EXPECT_FALSE(has(screen, "line 11"));
    EXPECT_EQ(quit(), 0);
}

TEST_F(Settings, LongValueIsOfferedCutTo60) {
    const std::string long_name(70, 'n');
    user_vek = "ShortName: sysop\nFullName: " + long_name +
               "\nRows: 24\nCols: 80\nHotkeys: 1\nMoreAfterHeader: 0\nPrompt: " + PromptTemplate +
               "\nNewsGroup: local.test\n";
    start();
    wait_for(prompt("local.test", 0));
    menu("c");
    // Typing at the 60th character is ignored.
    std::string screen = edit("f", "\x1b[Kzz\r");
    EXPECT_TRUE(has(screen, "f" + field("Full Name", std::string(60, 'n'))));
    press("x");
    EXPECT_EQ(quit(), 0);
    EXPECT_TRUE(has(user_file(), "FullName: " + std::string(60, 'n') + "\n"));
}

} // namespace
} // namespace reader_e2e
