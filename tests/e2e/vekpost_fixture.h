// A door installation for vekpost runs: newsgroups, a recording stand-in editor, and a caller
// on a socket pair whose keys are sent before the program reads them.
#pragma once

#include "harness/caller.h"
#include "harness/harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace poster_e2e {

// The save prompt as the caller's terminal receives it.
inline const std::string SavePrompt =
    "\x1b[1;40;33mA\x1b[0;40;36mbort, \x1b[1;40;33mE\x1b[0;40;36mdit, or "
    "\x1b[1;40;33mS\x1b[0;40;36mave [aEs] ? ";

inline size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A caller on a socket pair handed down as descriptor `fd`; the arguments are used as given
// (no -p is added), so that every spelling of the port option can be tried.
class PortCaller : public harness::Line {
  public:
    PortCaller(const harness::Installation& inst, std::vector<std::string> args, int fd,
               const harness::Environment& overrides = {}) {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            throw std::runtime_error("socketpair");
        fd_ = pair[0];
        harness::RunOptions options;
        options.args = std::move(args);
        options.env = inst.environment(overrides);
        options.inherit = {{pair[1], fd}};
        options.cwd = inst.root;
        options.timeout_seconds = 20;
        child_ = harness::start_program("vekpost", options);
        ::close(pair[1]);
    }
};

struct PostRun {
    harness::RunResult result;
    std::string screen; // what reached the caller over the line
};

class Poster : public ::testing::Test {
  protected:
    harness::Installation inst;
    std::string rec;

    void SetUp() override {
        rec = inst.root + "/rec";
        harness::make_dirs(rec);
        const std::string script =
            "#!/bin/sh\n"
            "rec='" +
            rec +
            "'\n"
            "n=$(( $(cat \"$rec/count\" 2>/dev/null || echo 0) + 1 ))\n"
            "echo \"$n\" > \"$rec/count\"\n"
            ": > \"$rec/args.$n\"\n"
            "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$rec/args.$n\"; done\n"
            "case \"$1\" in [0-9]*) f=\"$2\" ;; *) f=\"$1\" ;; esac\n"
            "[ -f \"$f\" ] && cp \"$f\" \"$rec/seen.$n\"\n"
            "[ -f \"$f\" ] && stat -c %a \"$f\" > \"$rec/mode.$n\"\n"
            "[ -f \"$rec/step.$n\" ] && . \"$rec/step.$n\"\n"
            "exit 0\n";
        harness::write_file(editor(), script);
        harness::write_file(inst.root + "/bin/veked", script);
        for (const std::string& path : {editor(), inst.root + "/bin/veked"})
            std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        inst.set_control("Editor", editor() + " %F");
        inst.set_control("NewsList", "Groups");
        groups("local.test\ncomp.a\ncomp.b /keep=2\njunk\nmod.g /mod\n");
    }

    std::string editor() const { return inst.root + "/editor.sh"; }
    void groups(const std::string& text) { harness::write_file(inst.vekdir + "/Groups", text); }

    // Shell commands run by the n-th editor call; "$f" is the message file.
    void on_edit(int n, const std::string& commands) {
        harness::write_file(rec + "/step." + std::to_string(n), commands);
    }
    // The step that replaces the whole message text.
    void edit_to(int n, const std::string& text) {
        on_edit(n, "cat > \"$f\" <<'VEKPOST_TEXT'\n" + text + "VEKPOST_TEXT\n");
    }
    int edits() const {
        return harness::file_exists(rec + "/count") ? std::stoi(harness::read_file(rec + "/count"))
                                                    : 0;
    }
    // The message file as the n-th editor call found it.
    std::string seen(int n) const { return harness::read_file(rec + "/seen." + std::to_string(n)); }
    // The message file's permission bits (octal) as the n-th editor call found them.
    std::string mode(int n) const {
        return harness::split_lines(harness::read_file(rec + "/mode." + std::to_string(n))).at(0);
    }
    std::vector<std::string> args(int n) const {
        return harness::split_lines(harness::read_file(rec + "/args." + std::to_string(n)));
    }
    // The caller's message files left in the user's folder.
    std::vector<std::string> message_files(const std::string& user = "sysop") const {
        std::vector<std::string> names;
        for (const std::string& name : harness::list_files(inst.user_dir(user)))
            if (name.size() == 7 && name[0] == 'm')
                names.push_back(name);
        return names;
    }

    // Runs vekpost for the default user on a socket line (-p7 added), with the keys sent.
    PostRun post(std::vector<std::string> args, const std::string& keys,
                 const harness::Environment& overrides = {}) {
        args.insert(args.begin(), "-usysop");
        harness::RemoteCaller caller(inst, "vekpost", args, overrides);
        caller.send(keys);
        PostRun run;
        run.result = caller.finish();
        run.screen = caller.received();
        return run;
    }
    // A follow-up to the answered article, kept outside the groups of the table.
    PostRun follow_up(const std::string& answered, const std::string& keys,
                      std::vector<std::string> more = {},
                      const harness::Environment& overrides = {}) {
        std::string path = inst.write_article("src.articles", 1, answered);
        more.insert(more.begin(), "-f" + path);
        return post(more, keys, overrides);
    }
};

} // namespace poster_e2e
