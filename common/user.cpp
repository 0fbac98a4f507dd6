// The caller: who it is, the Maximus last-user record, and the settings file "User.Vek".
#include "common/user.h"

#include "common/charset.h"
#include "common/control.h"
#include "common/log.h"
#include "common/strings.h"
#include "common/textfile.h"
#include "posix/os.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

UserRecord User;
bool UserLoaded = false;

namespace {

constexpr const char* TimeFormat = "%H:%M:%S  %d %b %y";

std::string text_at(const std::array<unsigned char, 240>& raw, size_t offset) {
    const char* start = reinterpret_cast<const char*>(raw.data()) + offset;
    return std::string(start, strnlen(start, raw.size() - offset));
}

// The value of a "Keyword: value" line at its fixed position; empty when the line is too
// short to reach it.
std::string value_at(const std::string& line, size_t position) {
    return line.size() > position ? line.substr(position) : std::string();
}

// The ID in a form fit for one line on the screen: control characters shown as \xNN.
std::string printable_id(const std::string& id) {
    std::string shown;
    for (unsigned char c : id) {
        if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            shown += hex;
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

void read_last_user_record() {
    int task = 0;
    const char* task_text = std::getenv("TASK");
    if (Sys.MaxDir && task_text)
        task = static_cast<int>(read_decimal(task_text));
    if (!Sys.MaxDir) {
        // Without the BBS's folder the record cannot be found; the run goes on without it.
        log_message(7, "No MaxDir set: Maximus user record not read");
        return;
    }
    char name_part[32];
    std::snprintf(name_part, sizeof name_part, "/lastus%02x.BBS", static_cast<unsigned>(task));
    std::string path = *Sys.MaxDir + name_part;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        int err = errno;
        log_message(0, "Failed to open \"%s\" to read Maximus user data", path.c_str());
        std::fprintf(stderr, "Unable to open file file for reading: %s\n", std::strerror(err));
        return;
    }
    LastUserRecord record;
    size_t got = std::fread(record.raw.data(), 1, record.raw.size(), f);
    (void)got; // a shorter file leaves the rest zero
    std::fclose(f);
    User.LastUser = record;
    log_message(7, "Maximus user record read: user %s, alias %s, keys %08lx, privilege %d",
                record.name().c_str(), record.alias().c_str(),
                static_cast<unsigned long>(record.keys()), record.privilege());
}

// Parses the settings file into User; false when it cannot be opened.
bool read_settings(const std::string& path) {
    FilePtr f = open_text_file(path, "r");
    if (!f)
        return false;
    std::string line;
    // Whole lines, whatever their length and bytes: a long value is never taken in pieces
    // (the rest of it read as a line of its own), and a NUL does not cut the line.
    while (read_full_line(f.get(), line)) {
        if (!line.empty() && (line[0] == '%' || line[0] == ';'))
            continue;
        chop_newline(line);
        // A save ends every line with a bare newline, so CRs at the end cannot be kept.
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        const char* text = line.c_str();
        if (wildcard_match(text, "ShortName: *")) {
            User.ShortName = value_at(line, 11);
        } else if (wildcard_match(text, "FullName: *")) {
            User.FullName = value_at(line, 10);
        } else if (wildcard_match(text, "Rows: *")) {
            User.Rows = static_cast<int>(read_decimal(value_at(line, 6)));
        } else if (wildcard_match(text, "Cols: *")) {
            User.Cols = static_cast<int>(read_decimal(value_at(line, 6)));
        } else if (wildcard_match(text, "Hotkeys: *")) {
            User.Hotkeys = static_cast<int>(read_decimal(value_at(line, 9)));
        } else if (wildcard_match(text, "MoreAfterHeader: *")) {
            User.MoreAfterHeader = static_cast<int>(read_decimal(value_at(line, 17)));
        } else if (wildcard_match(text, "Prompt: *")) {
            User.Prompt = value_at(line, 8);
        } else if (wildcard_match(text, "NewsGroup: *")) {
            std::string trimmed = line;
            while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.back())))
                trimmed.pop_back();
            User.NewsGroup = value_at(trimmed, 11);
        } else if (wildcard_match(text, "FirstUsed: *")) {
            User.FirstUsed = value_at(line, 11);
        } else if (wildcard_match(text, "Charset: *")) {
            // A known name is kept in its usual spelling; one the system cannot convert to is
            // kept as written (and shows every byte as it stands, as CP437 does).
            std::string setting = charset_setting(value_at(line, 9));
            User.Charset = setting.empty() ? value_at(line, 9) : setting;
            User.CharsetChosen = true;
        }
    }
    return true;
}

[[noreturn]] void fatal(const char* format, const std::string& name) {
    log_message(0, format, name.c_str());
    close_log();
    std::exit(1);
}

bool read_whole_file(const std::string& path, std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char buffer[4096];
    size_t n;
    bytes.clear();
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// A value as one line of the file: a newline inside it would start a line of its own, and
// CRs at its end would be taken for the line end when it is read back.
std::string line_value(std::string value) {
    for (char& c : value)
        if (c == '\n')
            c = ' ';
    while (!value.empty() && value.back() == '\r')
        value.pop_back();
    return value;
}

// A line kept as it stands, but with CRs before its end dropped: a read takes CR LF for the
// line end, so CRs kept there would lose one at every save and the file would never settle.
std::string kept_line(std::string line) {
    bool ended = !line.empty() && line.back() == '\n';
    if (ended)
        line.pop_back();
    while (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (ended)
        line += '\n';
    return line;
}

} // namespace

std::string LastUserRecord::name() const {
    return text_at(raw, 0);
}

std::string LastUserRecord::alias() const {
    return text_at(raw, 72);
}

int16_t LastUserRecord::privilege() const {
    return static_cast<int16_t>(raw[140] | (raw[141] << 8));
}

uint32_t LastUserRecord::keys() const {
    return static_cast<uint32_t>(raw[196]) | (static_cast<uint32_t>(raw[197]) << 8) |
           (static_cast<uint32_t>(raw[198]) << 16) | (static_cast<uint32_t>(raw[199]) << 24);
}

bool user_id_usable(const std::string& id) {
    if (id.empty() || id == "." || id == "..")
        return false;
    for (unsigned char c : id)
        if (c == '/' || c == '\\' || c == '"' || c == ':' || c < 0x20 || c == 0x7F)
            return false;
    return true;
}

std::string user_directory() {
    return Sys.UserBase.value_or("") + "/" + User.UserId;
}

int privilege_for_level(int level) {
    const SystemControl::SecurityLevel* best = nullptr;
    for (const SystemControl::SecurityLevel& entry : Sys.SecurityLevels)
        if (entry.Level <= level && (!best || entry.Level >= best->Level))
            best = &entry;
    return best ? best->Privilege : Sys.DefaultPriv;
}

int caller_privilege() {
    return User.LastUser ? User.LastUser->privilege() : User.Privilege;
}

uint32_t caller_keys() {
    return User.LastUser ? User.LastUser->keys() : User.Keys;
}

void load_user(const std::optional<std::string>& user_id, std::optional<int> security_level) {
    User = UserRecord{};

    // The ID names the caller's directory, so it is settled (and checked) before any file
    // is opened.
    if (user_id) {
        User.UserId = *user_id;
    } else if (const char* muser = std::getenv("MUSER")) {
        User.UserId = muser;
    } else {
        User.UserId = "anon";
    }
    if (!user_id_usable(User.UserId)) {
        std::printf("The user ID \"%s\" cannot be used: it must not be empty, \".\" or \"..\", "
                    "nor hold \"/\", \"\\\", a double quote, \":\" or control characters.\n",
                    printable_id(User.UserId).c_str());
        std::fflush(stdout);
        log_message(0, "Refused unusable user ID \"%s\"", printable_id(User.UserId).c_str());
        close_log();
        std::exit(1);
    }

    read_last_user_record();
    // Without the BBS's record every right is checked all the same, against the privilege
    // that the board's drop file or the control file gives.
    User.Privilege = security_level ? privilege_for_level(*security_level) : Sys.DefaultPriv;
    User.Keys = Sys.DefaultKeys;
    if (User.LastUser)
        log_message(7, "Rights from the Maximus user record");
    else if (security_level)
        log_message(7, "Rights from security level %d: privilege %d, keys %08lx", *security_level,
                    User.Privilege, static_cast<unsigned long>(User.Keys));
    else
        log_message(7, "Rights from the control file: privilege %d, keys %08lx", User.Privilege,
                    static_cast<unsigned long>(User.Keys));

    std::string path = user_directory() + "/User.Vek";
    if (!read_settings(path)) {
        create_new_user();
        if (!read_settings(path))
            fatal("Unable to load user control file %s\n", path);
    }

    if (!User.FirstUsed) {
        User.FirstUsed = os::format_time(TimeFormat, os::now());
        log_message(7, "First used date set to \"%s\"", User.FirstUsed->c_str());
    }
    UserLoaded = true;
    log_message(2, "Details loaded for %s - %s (%s)", User.UserId.c_str(),
                User.ShortName.value_or("").c_str(), User.FullName.value_or("").c_str());
}

void save_user() {
    const std::string dir = user_directory();
    const std::string backup = dir + "/User.Bak";
    const std::string settings = dir + "/User.Vek";

    // The old file stays in place until the new one is complete; the backup gets its exact
    // bytes.
    std::string old_bytes;
    if (!read_whole_file(settings, old_bytes))
        fatal("Unable to read original control file %s", settings);
    if (os::write_file_beside(backup, old_bytes, true) != 0)
        log_message(0, "Unable to write backup control file %s", backup.c_str());

    FilePtr in = open_text_file(settings, "r");
    if (!in)
        fatal("Unable to read original control file %s", settings);

    const std::string now = os::format_time(TimeFormat, os::now());
    const std::string short_name = line_value(User.ShortName.value_or(""));
    const std::string full_name = line_value(User.FullName.value_or(""));
    const std::string prompt = line_value(User.Prompt.value_or(""));
    const std::string group = line_value(User.NewsGroup.value_or(""));

    // The keyword lines in the order of their appending; each is replaced where found.
    struct Keyword {
        const char* pattern;
        std::string replaced; // the line written in place of a found one
        std::string appended; // the line appended when none was found
        bool found = false;
    };
    auto text_line = [](const char* format, const std::string& value) {
        std::string line = format;
        return line.replace(line.find("%s"), 2, value);
    };
    auto number_line = [](const char* format, int value) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, format, value);
        return std::string(buffer);
    };
    Keyword keywords[] = {
        {"ShortName: *", text_line("ShortName: %s\n", short_name), {}},
        {"FullName: *", text_line("FullName: %s\n", full_name), {}},
        {"Rows: *", number_line("Rows: %d\n", User.Rows), {}},
        {"Cols: *", number_line("Cols: %d\n", User.Cols), {}},
        {"Hotkeys: *", number_line("HotKeys: %d\n", User.Hotkeys),
         number_line("Hotkeys: %d\n", User.Hotkeys)},
        {"MoreAfterHeader: *", number_line("MoreAfterHeader: %d\n", User.MoreAfterHeader), {}},
        {"Prompt: *", text_line("Prompt: %s\n", prompt), {}},
        {"NewsGroup: *", text_line("NewsGroup: %s\n", group), {}},
    };
    // The charset line is kept where it stands; a caller who never chose a set gets none
    // appended (whatever set the terminal was found to use), so the file stays as older
    // programs wrote it.
    bool found_charset = false;
    const std::string charset_line = "Charset: " + User.Charset + "\n";
    bool found_last_used = false;
    const std::string last_used = "LastUsed: " + now + "\n";

    std::string written; // the new file, written in one go once complete
    std::string line;
    while (read_full_line(in.get(), line)) {
        const char* text = line.c_str();
        if (!line.empty() && (line[0] == '%' || line[0] == ';')) {
            written += kept_line(line);
            continue;
        }
        bool replaced = false;
        for (Keyword& keyword : keywords) {
            if (wildcard_match(text, keyword.pattern)) {
                written += keyword.replaced;
                keyword.found = true;
                replaced = true;
                break;
            }
        }
        if (!replaced && wildcard_match(text, "Charset: *")) {
            written += charset_line;
            found_charset = true;
            replaced = true;
        }
        if (!replaced && wildcard_match(text, "LastUsed: *")) {
            written += last_used;
            found_last_used = true;
            replaced = true;
        }
        if (!replaced)
            written += kept_line(line);
    }
    in.reset();

    std::string appended;
    for (const Keyword& keyword : keywords)
        if (!keyword.found)
            appended += keyword.appended.empty() ? keyword.replaced : keyword.appended;
    if (!found_charset && User.CharsetChosen)
        appended += charset_line;
    if (!User.FirstUsed)
        appended += "FirstUsed: " + now + "\n";
    if (!found_last_used)
        appended += last_used;
    // A last line without a newline is ended first, so no appended line runs onto it.
    if (!appended.empty() && !written.empty() && written.back() != '\n')
        written += '\n';
    written += appended;

    // The old file stays in place until the new one is complete.
    if (os::write_file_beside(settings, written, true) != 0)
        fatal("Unable to open control file %s for rewriting", settings);
    log_message(5, "User configuration updated for %s - %s (%s)", User.UserId.c_str(),
                short_name.c_str(), full_name.c_str());
}
