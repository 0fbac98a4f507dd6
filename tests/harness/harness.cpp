/*
 * Builds a throwaway installation on disk, runs programs in it and reports what they wrote and how
 * they ended. Installation lays out the directories, the control file and a first user, and turns
 * its paths into an environment. From there start_program forks and hands back a Child, which owns
 * the process and the test's ends of its pipes. Child::finish feeds the input, gathers the output
 * and reaps the process, and must run for the results to be known; a Child dropped before that
 * kills its process.
 */
#include "harness.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace harness {

std::string bin_dir() {
    return VEK_BIN_DIR;
}

// ---- files ----

std::string read_file(const std::string& path) {
    // A file that cannot be opened gives the same empty string as an empty file; file_exists tells
    // a missing one apart.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& bytes) {
    fs::path p(path);
    if (p.has_parent_path())
        fs::create_directories(p.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("cannot write " + path);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool file_exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// A directory that is missing or cannot be read gives an empty list, not an exception. The names
// are sorted because a directory yields them in no fixed order, and subdirectories are among them.
std::vector<std::string> list_files(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void make_dirs(const std::string& path) {
    fs::create_directories(path);
}

// "a\r\n\nb" gives "a", "" and "b". A line feed at the very end adds no empty line, and at most
// one CR is taken off each line.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// ---- running a program ----

namespace {

// Takes the descriptor by reference and leaves -1 in it, so a second call does nothing and finish
// drops it from its poll list.
void close_fd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

void set_nonblocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

bool maps_to(const RunOptions& options, int target) {
    for (const auto& [from, to] : options.inherit)
        if (to == target)
            return true;
    return false;
}

// _exit skips the exit handlers and stdio buffers that the fork copied from the test. The failure
// shows as exit status 127, with the message on the child's standard error.
[[noreturn]] void child_fail(const char* what) {
    // Only async-signal-safe calls between fork and exec.
    ssize_t ignored = ::write(2, what, std::strlen(what));
    (void)ignored;
    ::_exit(127);
}

} // namespace

// The swap gives this object's initial members to `other`, so their defaults must mean "no process
// and no descriptors".
Child::Child(Child&& other) noexcept {
    *this = std::move(other);
}

// What this object held before passes to `other` and ends with it: in an assignment from
// start_program, the temporary kills and closes the old child.
Child& Child::operator=(Child&& other) noexcept {
    std::swap(pid_, other.pid_);
    std::swap(in_, other.in_);
    std::swap(out_, other.out_);
    std::swap(err_, other.err_);
    std::swap(input_, other.input_);
    std::swap(timeout_seconds_, other.timeout_seconds_);
    return *this;
}

Child::~Child() {
    // The negative pid reaches the child's whole process group, grandchildren included; the second
    // kill covers a child that has not made its group yet. waitpid then removes the zombie. After
    // finish the pid is -1 and none of this runs.
    if (pid_ > 0) {
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        int status;
        ::waitpid(pid_, &status, 0);
    }
    close_fd(in_);
    close_fd(out_);
    close_fd(err_);
}

Child start_program(const std::string& program, const RunOptions& options) {
    // A bare name is taken from bin_dir; execve does not search PATH.
    std::string path = program.find('/') == std::string::npos ? bin_dir() + "/" + program : program;

    std::vector<std::string> env_strings;
    // An entry without a value is left out, so an override can remove a variable that
    // environment() sets.
    for (const auto& [name, value] : options.env)
        if (value)
            env_strings.push_back(name + "=" + *value);
    // The pointers lead into env_strings, which must not grow from here on. These lists are built
    // before the fork because the child must not allocate memory.
    std::vector<char*> envp;
    for (auto& s : env_strings)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    std::vector<std::string> arg_strings{path};
    arg_strings.insert(arg_strings.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv;
    for (auto& s : arg_strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    // A pair left at -1 marks a stream that `inherit` already supplies; the test then has no pipe
    // for it and finish skips it.
    int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
    if (!maps_to(options, 0) && ::pipe2(in_pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    if (!maps_to(options, 1) && ::pipe2(out_pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    if (!maps_to(options, 2) && ::pipe2(err_pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");

    // Every descriptor the child gets: {source, target}.
    std::vector<std::pair<int, int>> plan = options.inherit;
    if (in_pipe[0] >= 0)
        plan.push_back({in_pipe[0], 0});
    if (out_pipe[1] >= 0)
        plan.push_back({out_pipe[1], 1});
    if (err_pipe[1] >= 0)
        plan.push_back({err_pipe[1], 2});
    const char* cwd = options.cwd.empty() ? nullptr : options.cwd.c_str();

    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork");
    if (pid == 0) {
        // Either way the child leads a process group of its own, which killing by negative pid
        // relies on.
        if (options.new_session)
            ::setsid();
        else
            ::setpgid(0, 0);
        // Move every source out of the way first, so that no target overwrites a source.
        int moved[64];
        size_t count = std::min(plan.size(), sizeof moved / sizeof moved[0]);
        for (size_t i = 0; i < count; ++i) {
            // With {5, 7} and {7, 1} in the plan, a direct dup2 of 5 onto 7 would destroy the
            // source of the second entry. The copies from 200 up close at exec, while dup2 makes
            // targets that stay open.
            moved[i] = ::fcntl(plan[i].first, F_DUPFD_CLOEXEC, 200);
            if (moved[i] < 0)
                child_fail("harness: cannot hand down a descriptor\n");
        }
        for (size_t i = 0; i < count; ++i)
            if (::dup2(moved[i], plan[i].second) < 0)
                child_fail("harness: dup2 failed\n");
        // Nothing else is inherited.
        for (int fd = 3; fd < 200; ++fd) {
            bool keep = false;
            for (size_t i = 0; i < count; ++i)
                keep = keep || plan[i].second == fd;
            if (!keep)
                ::close(fd);
        }
        // Only a session leader can take a controlling terminal, so this follows setsid, and it
        // follows the dup2 calls because they put the terminal on descriptor 0.
        if (options.new_session && ::isatty(0))
            ::ioctl(0, TIOCSCTTY, 0);
        ::signal(SIGPIPE, SIG_DFL);
        // A relative program path that holds a slash is looked up from this new directory.
        if (cwd && ::chdir(cwd) != 0)
            child_fail("harness: chdir failed\n");
        ::execve(argv[0], argv.data(), envp.data());
        child_fail("harness: exec failed\n");
    }

    Child child;
    child.pid_ = pid;
    // If the test kept these ends open, it would never see the end of the child's output.
    close_fd(in_pipe[0]);
    close_fd(out_pipe[1]);
    close_fd(err_pipe[1]);
    child.in_ = in_pipe[1];
    child.out_ = out_pipe[0];
    child.err_ = err_pipe[0];
    child.input_ = options.input;
    child.timeout_seconds_ = options.timeout_seconds;
    // Lets drain stop at an empty pipe and keeps a large input from blocking the loop. The child's
    // ends of the pipes stay blocking.
    for (int fd : {child.in_, child.out_, child.err_})
        if (fd >= 0)
            set_nonblocking(fd);
    return child;
}

RunResult Child::finish() {
    RunResult result;
    if (pid_ <= 0)
        return result;
    // Writing to a child that has gone must not kill the test.
    std::signal(SIGPIPE, SIG_IGN);
    // The time runs from this call, however long ago the program was started.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds_);
    size_t written = 0;
    // With no input the program reads end of file at once instead of waiting for bytes.
    if (in_ >= 0 && input_.empty())
        close_fd(in_);
    bool exited = false;
    int status = 0;

    // Reads until the pipe is empty for now. End of file closes the descriptor but does not end
    // the outer loop, since a program may close its output and go on running.
    auto drain = [](int& fd, std::string& into) {
        char buffer[4096];
        for (;;) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                into.append(buffer, static_cast<size_t>(n));
                continue;
            }
            if (n == 0)
                close_fd(fd); // end of file
            else if (errno == EINTR)
                continue;
            else if (errno != EAGAIN && errno != EWOULDBLOCK)
                close_fd(fd);
            return;
        }
    };

    while (true) {
        if (!exited) {
            pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_)
                exited = true;
        }
        if (exited) {
            // Whatever the child wrote is in the pipes by now; a grandchild that keeps
            // them open is not waited for.
            if (out_ >= 0)
                drain(out_, result.out);
            if (err_ >= 0)
                drain(err_, result.err);
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(-pid_, SIGKILL);
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            // The next round takes the `exited` branch, so output written before the kill is kept,
            // and the status then normally reports SIGKILL.
            exited = true;
            result.timed_out = true;
            continue;
        }
        pollfd fds[3];
        int n = 0;
        if (in_ >= 0)
            fds[n++] = {in_, POLLOUT, 0};
        if (out_ >= 0)
            fds[n++] = {out_, POLLIN, 0};
        if (err_ >= 0)
            fds[n++] = {err_, POLLIN, 0};
        // A short poll: the loop also watches for the child's end, which no descriptor
        // reports when it handed its pipes on to a grandchild.
        ::poll(fds, n, 20);
        for (int i = 0; i < n; ++i) {
            // Not only POLLIN and POLLOUT count: a hang-up or an error must also reach the read or
            // write, which then closes the descriptor.
            if (!fds[i].revents)
                continue;
            if (fds[i].fd == in_) {
                // A write may take only part: if the pipe accepts 65536 of 100000 bytes, the next
                // round offers the other 34464. The pipe is closed after the last byte, so the
                // program sees end of file, or on an error such as EPIPE, which drops the rest.
                ssize_t w = ::write(in_, input_.data() + written, input_.size() - written);
                if (w > 0)
                    written += static_cast<size_t>(w);
                if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == input_.size())
                    close_fd(in_);
            } else if (fds[i].fd == out_) {
                drain(out_, result.out);
            } else if (fds[i].fd == err_) {
                drain(err_, result.err);
            }
        }
    }
    // The process is reaped and its number may be given out again, so the destructor must not
    // signal it.
    pid_ = -1;
    close_fd(in_);
    close_fd(out_);
    close_fd(err_);
    if (WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

RunResult run_program(const std::string& program, const RunOptions& options) {
    Child child = start_program(program, options);
    return child.finish();
}

// ---- a door installation ----

Installation::Installation() {
    root = scratch_.str();
    vekdir = root + "/vek";
    news_base = root + "/news";
    user_base = root + "/users";
    max_dir = root + "/max";
    spool_dir = root + "/spool";
    help_dir = vekdir + "/help";
    for (const auto& dir : {vekdir, news_base, user_base, max_dir, spool_dir, help_dir})
        make_dirs(dir);
    // The list copies the paths, so assigning to a member such as news_base later does not change
    // the control file; set_control does.
    control = {
        {"UserBase", user_base},  {"NewsBase", news_base},   {"NewsList", "Groups"},
        {"HelpDir", help_dir},    {"LogFile", log_path()},   {"LogLevel", "10"},
        {"ListFormat", "VEK"},    {"Domain", "example.org"}, {"Organization", "Example Door Tests"},
        {"SiteName", "testsite"}, {"MaxDir", max_dir},       {"SpoolDir", spool_dir},
    };
    write_control();
    make_dirs(group_dir(DefaultGroup));
    add_user(DefaultUser, default_user_vek(), std::string(DefaultGroup) + " 0 \n");
    write_last_user(0, LastUser{"Sys Op", "sysop", 10, 0});
}

Installation::~Installation() = default;

// Replaces the value in place, so the order of the file is kept; a key not found, compared with
// its letter case, is added at the end. The file is rewritten from the list each time.
void Installation::set_control(const std::string& key, const std::string& value) {
    for (auto& entry : control) {
        if (entry.first == key) {
            entry.second = value;
            write_control();
            return;
        }
    }
    control.push_back({key, value});
    write_control();
}

void Installation::remove_control(const std::string& key) {
    std::erase_if(control, [&](const auto& entry) { return entry.first == key; });
    write_control();
}

void Installation::write_control() {
    std::string text = "; control file written by the test harness\n";
    for (const auto& [key, value] : control)
        text += key + ": " + value + "\n";
    write_file(control_path(), text);
}

// The list stays as it was, so the next set_control or remove_control replaces these bytes.
void Installation::write_control_text(const std::string& bytes) {
    write_file(control_path(), bytes);
}

std::string Installation::read_log() const {
    return read_file(log_path());
}

std::string Installation::user_dir(const std::string& id) const {
    return user_base + "/" + id;
}

// For an id that already exists, both files are replaced.
void Installation::add_user(const std::string& id, const std::string& user_vek,
                            const std::string& join_vek) {
    make_dirs(user_dir(id));
    write_file(user_dir(id) + "/User.Vek", user_vek);
    write_file(user_dir(id) + "/Join.Vek", join_vek);
}

std::string Installation::default_user_vek(const std::string& group) {
    return "ShortName: sysop\n"
           "FullName: Sys Op\n"
           "Rows: 24\n"
           "Cols: 80\n"
           "Hotkeys: 1\n"
           "MoreAfterHeader: 0\n"
           "NewsGroup: " +
           group + "\n";
}

void Installation::write_last_user(int task, const LastUser& user) {
    // A record of fixed length, with NUL wherever nothing is stored. A name over 35 bytes or an
    // alias over 20 is cut, so neither runs into the next field.
    std::string record(240, '\0');
    std::copy_n(user.name.begin(), std::min<size_t>(user.name.size(), 35), record.begin());
    std::copy_n(user.alias.begin(), std::min<size_t>(user.alias.size(), 20), record.begin() + 72);
    // Stored in 16 bits, low byte first: 300 is 0x012C and becomes 0x2C, 0x01. The keys follow the
    // same order over four bytes.
    auto priv = static_cast<uint16_t>(user.privilege);
    record[140] = static_cast<char>(priv & 0xff);
    record[141] = static_cast<char>(priv >> 8);
    for (int i = 0; i < 4; ++i)
        record[196 + i] = static_cast<char>((user.keys >> (8 * i)) & 0xff);
    char name[32];
    // The task is written in lower-case hexadecimal with at least two digits: 0 gives lastus00.BBS
    // and 26 gives lastus1a.BBS.
    std::snprintf(name, sizeof name, "/lastus%02x.BBS", task);
    write_file(max_dir + name, record);
}

// Each dot starts a subdirectory: comp.test lies in comp/test under news_base.
std::string Installation::group_dir(const std::string& group) const {
    std::string dir = group;
    std::replace(dir.begin(), dir.end(), '.', '/');
    return news_base + "/" + dir;
}

// Creates the group's directory when needed and replaces an article that has the same number.
std::string Installation::write_article(const std::string& group, long number,
                                        const std::string& text) {
    std::string path = group_dir(group) + "/" + std::to_string(number);
    write_file(path, text);
    return path;
}

// Lines end in LF alone and the date is fixed, so equal arguments give equal text. The body
// follows the empty line unchanged.
std::string Installation::article(const std::string& group, const std::string& subject,
                                  const std::string& from, const std::string& body,
                                  const std::string& message_id) {
    return "Path: testsite!not-for-mail\n"
           "From: " +
           from + "\nNewsgroups: " + group + "\nSubject: " + subject +
           "\nMessage-ID: " + message_id + "\nDate: Wed, 16 Dec 2026 08:00:00 GMT\n\n" + body;
}

// Nothing is taken from the test's own environment, so a run does not depend on the shell that
// started it. Overrides are applied last and win over these values.
Environment Installation::environment(const Environment& overrides) const {
    Environment env = {
        {"VEKDIR", vekdir},
        {"COMSPEC", "/bin/sh"},
        {"PATH", bin_dir() + ":/usr/local/bin:/usr/bin:/bin"},
        {"TZ", "UTC"},
        {"HOME", root},
    };
    for (const auto& [name, value] : overrides)
        env[name] = value;
    return env;
}

RunResult Installation::run(const std::string& program, const std::vector<std::string>& args,
                            const std::string& input, const Environment& overrides) const {
    RunOptions options;
    options.args = args;
    options.input = input;
    options.env = environment(overrides);
    // Relative file names in the arguments are resolved from the installation's root.
    options.cwd = root;
    return run_program(program, options);
}

} // namespace harness

namespace harness {

// Expects text with bare LF: "a\n" becomes "a\r\n", but a line that already ends in CR LF gets a
// second CR.
std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

} // namespace harness
