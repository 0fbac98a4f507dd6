// The system control file "Vek.Ctl": every setting of the door, read once at start-up.
#include "common/control.h"

#include "common/charset.h"
#include "common/exit.h"
#include "common/log.h"
#include "common/strings.h"
#include "common/textfile.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

// Each read of the control file replaces the whole record, so a pointer into one of its strings
// must not be kept across a read.
SystemControl Sys;

namespace {

// The value that starts at a fixed position of the line (keyword, colon and blank).
std::string value_at(const std::string& line, size_t position) {
    // A line that ends right after the keyword's blank gives an empty value; without the test,
    // substr would throw for a position past the end.
    return position < line.size() ? line.substr(position) : std::string();
}

int decimal_at(const std::string& line, size_t position) {
    return static_cast<int>(read_decimal(value_at(line, position)));
}

// "Yes", "On" or "1" (in any case).
bool yes_value(const std::string& value) {
    std::string word;
    for (char c : value)
        word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The whole value must be the word: "yes" followed by a blank counts as no.
    return word == "yes" || word == "on" || word == "1" || word == "y";
}

} // namespace

// Splits the value at commas and appends each well-formed pair to what Sys already holds, so a
// second SecurityLevels line adds to the first. A bad pair costs only itself, and nothing is
// sorted here.
void parse_security_levels(const std::string& value) {
    size_t start = 0;
    // For "10 Twit, 20 Normal" (18 characters) start goes 0, 8, 19 and the loop ends after two
    // pairs. A trailing comma gives one more round with an empty pair, which is skipped below.
    while (start <= value.size()) {
        size_t comma = value.find(',', start);
        if (comma == std::string::npos)
            comma = value.size();
        std::string pair = value.substr(start, comma - start);
        start = comma + 1;
        // With the end trimmed, a pair such as "10 " has no blanks left after its digits and is
        // refused below.
        while (!pair.empty() && (pair.back() == ' ' || pair.back() == '\t'))
            pair.pop_back();
        const size_t first = pair.find_first_not_of(" \t");
        if (first == std::string::npos)
            continue; // nothing between two commas, or after the last one
        pair.erase(0, first);
        const char* p = pair.c_str();
        // A level, blanks, and a privilege name as the group options read it.
        const char* digits = p;
        while (std::isdigit(static_cast<unsigned char>(*p)))
            ++p;
        // Six digits at most, so the level (999999 or less) fits an int. A sign is no digit, so
        // "-5 Twit" has no level.
        const bool has_level = p != digits && p - digits <= 6;
        const char* blanks = p;
        while (*p == ' ' || *p == '\t')
            ++p;
        if (!has_level || p == blanks || *p == '\0') {
            log_message(0, "SecurityLevels pair \"%s\" is not a level and a privilege - ignored",
                        pair.c_str());
            continue;
        }
        Sys.SecurityLevels.push_back({static_cast<int>(read_decimal(digits)), parse_privilege(p)});
    }
}

// Each branch cuts the value at the length of its keyword text: "UserBase: " is 10 characters, so
// the value starts at position 10, and the two must change together. Lines act in file order: a
// later value replaces an earlier one, while Replace and SecurityLevels collect.
void parse_control_line(const std::string& line) {
    const char* text = line.c_str();
    // The first pattern that matches decides; the order matters ("*TrashJunkMessages*"
    // catches every line that contains the word, a MaxDir line included).
    if (wildcard_match(text, "UserBase: *")) {
        Sys.UserBase = value_at(line, 10);
    } else if (wildcard_match(text, "NewUsers: *")) {
        Sys.NewUsers = decimal_at(line, 10);
    } else if (wildcard_match(text, "NewsBase: *")) {
        Sys.NewsBase = value_at(line, 10);
    } else if (wildcard_match(text, "NewsList: *")) {
        Sys.NewsList = value_at(line, 10);
    } else if (wildcard_match(text, "HelpDir: *")) {
        Sys.HelpDir = value_at(line, 9);
    } else if (wildcard_match(text, "Editor: *")) {
        Sys.Editor = value_at(line, 8);
    } else if (wildcard_match(text, "Domain: *")) {
        Sys.Domain = value_at(line, 8);
    } else if (wildcard_match(text, "Organi?ation: *")) {
        Sys.Organization = value_at(line, 14);
    } else if (wildcard_match(text, "UUPCPasswdFile: *")) {
        Sys.UUPCPasswdFile = value_at(line, 16);
    } else if (wildcard_match(text, "LogFile: *")) {
        Sys.LogFile = value_at(line, 9);
    } else if (wildcard_match(text, "LogLevel: *")) {
        Sys.LogLevel = decimal_at(line, 10);
    } else if (wildcard_match(text, "Replace: *")) {
        std::string value = value_at(line, 9);
        // An empty value is an unused slot: the next line fills the same slot.
        if (value.empty()) {
            // nothing to keep
        } else if (Sys.Replace.size() < static_cast<size_t>(MaxReplaceEntries)) {
            Sys.Replace.push_back(value);
        } else {
            log_message(0, "Only %d Replace lines are used, ignoring \"%s\"", MaxReplaceEntries,
                        value.c_str());
        }
    } else if (wildcard_match(text, "MailBoxSuffix: *")) {
        // One leading dot is dropped: for ".MBX" the value starts at 16 instead of 15 and "MBX" is
        // kept.
        Sys.MailBoxSuffix = value_at(line, line.size() > 15 && line[15] == '.' ? 16 : 15);
    } else if (wildcard_match(text, "ListFormat: *")) {
        if (wildcard_match(text, "ListFormat:*TRN*"))
            Sys.ListFormat = 1;
        else if (wildcard_match(text, "ListFormat:*VEK*"))
            Sys.ListFormat = 2;
    } else if (wildcard_match(text, "JoinFormat: *")) {
        if (wildcard_match(text, "JoinFormat:*TRN*"))
            Sys.JoinFormat = 1;
        // There is no else here, so a line with both words ends at 2, where ListFormat stops at 1.
        if (wildcard_match(text, "JoinFormat:*VEK*"))
            Sys.JoinFormat = 2;
    } else if (wildcard_match(text, "TempDir: *")) {
        Sys.TempDir = value_at(line, 9);
    } else if (wildcard_match(text, "SiteName: *")) {
        Sys.SiteName = value_at(line, 10);
    } else if (wildcard_match(text, "PathSite: *")) {
        Sys.PathSite = value_at(line, 10);
    } else if (wildcard_match(text, "Inbound: *")) {
        Sys.Inbound = value_at(line, 9);
    } else if (wildcard_match(text, "SpoolDir: *")) {
        Sys.SpoolDir = value_at(line, 10);
    } else if (wildcard_match(text, "IdleLimit: *")) {
        Sys.IdleLimit = decimal_at(line, 11);
    } else if (wildcard_match(text, "*TrashJunkMessages*")) {
        // The word alone switches this on; the text around it is not read. Branches above have
        // first claim on a line.
        Sys.TrashJunkMessages = 1;
    } else if (wildcard_match(text, "MaxDir: *")) {
        Sys.MaxDir = value_at(line, 8);
    } else if (wildcard_match(text, "MaxMailPriv: *")) {
        Sys.MaxMailPriv = parse_privilege(value_at(line, 13).c_str());
    } else if (wildcard_match(text, "MaxNewsPriv: *")) {
        Sys.MaxNewsPriv = parse_privilege(value_at(line, 13).c_str());
    } else if (wildcard_match(text, "MaxMailKeys: *")) {
        Sys.MaxMailKeys = parse_keys(value_at(line, 13).c_str());
    } else if (wildcard_match(text, "MaxNewsKeys: *")) {
        Sys.MaxNewsKeys = parse_keys(value_at(line, 13).c_str());
    } else if (wildcard_match(text, "SecurityLevels: *")) {
        parse_security_levels(value_at(line, 16));
    } else if (wildcard_match(text, "DefaultPriv: *")) {
        Sys.DefaultPriv = parse_privilege(value_at(line, 13).c_str());
    } else if (wildcard_match(text, "DefaultKeys: *")) {
        Sys.DefaultKeys = parse_keys(value_at(line, 13).c_str());
    } else if (wildcard_match(text, "Telnet: *")) {
        // "No", "Off" or "0" turn it off; anything else leaves it on.
        std::string value = value_at(line, 8);
        // At most two letters decide: "Off" starts with o and f and gives 0, while "On" fails the
        // second test and gives 1. An empty value becomes a blank, which leaves telnet on.
        char first = value.empty() ? ' ' : static_cast<char>(std::tolower(value[0]));
        bool off = first == 'n' || first == '0' ||
                   (first == 'o' && value.size() > 1 && std::tolower(value[1]) == 'f');
        Sys.Telnet = off ? 0 : 1;
    } else if (wildcard_match(text, "DetectCharset: *")) {
        // The reverse of Telnet: only the words yes_value knows turn it on, and anything else
        // stores 0.
        Sys.DetectCharset = yes_value(value_at(line, 15)) ? 1 : 0;
    } else if (wildcard_match(text, "ArticleColours: *")) {
        Sys.ArticleColours = yes_value(value_at(line, 16)) ? 1 : 0;
    } else if (wildcard_match(text, "UndeclaredCharset: *")) {
        std::string value = value_at(line, 19);
        // This gives the stored spelling, so "latin1" is kept as ISO-8859-1. An empty result
        // leaves the value in force, be it the default or one from an earlier line.
        std::string setting = charset_setting(value);
        if (setting.empty())
            log_message(0, "UndeclaredCharset \"%s\" is no character set known here, keeping %s",
                        value.c_str(), Sys.UndeclaredCharset.c_str());
        else
            Sys.UndeclaredCharset = setting;
    } else if (wildcard_match(text, "MailTransport: *")) {
        // "sendmail" in any letter case; anything else keeps rmail.
        Sys.MailTransport = compare_nocase(value_at(line, 15).c_str(), "sendmail") == 0
                                ? MailTransportKind::Sendmail
                                : MailTransportKind::Rmail;
    }
    // Any other line is ignored without a message.
}

namespace {

// Sys from the control file; false (Sys at its defaults) when the file cannot be opened.
bool read_control_file(std::string& path) {
    // Starting from a fresh record keeps a second read from adding to the Replace and
    // SecurityLevels lists of the first.
    Sys = SystemControl{};
    // Set here and not in the struct, so a process that never reads a control file keeps 0. It
    // comes before the open, so it holds after a failed one too.
    Sys.IdleLimit = DefaultIdleLimit;
    // Without VEKDIR the default "." stays, and the file is looked for in the working directory.
    if (const char* dir = std::getenv("VEKDIR"))
        Sys.SystemDir = dir;
    path = Sys.SystemDir + "/Vek.Ctl";

    FilePtr file = open_text_file(path, "r", 4096);
    if (!file)
        return false;
    std::string line;
    while (read_text_line(file.get(), line)) {
        // These marks count only in the first column; an indented one goes on to
        // parse_control_line.
        if (line[0] == '%' || line[0] == ';')
            continue;
        // Only a line end is cut off: a last line without one keeps its last character.
        chop_newline(line);
        parse_control_line(line);
    }
    return true;
}

} // namespace

bool read_system_control() {
    std::string path;
    return read_control_file(path);
}

void load_system_control() {
    std::string path;
    if (!read_control_file(path)) {
        std::printf("Unable to load system control file %s\n", path.c_str());
        std::fflush(stdout);
        std::exit(1);
    }
    // Only the presence of the keyword is tested: a NewsBase line with an empty value still sets
    // the optional and passes.
    if (!Sys.NewsBase) {
        log_message(0, "Required parameter \"NewsBase\" not specified in VEK control file");
        program_exit(3);
    }
}

// Call this after the control file is read, since LogFile and LogLevel come from Sys. An override
// of 0 means none, so it cannot be used to ask for level 0.
void open_program_log(int level_override, const char* banner, int banner_level,
                      int level_line_level) {
    if (!Sys.LogFile)
        return;
    open_log(Sys.LogFile->c_str());
    if (level_override != 0)
        Sys.LogLevel = level_override;
    // The override is already stored in Sys, so the level put in force and the one logged agree:
    // LogLevel 4 with an override of 6 logs 6. The banner comes after, under the new level.
    set_log_level(Sys.LogLevel);
    log_message(banner_level, "%s", banner);
    log_message(level_line_level, "Log level set to %d", Sys.LogLevel);
}
