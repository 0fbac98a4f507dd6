// End-to-end test harness: a temporary door installation, and the real programs run on it
// with chosen arguments, environment, standard input and inherited descriptors.
#pragma once

#include "support/scratch_dir.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace harness {

// The folder of the built programs (vek, vekpost, vekmail, vekcat).
std::string bin_dir();

// ---- files ----
std::string read_file(const std::string& path);
// The text as the caller's terminal receives it: every LF as CR LF.
std::string crlf(const std::string& text);
// Writes the bytes exactly (creating parent folders).
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);
// Sorted names of the entries of a folder (every kind, "." and ".." left out).
std::vector<std::string> list_files(const std::string& dir);
void make_dirs(const std::string& path);
// The lines of a text, without their line ends.
std::vector<std::string> split_lines(const std::string& text);

// ---- running a program ----

// Environment for a child: a name mapped to a value, or to nullopt to leave it unset.
using Environment = std::map<std::string, std::optional<std::string>>;

struct RunOptions {
    std::vector<std::string> args;
    // Written to the child's standard input, which is then closed.
    std::string input;
    // Environment of the child: only these variables (nullopt entries are left out).
    Environment env;
    // Descriptors handed down: {descriptor in the test, number in the child}. A mapping to
    // 0, 1 or 2 takes the place of the pipe for that stream (which then is not captured).
    std::vector<std::pair<int, int>> inherit;
    // The child leads a new session; with a terminal as its standard input that terminal
    // becomes its controlling terminal (a console on a pseudo-terminal).
    bool new_session = false;
    // Working folder of the child; empty keeps the test's.
    std::string cwd;
    // A child still running after this long is killed (with its process group).
    int timeout_seconds = 30;
};

struct RunResult {
    int status = -1;        // exit status; -1 when it did not exit normally
    int signal = 0;         // the signal that ended it, 0 when it exited
    bool timed_out = false; // killed by the harness
    std::string out;        // standard output
    std::string err;        // standard error
};

// A started child. finish() feeds the input, collects the output and waits.
class Child {
  public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    ~Child(); // kills a child that was never finished

    pid_t pid() const { return pid_; }
    // Writes the pending input, reads stdout and stderr until the child has ended (or the
    // timeout has passed, when it is killed), and returns what was seen.
    RunResult finish();

  private:
    friend Child start_program(const std::string&, const RunOptions&);
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    std::string input_;
    int timeout_seconds_ = 30;
};

// program: a name in bin_dir(), or a path containing "/".
Child start_program(const std::string& program, const RunOptions& options);
RunResult run_program(const std::string& program, const RunOptions& options);

// ---- a door installation ----

// Settings for the Maximus last-user record of a node.
struct LastUser {
    std::string name;
    std::string alias;
    int16_t privilege = 10;
    uint32_t keys = 0;
};

// A complete installation in a fresh temporary folder, removed at destruction:
//   root/vek          VEKDIR, holding Vek.Ctl, the help folder and the log file
//   root/news         NewsBase (group a.b.c in news/a/b/c, ListFormat VEK)
//   root/users        UserBase, with the default user's folder (User.Vek, Join.Vek)
//   root/max          MaxDir, with lastus00.BBS for the default user
//   root/spool        SpoolDir
class Installation {
  public:
    static constexpr const char* DefaultUser = "sysop";
    static constexpr const char* DefaultGroup = "local.test";

    Installation();
    ~Installation();
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

  private:
    vektest::ScratchDir scratch_{"vek-e2e"};

  public:
    std::string root, vekdir, news_base, user_base, max_dir, spool_dir, help_dir;

    std::string control_path() const { return vekdir + "/Vek.Ctl"; }
    std::string log_path() const { return vekdir + "/vek.log"; }
    // The newsgroup list file; the control file names it relative to VEKDIR.
    std::string newslist_path() const { return vekdir + "/Groups"; }

    // The control file written at construction, one line per key in this order.
    std::vector<std::pair<std::string, std::string>> control;
    // Sets (replacing the first line of that key) or adds a key and rewrites Vek.Ctl.
    void set_control(const std::string& key, const std::string& value);
    // Removes every line of a key and rewrites Vek.Ctl.
    void remove_control(const std::string& key);
    // Writes Vek.Ctl from `control`.
    void write_control();
    // Writes Vek.Ctl with exactly these bytes (`control` is not used).
    void write_control_text(const std::string& bytes);
    std::string read_log() const;

    // The folder of a user and its files.
    std::string user_dir(const std::string& id = DefaultUser) const;
    // Creates a user folder with User.Vek and Join.Vek of these contents.
    void add_user(const std::string& id, const std::string& user_vek, const std::string& join_vek);
    static std::string default_user_vek(const std::string& group = DefaultGroup);
    // Writes root/max/lastus%02x.BBS for a node.
    void write_last_user(int task, const LastUser& user);

    // The folder of a group's articles (full-length components).
    std::string group_dir(const std::string& group) const;
    // Writes article `number` of a group (creating the folder) and returns its path.
    std::string write_article(const std::string& group, long number, const std::string& text);
    // A plain article: header lines, an empty line and the body.
    static std::string article(const std::string& group, const std::string& subject,
                               const std::string& from, const std::string& body,
                               const std::string& message_id = "<1@example.org>");

    // The environment the programs get: VEKDIR, COMSPEC=/bin/sh, PATH starting with the
    // programs' folder, TZ=UTC, HOME. Overrides are merged in (nullopt removes a variable).
    Environment environment(const Environment& overrides = {}) const;
    // Runs a program on this installation with the given arguments, input and overrides.
    RunResult run(const std::string& program, const std::vector<std::string>& args,
                  const std::string& input = "", const Environment& overrides = {}) const;
};

} // namespace harness
