// New callers: their directory and files from the templates, and their UUPC passwd line.
#include "common/control.h"
#include "common/log.h"
#include "common/strings.h"
#include "common/textfile.h"
#include "common/user.h"
#include "posix/os.h"

#include <cctype>
#include <cstdio>

namespace {

void copy_template(const std::string& from, const std::string& to) {
    int rc = os::copy_file_no_replace(from, to);
    if (rc != 0)
        log_message(0, "Return code from DosCopy(%s,%s) was %ld", from.c_str(), to.c_str(),
                    static_cast<long>(rc));
}

// The home directory of a passwd line: UserBase (without a leading drive letter and colon)
// and the user ID.
std::string home_directory() {
    std::string base = Sys.UserBase.value_or("");
    if (base.size() >= 2 && std::isalpha(static_cast<unsigned char>(base[0])) && base[1] == ':')
        base.erase(0, 2);
    return base + "/" + User.UserId;
}

} // namespace

void create_new_user() {
    if (Sys.NewUsers == 0)
        return;
    std::string dir = user_directory();
    if (os::make_directory(dir) != 0) {
        log_message(1, "Could not create directory \"%s\"", dir.c_str());
        return;
    }
    copy_template(Sys.SystemDir + "/User.Def", dir + "/User.Vek");
    copy_template(Sys.SystemDir + "/Join.Def", dir + "/Join.Vek");

    const std::string& id = User.UserId;
    User.ShortName = id.substr(0, id.find_first_of("_."));
    std::string full = id;
    for (char& c : full)
        if (c == '_' || c == '.')
            c = ' ';
    User.FullName = full;
    log_message(1, "New user \"%s\" created.", User.FullName->c_str());
}

void add_uupc_user() {
    if (!Sys.UUPCPasswdFile)
        return;
    const std::string& path = *Sys.UUPCPasswdFile;
    FilePtr f = open_text_file(path, "r+");
    if (!f) {
        log_message(0, "Failed to open UUPC passwd file \"%s\"", path.c_str());
        return;
    }

    // Whole lines, however long: a piece of a long line is never taken for a line of its
    // own, so a caller whose line is long is still found and gets no second line.
    bool present = false;
    bool ends_with_newline = true;
    std::string line;
    while (!present && read_full_line(f.get(), line)) {
        ends_with_newline = line.back() == '\n';
        // The login name is the line's first field; it must equal the ID exactly (letter case
        // aside), so that "jdoe2" does not stand for "jdoe".
        std::string login = line.substr(0, line.find(':'));
        chop_newline(login);
        present = login.size() == User.UserId.size() &&
                  compare_nocase(login.c_str(), User.UserId.c_str()) == 0;
    }

    if (present) {
        log_message(12, "User \"%s\" already present in UUPC passwd file", User.UserId.c_str());
        return;
    }
    log_message(4, "Appending user \"%s\" to UUPC passwd file", User.UserId.c_str());
    std::fseek(f.get(), 0, SEEK_END);
    // A last line without a newline is ended first, so the new line starts a line of its own.
    if (!ends_with_newline && std::ftell(f.get()) > 0)
        std::fputc('\n', f.get());
    // A ':' in the name would add or shift fields of the line.
    std::string name = User.FullName.value_or("");
    for (char& c : name)
        if (c == ':')
            c = ' ';
    std::fprintf(f.get(), "%s:*:::%s:%s\n", User.UserId.c_str(), name.c_str(),
                 home_directory().c_str());
}
