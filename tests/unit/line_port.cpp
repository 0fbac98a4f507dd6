#include "common/control.h"
#include "common/exit.h"
#include "line/idle.h"
#include "common/log.h"
#include "line/port.h"
#include "posix/os.h"

#include <gtest/gtest.h>

#include "unit/unit_support.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// Standard output is redirected while a test runs; failures are told on standard error too.
const bool FailuresShown = unit::show_failures_on_stderr();

struct ProgramExit {
    int errorlevel;
};

void throwing_exit(int errorlevel) {
    throw ProgramExit{errorlevel};
}

// Reads what is waiting on a descriptor, waiting up to 10 s for the first byte only when
// `wait` is set.
std::string drain(int fd, bool wait = false) {
    std::string got;
    for (;;) {
        pollfd p = {fd, POLLIN, 0};
        if (::poll(&p, 1, wait && got.empty() ? 10000 : 0) <= 0)
            return got;
        char buffer[1024];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return got;
        got.append(buffer, static_cast<size_t>(n));
    }
}

std::string read_file(const std::string& path) {
    std::string text;
    if (std::FILE* f = std::fopen(path.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

// Standard output and standard input of the test process replaced for one test; the log
// goes to a file.
class PortTest : public ::testing::Test {
  protected:
    void SetUp() override {
        unit::reset_records(99);
        std::fflush(stdout);
        saved_out_ = ::dup(1);
        saved_in_ = ::dup(0);
        int pipe_fds[2];
        ASSERT_EQ(::pipe(pipe_fds), 0);
        screen_ = pipe_fds[0];
        ::dup2(pipe_fds[1], 1);
        ::close(pipe_fds[1]);
        dir_ = scratch_.path();
        log_path_ = dir_ + "/port.log";
        open_log(log_path_.c_str());
        set_exit_routine(throwing_exit);
        os::set_clock_offset(0);
        Sys = SystemControl{};
        idle_key_arrived(); // no idle time left over from an earlier test
    }

    void TearDown() override {
        set_exit_routine(nullptr);
        close_log();
        std::fflush(stdout);
        ::dup2(saved_out_, 1);
        ::dup2(saved_in_, 0);
        ::close(saved_out_);
        ::close(saved_in_);
        ::close(screen_);
        for (int fd : fds_)
            ::close(fd);
        os::set_clock_offset(0);
        Port = PortSettings{};
    }

    // A remote line on a socket pair: returns the caller's end.
    int remote_line() {
        int pair[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        fds_.push_back(pair[0]);
        fds_.push_back(pair[1]);
        port_setup(80, 24, 1, pair[1]);
        return pair[0];
    }

    // Standard input replaced by a pipe holding `bytes` (closed after them).
    void console_input(const std::string& bytes) {
        int p[2];
        ASSERT_EQ(::pipe(p), 0);
        ASSERT_EQ(::write(p[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(p[1]);
        ::dup2(p[0], 0);
        ::close(p[0]);
        port_setup(80, 24, 1, 0);
    }

    std::string screen() { return drain(screen_); }

    std::string log() {
        close_log();
        std::string text = read_file(log_path_);
        open_log(log_path_.c_str());
        return text;
    }

    int saved_out_ = -1, saved_in_ = -1, screen_ = -1;
    std::vector<int> fds_;
    unit::ScratchDir scratch_{"vek-port"};
    std::string dir_, log_path_;
};

TEST_F(PortTest, RemotePutReachesPortAndScreenWithCrLf) {
    int caller = remote_line();
    EXPECT_EQ(put("one\ntwo\n\r\n"), 10);
    port_flush();
    const std::string expected = "one\r\ntwo\r\n\r\r\n";
    EXPECT_EQ(drain(caller, true), expected);
    EXPECT_EQ(screen(), expected);
}

// A page and its prompt go out together when the next key is read, not piece by piece.
TEST_F(PortTest, LineOutputGoesOutWhenAKeyIsRead) {
    int caller = remote_line();
    put("page\n");
    put_printf("%s", "prompt? ");
    EXPECT_EQ(drain(caller), "");
    EXPECT_EQ(screen(), "");
    ASSERT_EQ(::write(caller, "k", 1), 1);
    EXPECT_EQ(get_remote_char(), 'k');
    EXPECT_EQ(drain(caller), "page\r\nprompt? ");
    EXPECT_EQ(screen(), "page\r\nprompt? ");
}

// A TCP line speaks telnet: the request for character mode first, commands removed from the
// keys, the window size taken, 0xFF doubled on the line but not on the local screen.
TEST_F(PortTest, TcpLineSpeaksTelnet) {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    int caller = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(caller, reinterpret_cast<sockaddr*>(&address), length), 0);
    int line = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    fds_.push_back(caller);
    fds_.push_back(line);
    port_setup(80, 24, 1, line);
    EXPECT_EQ(drain(caller, true), "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x1f");

    put("\xff\n\xff\xff"
        "a\n\nb\xff");
    const std::string keys = std::string("\xff\xfb\x1f\xff\xfa\x1f\x00\x5a\x00\x1e\xff\xf0", 12) +
                             "x\r" + std::string("\0", 1) + "y";
    ASSERT_EQ(::write(caller, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    EXPECT_EQ(get_remote_char(), 'x');
    EXPECT_EQ(get_remote_char(), '\r');
    EXPECT_EQ(get_remote_char(), 'y');
    EXPECT_EQ(line_window_rows(), 30);
    EXPECT_EQ(line_window_cols(), 90);
    EXPECT_EQ(drain(caller), "\xff\xff\r\n\xff\xff\xff\xff"
                             "a\r\n\r\nb\xff\xff");
    EXPECT_EQ(screen(), "\xff\r\n\xff\xff"
                        "a\r\n\r\nb\xff");
}

TEST_F(PortTest, PutPrintfCutsAt256Bytes) {
    int caller = remote_line();
    std::string text(300, 'x');
    EXPECT_EQ(put_printf("%s", text.c_str()), 256);
    port_flush();
    std::string sent;
    while (sent.size() < 256) {
        std::string more = drain(caller, true);
        if (more.empty())
            break;
        sent += more;
    }
    EXPECT_EQ(sent, std::string(256, 'x'));
    EXPECT_EQ(put_printf("%d-%s", 7, "ab"), 4);
}

TEST_F(PortTest, PutAfterHangUpEndsRunWithoutWriting) {
    int caller = remote_line();
    ::shutdown(caller, SHUT_RDWR);
    try {
        put("never\n");
        port_flush();
        FAIL() << "put returned after the caller hung up";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.errorlevel, 2);
    }
    EXPECT_EQ(screen(), "");
    EXPECT_NE(log().find(" put: Carrier lost\n"), std::string::npos);
}

// A write racing with a hang-up gets an error back; it must not kill the program with SIGPIPE
// before the carrier loss can end the run in order.
TEST_F(PortTest, WriteToHungUpLineFailsWithoutSigpipe) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ::close(pair[0]);
    EXPECT_EQ(os::write_text(pair[1], "x\n", 2), -1);
    ::close(pair[1]);
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    ::close(pipe_fds[0]);
    EXPECT_EQ(os::write_text(pipe_fds[1], "x\n", 2), -1);
    ::close(pipe_fds[1]);
}

TEST_F(PortTest, RemoteReadGivesBytesAndNulAsZero) {
    int caller = remote_line();
    ASSERT_EQ(::write(caller, "a\0\xff\n", 4), 4);
    EXPECT_EQ(get_remote_char(), 'a');
    EXPECT_EQ(get_remote_char(), 0);
    EXPECT_EQ(get_remote_char(), 0xff);
    EXPECT_EQ(get_remote_char(), '\n'); // no translation on the port
}

TEST_F(PortTest, HangUpWhileReadingEndsRun) {
    int caller = remote_line();
    // Keys typed before the hang-up are still read; then the loss is noticed.
    ASSERT_EQ(::write(caller, "q", 1), 1);
    ::close(caller);
    fds_.erase(fds_.begin());
    EXPECT_EQ(get_remote_char(), 'q');
    try {
        get_remote_char();
        FAIL() << "get_remote_char returned after the caller hung up";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.errorlevel, 2);
    }
    EXPECT_NE(log().find(" get_remote_char: Carrier lost\n"), std::string::npos);
}

// Waits (at most 10 s) until a thread of this process sleeps in a system call.
void wait_until_sleeping(pid_t tid) {
    std::string path = "/proc/self/task/" + std::to_string(tid) + "/stat";
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        std::string stat = read_file(path);
        auto paren = stat.rfind(')');
        if (paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'S')
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The calendar clock decides when a read attempt and the whole call are over: moving it on
// while the read waits stands for the caller's silence.
TEST_F(PortTest, SilentCallerTimesOutWhileCarrierStays) {
    int caller = remote_line();
    pid_t reader = ::gettid();
    std::thread clock([&] {
        wait_until_sleeping(reader);
        os::set_clock_offset(31); // one 30-second attempt has passed in silence
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (read_file(log_path_).find("Read timeout") == std::string::npos &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(::write(caller, "k", 1), 1); // then a key, well before the deadline
    });
    int key = get_remote_char();
    clock.join();
    EXPECT_EQ(key, 'k');
    std::string text = log();
    EXPECT_NE(text.find(" get_remote_char: Read timeout, carrier still present\n"),
              std::string::npos);
    EXPECT_EQ(text.find("Carrier lost"), std::string::npos);
}

TEST_F(PortTest, SilentCallerGivesZeroAfterTheDeadline) {
    remote_line();
    pid_t reader = ::gettid();
    std::thread clock([&] {
        wait_until_sleeping(reader);
        os::set_clock_offset(121);
    });
    int key = get_remote_char();
    clock.join();
    EXPECT_EQ(key, 0);
    EXPECT_NE(log().find("Read timeout, carrier still present"), std::string::npos);
}

// Moves the clock to `offset` once the reading thread `reader` sleeps in its wait.
std::thread move_clock_when_waiting(pid_t reader, std::time_t offset) {
    return std::thread([reader, offset] {
        wait_until_sleeping(reader);
        os::set_clock_offset(offset);
    });
}

const std::string IdleGoodbye = "\r\n\x1b[1;40;33mNo key pressed for 10 minutes, goodbye.\r\n";

// The idle time runs on through the 120-second reads that come back empty, and ends the run
// as a lost carrier does, after telling the caller in bright yellow.
TEST_F(PortTest, IdleCallerIsSentAway) {
    int caller = remote_line();
    Sys.IdleLimit = 10;
    std::thread first = move_clock_when_waiting(::gettid(), 121);
    EXPECT_EQ(get_remote_char(), 0);
    first.join();
    std::thread second = move_clock_when_waiting(::gettid(), 600);
    try {
        get_remote_char();
        FAIL() << "get_remote_char returned to an idle caller";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.errorlevel, 2);
    }
    second.join();
    EXPECT_EQ(drain(caller, true), IdleGoodbye);
    EXPECT_NE(log().find(" get_remote_char: No key for 10 minutes, caller idle\n"),
              std::string::npos);
}

// A key starts the count again, and the time between reads (output, a child program) is
// not idle time; a limit of 0 never sends a caller away.
TEST_F(PortTest, IdleTimeCountsOnlyWhileWaitingForKeys) {
    int caller = remote_line();
    Sys.IdleLimit = 10;
    ASSERT_EQ(::write(caller, "k", 1), 1);
    EXPECT_EQ(get_remote_char(), 'k');
    os::set_clock_offset(3600); // an hour in the editor
    pid_t reader = ::gettid();
    std::thread clock([&] {
        wait_until_sleeping(reader);
        os::set_clock_offset(3600 + 31); // one empty attempt, then a key
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (read_file(log_path_).find("Read timeout") == std::string::npos &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(::write(caller, "z", 1), 1);
    });
    EXPECT_EQ(get_remote_char(), 'z');
    clock.join();

    Sys.IdleLimit = 0;
    std::thread late = move_clock_when_waiting(::gettid(), 3600 + 100000);
    EXPECT_EQ(get_remote_char(), 0);
    late.join();
    EXPECT_EQ(log().find("caller idle"), std::string::npos);
}

TEST_F(PortTest, IdleConsoleIsSentAway) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    ::dup2(p[0], 0);
    ::close(p[0]);
    fds_.push_back(p[1]); // open: no key and no end of input
    port_setup(80, 24, 1, 0);
    Sys.IdleLimit = 10;
    std::thread clock = move_clock_when_waiting(::gettid(), 600);
    try {
        get_local_char();
        FAIL() << "get_local_char returned to an idle caller";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.errorlevel, 2);
    }
    clock.join();
    EXPECT_EQ(screen(), IdleGoodbye);
    EXPECT_NE(log().find(" get_local_char: No key for 10 minutes, caller idle\n"),
              std::string::npos);
}

TEST_F(PortTest, PseudoTerminalLineHangsUp) {
    int master, slave;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    fds_.push_back(slave);
    port_setup(80, 24, 1, slave);
    EXPECT_NE(CarrierDetect(), 0);
    EXPECT_EQ(put("x"), 1);
    ::close(master);
    EXPECT_EQ(CarrierDetect(), 0);
    EXPECT_THROW(get_remote_char(), ProgramExit);
}

TEST_F(PortTest, LocalConsoleKeys) {
    console_input(std::string("a\n\r\0K", 5));
    EXPECT_EQ(get_local_char(), 'a');
    EXPECT_EQ(get_local_char(), 13); // Enter given as LF
    EXPECT_EQ(get_local_char(), 13);
    EXPECT_EQ(get_local_char(), 0); // a cursor key: zero, then its scan code
    EXPECT_EQ(get_local_char(), 'K');
    try {
        get_local_char();
        FAIL() << "end of input did not end the run";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.errorlevel, 2);
    }
}

TEST_F(PortTest, ClosedConsoleInputEndsRun) {
    console_input("");
    ::close(0);
    EXPECT_THROW(get_local_char(), ProgramExit);
}

TEST_F(PortTest, LocalPutWritesScreenOnly) {
    console_input("");
    EXPECT_EQ(put("hi\n"), 3); // counted as given, before the CR is added
    EXPECT_EQ(screen(), "hi\r\n");
    EXPECT_EQ(log().find("CarrierDetect"), std::string::npos);
}

TEST_F(PortTest, RawConsoleOnTerminalAndRestore) {
    int master, slave;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    fds_.push_back(master);
    fds_.push_back(slave);
    struct termios before;
    ::tcgetattr(slave, &before);
    before.c_lflag |= ICANON | ECHO | ISIG;
    ::tcsetattr(slave, TCSANOW, &before);
    ::dup2(slave, 0);
    port_setup(80, 24, 1, 0);
    struct termios raw;
    ::tcgetattr(slave, &raw);
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(raw.c_cc[VMIN], 1);
    EXPECT_EQ(raw.c_cc[VTIME], 0);
    ASSERT_EQ(::write(master, "x", 1), 1);
    EXPECT_EQ(get_local_char(), 'x'); // no Enter needed
    os::restore_stdin();
    struct termios after;
    ::tcgetattr(slave, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
}

} // namespace
