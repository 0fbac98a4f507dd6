// A UTF-8 caller on a real telnet client inside tmux (a terminal emulator whose screen the test
// reads back): a follow-up typed in veked and a new article's Subject typed at the prompt,
// character by character, each one shown in its column as the terminal draws it, and the
// articles stored as typed, in UTF-8.
#include "e2e/reader_session.h"

#include <sys/socket.h>
#include <unistd.h>

namespace reader_e2e {
namespace {

constexpr const char* TelnetProgram = "/usr/bin/telnet";
constexpr const char* TmuxProgram = "/usr/bin/tmux";

// A tmux server of the test's own, running telnet in a 80 by 24 UTF-8 terminal.
class Terminal {
  public:
    Terminal(const std::string& socket, int port) : socket_(socket) {
        tmux({"new-session", "-d", "-x", "80", "-y", "24",
              std::string(TelnetProgram) + " 127.0.0.1 " + std::to_string(port)});
    }
    ~Terminal() { tmux({"kill-server"}); }

    // Runs a tmux command on the test's server; its standard output.
    std::string tmux(std::vector<std::string> args) const {
        harness::RunOptions options;
        args.insert(args.begin(), {"-u", "-f", "/dev/null", "-S", socket_});
        options.args = args;
        options.env = {{"PATH", "/usr/bin:/bin"}, {"LANG", "C.UTF-8"}, {"TERM", "xterm"}};
        options.timeout_seconds = 10;
        return harness::run_program(TmuxProgram, options).out;
    }

    // Text typed as it stands, or keys by their tmux names.
    void type(const std::string& text) const { tmux({"send-keys", "-l", "--", text}); }
    void keys(const std::vector<std::string>& names) const {
        std::vector<std::string> args = {"send-keys"};
        args.insert(args.end(), names.begin(), names.end());
        tmux(args);
    }

    std::vector<std::string> screen() const {
        return harness::split_lines(tmux({"capture-pane", "-p"}));
    }
    // The cursor's column and row, from 0.
    std::pair<int, int> cursor() const {
        const std::string where = tmux({"display-message", "-p", "#{cursor_x} #{cursor_y}"});
        const size_t blank = where.find(' ');
        if (blank == std::string::npos)
            return {-1, -1};
        return {std::stoi(where.substr(0, blank)), std::stoi(where.substr(blank + 1))};
    }

    // Waits until a row of the screen holds the text; its number, or -1.
    int wait_for(const std::string& text, int seconds = 15) const {
        for (int tries = 0; tries < seconds * 20; ++tries) {
            const std::vector<std::string> rows = screen();
            for (size_t i = 0; i < rows.size(); ++i)
                if (rows[i].find(text) != std::string::npos)
                    return static_cast<int>(i);
            ::usleep(50 * 1000);
        }
        return -1;
    }

    // Waits until the cursor's row begins with the text and the cursor stands at the column;
    // true when it did.
    bool wait_for_row(std::string text, int column) const {
        // The screen is read without the blanks at the rows' ends.
        text.erase(text.find_last_not_of(' ') + 1);
        for (int tries = 0; tries < 200; ++tries) {
            auto [x, y] = cursor();
            const std::vector<std::string> rows = screen();
            if (x == column && y >= 0 && static_cast<size_t>(y) < rows.size() &&
                rows[y].rfind(text, 0) == 0 &&
                rows[y].find_first_not_of(' ', text.size()) == std::string::npos)
                return true;
            ::usleep(50 * 1000);
        }
        return false;
    }

  private:
    std::string socket_;
};

// The characters of UTF-8 text, each whole.
std::vector<std::string> characters(const std::string& text) {
    std::vector<std::string> out;
    for (unsigned char c : text) {
        if ((c & 0xC0) == 0x80 && !out.empty())
            out.back() += static_cast<char>(c);
        else
            out.emplace_back(1, static_cast<char>(c));
    }
    return out;
}

class TelnetScreen : public Session {
  protected:
    void SetUp() override {
        if (::access(TelnetProgram, X_OK) != 0 || ::access(TmuxProgram, X_OK) != 0)
            GTEST_SKIP() << "no telnet client or tmux (scripts/test.sh installs them)";
        harness::write_file(inst.vekdir + "/Groups", "local.test\n");
        inst.set_control("NewsList", "Groups");
        article(1, "Question", "Does it work?\n");
        settings();
        inst.add_user(Installation::DefaultUser, user_vek + "Charset: UTF-8\n", "local.test 1 \n");

        auto [listener, port] = harness::loopback_listener();
        terminal = std::make_unique<Terminal>(inst.root + "/tmux.socket", port);
        int line = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        ::close(listener);
        ASSERT_GE(line, 0);
        harness::RunOptions door;
        door.args = {std::string("-u") + Installation::DefaultUser,
                     "-p" + std::to_string(harness::CallerPortFd)};
        door.env =
            inst.environment({{"PATH", harness::bin_dir() + ":/usr/local/bin:/usr/bin:/bin"}});
        door.inherit = {{line, harness::CallerPortFd}};
        door.timeout_seconds = 60;
        vek = harness::start_program("vek", door);
        ::close(line);
    }

    std::unique_ptr<Terminal> terminal;
    harness::Child vek;
};

TEST_F(TelnetScreen, FollowUpTypedInVekedShowsEachCharacterInItsColumn) {
    ASSERT_GE(terminal->wait_for("<local.test 1 0%>"), 0);
    terminal->type("r");
    ASSERT_GE(terminal->wait_for(" veked  m"), 0);
    ASSERT_GE(terminal->wait_for(">Does it work?"), 0);
    // Below the quoted text, on a line of its own.
    terminal->keys({"NPage", "NPage", "End", "Enter"});
    ASSERT_TRUE(terminal->wait_for_row("", 0));

    // Every character appears whole, and the cursor stands right after it.
    const std::string text = "Caf\xc3\xa9 \xc3\xbc"
                             "ber Stra\xc3\x9f";
    std::string shown;
    int column = 0;
    for (const std::string& c : characters(text)) {
        terminal->type(c);
        shown += c;
        ++column;
        EXPECT_TRUE(terminal->wait_for_row(shown, column)) << shown;
    }
    // Backspace takes the whole "\xc3\x9f" off the screen; it is typed again, and then wide
    // characters, which take two columns each, and are taken back.
    terminal->keys({"BSpace"});
    EXPECT_TRUE(terminal->wait_for_row("Caf\xc3\xa9 \xc3\xbc"
                                       "ber Stra",
                                       14));
    terminal->type("\xc3\x9f");
    terminal->type("e");
    const std::string typed = "Caf\xc3\xa9 \xc3\xbc"
                              "ber Stra\xc3\x9f"
                              "e";
    EXPECT_TRUE(terminal->wait_for_row(typed, 16));
    terminal->type(" \xe6\x97\xa5");
    EXPECT_TRUE(terminal->wait_for_row(typed + " \xe6\x97\xa5", 19));
    terminal->type("\xe6\x9c\xac");
    EXPECT_TRUE(terminal->wait_for_row(typed + " \xe6\x97\xa5\xe6\x9c\xac", 21));
    terminal->keys({"Left", "Left"});
    EXPECT_TRUE(terminal->wait_for_row(typed + " \xe6\x97\xa5\xe6\x9c\xac", 17));
    terminal->keys({"End", "BSpace", "BSpace", "BSpace"});
    EXPECT_TRUE(terminal->wait_for_row(typed, 16));

    // Saved in veked and in vekpost; the article holds exactly what was typed.
    terminal->keys({"C-z"});
    ASSERT_GE(terminal->wait_for("ave [aEs] ?"), 0);
    terminal->type("s");
    ASSERT_GE(terminal->wait_for("<local.test 1 0%>"), 0);
    terminal->type("q");
    harness::RunResult r = vek.finish();
    EXPECT_EQ(r.status, 0) << r.err;

    const std::string stored = harness::read_file(inst.group_dir("local.test") + "/2");
    EXPECT_NE(stored.find("MIME-Version: 1.0\nContent-Type: text/plain; charset=UTF-8\n"
                          "Content-Transfer-Encoding: 8bit\n"),
              std::string::npos)
        << stored;
    EXPECT_NE(stored.find("\n" + typed + "\n"), std::string::npos)
        << testing::PrintToString(stored);
}

TEST_F(TelnetScreen, SubjectTypedAtThePromptShowsEachCharacterInItsColumn) {
    ASSERT_GE(terminal->wait_for("<local.test 1 0%>"), 0);
    terminal->type("p");
    ASSERT_GE(terminal->wait_for("Subject:"), 0);
    const std::string prompt = "Subject: ";
    std::string shown;
    int column = static_cast<int>(prompt.size());
    for (const std::string& c : characters("Caf\xc3\xa9 \xc3\xbc"
                                           "ber Stra\xc3\x9f")) {
        terminal->type(c);
        shown += c;
        ++column;
        EXPECT_TRUE(terminal->wait_for_row(prompt + shown, column)) << shown;
    }
    terminal->keys({"BSpace"});
    EXPECT_TRUE(terminal->wait_for_row(prompt + "Caf\xc3\xa9 \xc3\xbc"
                                                "ber Stra",
                                       column - 1));
    terminal->type("\xc3\x9f"
                   "e");
    terminal->keys({"Enter"});
    ASSERT_GE(terminal->wait_for(" veked  m"), 0);
    terminal->keys({"NPage", "End"});
    terminal->type("Hallo");
    terminal->keys({"C-z"});
    ASSERT_GE(terminal->wait_for("ave [aEs] ?"), 0);
    terminal->type("s");
    ASSERT_GE(terminal->wait_for("<local.test 1 0%>"), 0);
    terminal->type("q");
    harness::RunResult r = vek.finish();
    EXPECT_EQ(r.status, 0) << r.err;

    const std::string stored = harness::read_file(inst.group_dir("local.test") + "/2");
    EXPECT_NE(stored.find("Subject: =?UTF-8?Q?Caf=C3=A9_=C3=BCber_Stra=C3=9Fe?=\n"),
              std::string::npos)
        << stored;
    EXPECT_NE(stored.find("MIME-Version: 1.0\nContent-Type: text/plain; charset=UTF-8\n"),
              std::string::npos)
        << stored;
}

} // namespace
} // namespace reader_e2e
