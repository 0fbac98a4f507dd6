// The system control file "Vek.Ctl", found through VEKDIR.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

constexpr int MaxReplaceEntries = 20;

// Rmail: "rmail -otf<file>". Sendmail: "sendmail -t -oi" with the message on its standard
// input, the way every mail transfer agent of today takes a message.
enum class MailTransportKind { Rmail, Sendmail };

struct SystemControl {
    std::string SystemDir = ".";
    std::optional<std::string> UserBase;
    int NewUsers = 0;
    int DecodeRot13 = 0;
    int ShowAllHeaders = 0;
    std::optional<std::string> NewsBase;
    std::optional<std::string> NewsList;
    std::optional<std::string> LogFile;
    std::optional<std::string> HelpDir;
    int LogLevel = 4;
    int ListFormat = 0; // 0 none, 1 TRN, 2 VEK
    int JoinFormat = 0;
    std::vector<std::string> Replace; // in file order, at most MaxReplaceEntries
    std::string MailBoxSuffix = "BOX";
    std::optional<std::string> Editor;
    std::optional<std::string> Domain;
    std::optional<std::string> Organization;
    std::optional<std::string> UUPCPasswdFile;
    std::optional<std::string> MaxDir;
    int MaxMailPriv = 2;
    int MaxNewsPriv = 2;
    uint32_t MaxMailKeys = 0;
    uint32_t MaxNewsKeys = 0;
    // The caller's rights where no Maximus record is read: a drop file's security level is
    // mapped by SecurityLevels (each pair a lowest level and the privilege it gives, in file
    // order); a caller below every level, or without a level, gets DefaultPriv. The keys are
    // DefaultKeys.
    struct SecurityLevel {
        int Level;
        int Privilege;
    };
    std::vector<SecurityLevel> SecurityLevels;
    int DefaultPriv = 2; // Normal
    uint32_t DefaultKeys = 0;
    std::optional<std::string> TempDir;
    std::optional<std::string> PathSite;
    std::optional<std::string> SiteName;
    std::optional<std::string> Inbound;
    int TrashJunkMessages = 0;
    std::optional<std::string> SpoolDir;
    // The telnet protocol is spoken on a TCP socket line; "Telnet: No" turns it off for a BBS
    // that hands over the caller's bytes already filtered.
    int Telnet = 1;
    // Minutes without a key before the caller is sent away; 0 = never. Programs that read no
    // control file (the message editor) keep 0 and their own rule.
    int IdleLimit = 0;
    // vek asks the terminal of a caller who never chose a character set which set it shows
    // ("DetectCharset: Yes"); without the keyword nothing is asked.
    int DetectCharset = 0;
    // "ArticleColours: Yes": the colour sequences of article bodies reach the caller (boards
    // that carry ANSI art); every other control character of an article is still shown as "?".
    int ArticleColours = 0;
    // The set in which 8-bit text of an article that declares none is read, when it is not
    // valid UTF-8.
    std::string UndeclaredCharset = "WINDOWS-1252";
    // How vekmail hands a mail over: rmail (the default) or the sendmail interface.
    MailTransportKind MailTransport = MailTransportKind::Rmail;
};

// IdleLimit of a control file without the keyword.
constexpr int DefaultIdleLimit = 10;

// The process's one record.
extern SystemControl Sys;

// Reads "$VEKDIR/Vek.Ctl" into Sys; ends the process on a missing file (errorlevel 1) and
// through the exit routine when NewsBase is missing (errorlevel 3).
void load_system_control();

// Reads "$VEKDIR/Vek.Ctl" into Sys without ending the process: false when there is no such
// file (Sys then holds the defaults). NewsBase is not required. For the message editor,
// which wants the door's log file only.
bool read_system_control();

// Opens the log that LogFile names, when it names one: a nonzero override replaces LogLevel,
// the level is put in force, and the program's banner and "Log level set to %d" are logged.
// Without a LogFile nothing happens, so the override has no effect either.
void open_program_log(int level_override, const char* banner, int banner_level,
                      int level_line_level);

// Adds the pairs of a SecurityLevels value ("10 Twit, 20 Normal, 90 Sysop") to Sys; a pair
// that is not a level and a privilege name is logged and left out.
void parse_security_levels(const std::string& value);

// Parses one control-file line (newline already removed) into Sys.
void parse_control_line(const std::string& line);
