// What a caller types, in the caller's character set: search patterns with letters beyond
// ASCII, and the character set found out from a terminal that was never given one.
#include "e2e/reader_dialog_session.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace reader_e2e {
namespace {

// The start of a listing row of that article number.
std::string row(long number) {
    char num[16];
    std::snprintf(num, sizeof num, "%7ld ", number);
    return Cyan + num;
}

const std::string PatternLine = "\r\x1b[9C";

// A real terminal program: a tmux server of its own, one pane of 80 by 24 running a
// command; its screen read as text. Ends the server at the end.
class Tmux {
  public:
    static bool installed() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }
    explicit Tmux(const std::string& folder)
        : tmux_("tmux -u -S '" + folder + "/tmux.sock' -f /dev/null") {}
    ~Tmux() { run("kill-server >/dev/null 2>&1"); }
    bool start(const std::string& command) {
        return run("new-session -d -x 80 -y 24 \"" + command + "\"") == 0;
    }
    // Types the text as it stands (UTF-8), or presses a named key ("Enter").
    void type(const std::string& text) { run("send-keys -l '" + text + "'"); }
    void press(const std::string& key) { run("send-keys " + key); }
    // The pane's text once it shows `text` (or after ten seconds).
    std::string screen_with(const std::string& text) const {
        std::string screen;
        for (int i = 0; i < 100 && screen.find(text) == std::string::npos; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            screen.clear();
            if (std::FILE* pane = ::popen((tmux_ + " capture-pane -p 2>/dev/null").c_str(), "r")) {
                char buffer[4096];
                for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pane)) > 0;)
                    screen.append(buffer, n);
                ::pclose(pane);
            }
        }
        return screen;
    }

  private:
    int run(const std::string& what) const { return std::system((tmux_ + " " + what).c_str()); }
    std::string tmux_;
};

class CharsetSearch : public Session {
  protected:
    void SetUp() override {
        article(1, "Hello");
        // One greeting in three encodings, and a subject that only looks alike.
        article(2, "=?UTF-8?Q?Gr=C3=BC=C3=9Fe_aus_K=C3=B6ln?=");
        article(3, "=?ISO-8859-1?Q?Gr=FC=DFe_aus_Wien?=");
        article(4, "Gr\xc3\xbc\xc3\x9f"
                   "e aus Bern");
        article(5, "Grosse Welt");
    }
};

TEST_F(CharsetSearch, PatternsMatchTheDecodedTextInTheCallersSet) {
    struct Case {
        const char* charset;
        std::string typed;
        std::vector<long> listed, not_listed;
    };
    const Case cases[] = {
        {"UTF-8",
         "*gr\xc3\xbc\xc3\x9f"
         "e*",
         {2, 3, 4},
         {1, 5}},
        // "?" stands for one character, however many bytes it has.
        {"UTF-8", "Subject: Gr??e*", {2, 3, 4}, {1, 5}},
        {"CP437",
         "*gr\x81\xe1"
         "e*",
         {2, 3},
         {1, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.charset + (" " + c.typed));
        settings();
        user_vek += std::string("Charset: ") + c.charset + "\n";
        mark = 0;
        start();
        wait_for(prompt("local.test", 1));
        press("#", PatternLine);
        // The offered pattern is erased, then the new one typed: it shows as typed.
        std::string screen = press(std::string(40, '\x7f') + c.typed + "\r");
        EXPECT_TRUE(has(screen, c.typed)) << testing::PrintToString(screen);
        EXPECT_TRUE(has(screen, "Pattern set to \"" + c.typed + "\""))
            << testing::PrintToString(screen);
        screen = press("l");
        for (long n : c.listed)
            EXPECT_TRUE(has(screen, row(n))) << n << " " << testing::PrintToString(screen);
        for (long n : c.not_listed)
            EXPECT_FALSE(has(screen, row(n))) << n << " " << testing::PrintToString(screen);
        EXPECT_EQ(quit(), 0);
    }
}

// A caller with a real telnet client in a UTF-8 terminal, whose set vek finds out, types a
// pattern with letters beyond ASCII; the terminal's screen shows them, and the listing the
// articles, each character in its column.
TEST_F(CharsetSearch, ARealTelnetClientInAUtf8Terminal) {
    if (!Tmux::installed() || std::system("command -v telnet >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tmux or telnet is not installed";
    inst.set_control("DetectCharset", "Yes");
    settings();
    inst.add_user(Installation::DefaultUser, user_vek, "local.test 0 \n");
    auto [listener, port] = harness::loopback_listener();
    Tmux terminal(inst.root);
    ASSERT_TRUE(terminal.start("telnet 127.0.0.1 " + std::to_string(port)));
    const int line = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(listener);
    ASSERT_GE(line, 0);
    harness::RunOptions options;
    options.args = {"-usysop", "-p7"};
    options.env = inst.environment();
    options.inherit = {{line, 7}};
    options.cwd = inst.root;
    harness::Child vek = harness::start_program("vek", options);
    ::close(line);

    std::string screen = terminal.screen_with("<local.test 1 0%>");
    ASSERT_TRUE(has(screen, "<local.test 1 0%>")) << screen;
    terminal.press("'#'");
    screen = terminal.screen_with("Pattern: Subject: *Hello*");
    // Typed over the offered pattern, which has as many characters.
    terminal.type("Subject: *gr\xc3\xbc\xc3\x9f"
                  "e*");
    screen = terminal.screen_with("Pattern: Subject: *gr\xc3\xbc\xc3\x9f"
                                  "e*");
    EXPECT_TRUE(has(screen, "Pattern: Subject: *gr\xc3\xbc\xc3\x9f"
                            "e*\n"))
        << screen;
    terminal.press("Enter");
    terminal.press("l");
    screen = terminal.screen_with("      4 Gr");
    EXPECT_TRUE(has(screen, "      2 Gr\xc3\xbc\xc3\x9f"
                            "e aus K\xc3\xb6ln\n      3 Gr\xc3\xbc\xc3\x9f"
                            "e aus Wien\n      4 Gr\xc3\xbc\xc3\x9f"
                            "e aus Bern\n"))
        << screen;
    terminal.press("q");
    EXPECT_EQ(vek.finish().status, 0);
}

class CharsetChooser : public DialogSession {};

// The chooser's field is typed in the caller's set; group names are UTF-8.
TEST_F(CharsetChooser, PatternsAndNamesInTheCallersSet) {
    const std::string name = "de.talk.gr\xc3\xbc\xc3\x9f"
                             "e";
    struct Case {
        const char* charset;
        std::string pattern, typed_name;
    };
    const Case cases[] = {
        {"CP437",
         "*gr\x81\xe1"
         "e",
         "de.talk.gr\x81\xe1"
         "e"},
        {"UTF-8", "*gr??e", name},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.charset);
        group_table({"local.test", name, "de.talk.grosse"});
        settings();
        user_vek += std::string("Charset: ") + c.charset + "\n";
        mark = 0;
        start();
        wait_for(prompt("local.test", 0));
        caller->send("j");
        wait_for(chooser(""));
        caller->send(c.pattern + "\r");
        std::string screen = wait_for(chooser(""));
        EXPECT_TRUE(has(screen, "   1 " + name + "\r\n")) << testing::PrintToString(screen);
        EXPECT_FALSE(has(screen, "grosse")) << testing::PrintToString(screen);
        // The name typed in the caller's set chooses the group.
        screen = press(c.typed_name + "\r");
        EXPECT_TRUE(has(screen, prompt(name, 0))) << testing::PrintToString(screen);
        EXPECT_EQ(quit(), 0);
    }
}

// The question sent to a terminal whose set is to be found out: where the cursor is, one
// two-byte UTF-8 character, where the cursor is now.
const std::string Question = "\x1b[6n\xc3\xa9\x1b[6n";

class Detection : public Session {
  protected:
    void SetUp() override {
        article(1, "=?UTF-8?Q?Gr=C3=BC=C3=9Fe?=");
        inst.set_control("DetectCharset", "Yes");
    }
    std::string settings_file() const { return harness::read_file(inst.user_dir() + "/User.Vek"); }
};

TEST_F(Detection, TheTerminalsAnswerDecides) {
    struct Case {
        const char* what;
        std::string answer; // sent once the question has come
        std::string erase;  // what takes the character off again
        std::string subject;
        harness::LineType line = harness::LineType::Socket;
    };
    const Case cases[] = {
        // A key typed before the answers is kept.
        {"a UTF-8 terminal", "a\x1b[5;10R\x1b[5;11R", "\x1b[1D\x1b[K",
         "Gr\xc3\xbc\xc3\x9f"
         "e"},
        {"a CP437 terminal", "\x1b[5;10R\x1b[5;12Ra", "\x1b[2D\x1b[K",
         "Gr\x81\xe1"
         "e"},
        // No answer within a second: CP437.
        {"a terminal that never answers", "", "\x1b[2D\x1b[K",
         "Gr\x81\xe1"
         "e"},
        // Over telnet the answer comes through the protocol like any key.
        {"a UTF-8 telnet caller",
         "\x1b[5;10R\x1b[5;11R\xff\xfb\x1f"
         "a",
         "\x1b[1D\x1b[K",
         "Gr\xc3\xbc\xc3\x9f"
         "e",
         harness::LineType::Tcp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mark = 0;
        line_type = c.line;
        start();
        // The question is the first thing the caller sees (after the telnet options).
        const std::string before = wait_for(Question);
        EXPECT_EQ(before.find("\x1b"), before.size() - Question.size())
            << testing::PrintToString(before);
        if (!c.answer.empty())
            caller->send(c.answer);
        wait_for(c.erase);
        wait_for(prompt("local.test", 1));
        // An answer that comes too late is no command.
        if (c.answer.empty())
            caller->send("\x1b[5;10R\x1b[5;12Ra");
        const std::string screen = wait_for("%>" + KeyColour);
        EXPECT_TRUE(has(screen, "Subject: " + c.subject + "\r\n"))
            << testing::PrintToString(screen);
        EXPECT_FALSE(has(screen, "Unknown command")) << testing::PrintToString(screen);
        EXPECT_EQ(quit(), 0);
        // The set holds for the run only.
        EXPECT_FALSE(has(settings_file(), "Charset:")) << settings_file();
    }
}

TEST_F(Detection, NothingIsAskedWithoutTheKeyOrOfACallerWhoChose) {
    struct Case {
        const char* what;
        bool key;
        std::string settings_line;
    };
    const Case cases[] = {
        {"without the key", false, ""},
        {"a caller who chose CP437", true, "Charset: CP437\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.key)
            inst.set_control("DetectCharset", "Yes");
        else
            inst.remove_control("DetectCharset");
        settings();
        user_vek += c.settings_line;
        mark = 0;
        start();
        wait_for(prompt("local.test", 1));
        EXPECT_EQ(quit(), 0);
        EXPECT_FALSE(has(caller->received(), "\x1b[6n"));
    }
    // Nor is the console.
    inst.set_control("DetectCharset", "Yes");
    settings();
    inst.add_user(Installation::DefaultUser, user_vek, "local.test 0 \n");
    harness::ConsoleCaller console(inst, "vek", {"-usysop"});
    ASSERT_TRUE(console.read_until("%>"));
    console.send("q");
    console.finish();
    EXPECT_FALSE(has(console.received(), "\x1b[6n"));
}

// A real terminal: tmux, a UTF-8 terminal, answers the question; its screen shows the
// subject's letters, and nothing is left of the question.
TEST_F(Detection, ARealUtf8TerminalIsFoundOut) {
    if (!Tmux::installed())
        GTEST_SKIP() << "tmux is not installed";
    settings();
    inst.add_user(Installation::DefaultUser, user_vek, "local.test 0 \n");
    // vek runs in the terminal's pane with the pane's terminal as the caller's line.
    std::string command = "env -i";
    for (const auto& [name, value] : inst.environment())
        if (value)
            command += " " + name + "='" + *value + "'";
    command += " vek -usysop -p3 3<&0 >/dev/null 2>&1";
    Tmux terminal(inst.root);
    ASSERT_TRUE(terminal.start(command));
    std::string screen = terminal.screen_with("<local.test 1 0%>");
    ASSERT_TRUE(has(screen, "<local.test 1 0%>")) << screen;
    // The probe character is erased (the banner's own letter is shown in UTF-8).
    EXPECT_FALSE(has(screen, "\xc3\xa9")) << screen;
    terminal.press("a");
    screen = terminal.screen_with("Subject: Gr\xc3\xbc\xc3\x9f"
                                  "e");
    EXPECT_TRUE(has(screen, "Subject: Gr\xc3\xbc\xc3\x9f"
                            "e\n"))
        << screen;
    terminal.press("q");
    for (int i = 0; i < 100 && !has(inst.read_log(), "Exiting with errorlevel"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(has(inst.read_log(), "taking UTF-8")) << inst.read_log();
    EXPECT_FALSE(has(settings_file(), "Charset:")) << settings_file();
}

// The set found out is handed to vekpost with the line: a UTF-8 caller's Backspace there
// takes a whole character.
TEST_F(Detection, ChildProgramsGetTheSetFoundOut) {
    const std::string record = inst.root + "/line";
    const std::string standin = inst.root + "/standins/vekpost";
    harness::write_file(standin, "#!/bin/sh\nprintf '%s' \"$VEKLINE\" > '" + record + "'\n");
    ::chmod(standin.c_str(), 0755);
    harness::write_file(inst.vekdir + "/Groups", "local.test\n");
    inst.set_control("NewsList", "Groups");
    settings();
    inst.add_user(Installation::DefaultUser, user_vek, "local.test 0 \n");
    caller = std::make_unique<harness::RemoteCaller>(
        inst, "vek", std::vector<std::string>{"-usysop"},
        harness::Environment{{"PATH", inst.root + "/standins:" + harness::bin_dir() +
                                          ":/usr/local/bin:/usr/bin:/bin"}});
    wait_for(Question);
    caller->send("\x1b[1;1R\x1b[1;2R");
    wait_for(prompt("local.test", 1));
    const std::string screen = press("p");
    EXPECT_EQ(quit(), 0) << testing::PrintToString(screen);
    const std::string line = harness::read_file(record);
    EXPECT_TRUE(line.ends_with(" UTF-8")) << line << testing::PrintToString(screen);
}

} // namespace
} // namespace reader_e2e
