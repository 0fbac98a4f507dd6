// A remote caller using the reader's dialogues: a newsgroup table, recording stand-ins for
// vekpost and vekmail first on PATH, and helpers for the screens of the dialogues.
#pragma once

#include "e2e/reader_session.h"

#include <sys/stat.h>

namespace reader_e2e {

using harness::crlf;

inline bool has(const std::string& screen, const std::string& text) {
    return screen.find(text) != std::string::npos;
}

class DialogSession : public Session {
  protected:
    // Lines of the newsgroup list file (one group line each, options allowed).
    void group_table(const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines)
            text += line + "\n";
        harness::write_file(inst.vekdir + "/Groups", text);
        inst.set_control("NewsList", "Groups");
    }

    // Starts vek with stand-ins for vekpost and vekmail first on PATH: each appends one line
    // to the record file, its name and then every argument word in brackets, and keeps a copy
    // of the caller's settings file as the child found it.
    void start_with_standins(const std::string& join = "local.test 0 \n",
                             std::vector<std::string> args = {}) {
        const std::string dir = inst.root + "/standins";
        for (const char* program : {"vekpost", "vekmail"}) {
            const std::string path = dir + "/" + program;
            harness::write_file(path, std::string("#!/bin/sh\n{ printf '%s' ") + program +
                                          "; for word in \"$@\"; do printf '[%s]' \"$word\"; "
                                          "done; echo; } >> '" +
                                          record_path() + "'\ncp '" + inst.user_dir() +
                                          "/User.Vek' '" + settings_at_call_path() + "'\n");
            ::chmod(path.c_str(), 0755);
        }
        if (user_vek.empty())
            settings();
        inst.add_user(Installation::DefaultUser, user_vek, join);
        args.insert(args.begin(), std::string("-u") + Installation::DefaultUser);
        caller = std::make_unique<harness::RemoteCaller>(
            inst, "vek", args,
            harness::Environment{
                {"PATH", dir + ":" + harness::bin_dir() + ":/usr/local/bin:/usr/bin:/bin"}});
    }

    std::string record_path() const { return inst.root + "/calls"; }
    std::string settings_at_call_path() const { return inst.root + "/User.Vek.at-call"; }
    // The calls of the stand-ins so far, one line each.
    std::string calls() const {
        return harness::file_exists(record_path()) ? harness::read_file(record_path()) : "";
    }

    std::string user_file() const { return harness::read_file(inst.user_dir() + "/User.Vek"); }

    // The chooser's prompt line with the field's text.
    static std::string chooser(const std::string& field, bool more = false) {
        const std::string label = more ? "Group (<enter> for more)" : "Group name";
        return BrightYellow + label + ":" + KeyColour + " " + field + "\r\x1b[" +
               std::to_string(label.size() + 2) + "C";
    }
};

} // namespace reader_e2e
