// The caller: identity, Maximus last-user record, the settings file "User.Vek", new users.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// The 240-byte Maximus last-user record, kept as read.
struct LastUserRecord {
    std::array<unsigned char, 240> raw{};
    std::string name() const;  // offset 0, NUL-terminated
    std::string alias() const; // offset 72
    int16_t privilege() const; // offset 140, little-endian
    uint32_t keys() const;     // offset 196, little-endian
};

struct UserRecord {
    std::string UserId;
    std::optional<std::string> ShortName;
    std::optional<std::string> FullName;
    std::optional<std::string> FirstUsed;
    int Rows = 24;
    int Cols = 80;
    int Hotkeys = 1;
    int MoreAfterHeader = 0;
    std::optional<std::string> Prompt;
    std::optional<std::string> NewsGroup;
    std::optional<std::string> CurrentDir;
    long CurrentMessage = 0;
    std::optional<std::string> SearchPattern; // vek only
    int MarkPosition = 0;                     // vek only
    std::optional<std::string> JoinText;
    // The caller's terminal character set (see charset_setting): articles and help texts
    // are shown in it. CP437, the set of the BBS terminals, shows every byte as it stands.
    std::string Charset = "CP437";
    // The caller chose the set: the settings file names it, or the caller changed it in the
    // settings editor. Only a chosen set is written to the settings file; one found out from
    // the terminal counts for the run alone.
    bool CharsetChosen = false;
    std::optional<LastUserRecord> LastUser;
    // The caller's privilege and keys where no Maximus record was read: from the drop
    // file's security level through SecurityLevels, else DefaultPriv; keys DefaultKeys.
    // Settled by load_user; the record, when there is one, counts instead.
    int Privilege = 2;
    uint32_t Keys = 0;
};

// The process's one record, and whether load_user has filled it.
extern UserRecord User;
extern bool UserLoaded;

// True when the ID can name the caller's directory and stand in a passwd line and an
// argument: not empty, no '/', '\', '"', ':' or control character, not "." or "..".
bool user_id_usable(const std::string& id);

// security_level: the level of the caller's drop file, when the program was given one.
void load_user(const std::optional<std::string>& user_id,
               std::optional<int> security_level = std::nullopt);

// The privilege that a drop file's security level gives: that of the highest SecurityLevels
// level not above it; DefaultPriv when it is below all of them or there are none.
int privilege_for_level(int level);

// The caller's privilege and keys for every right: the Maximus record's when one was read,
// else those that load_user settled.
int caller_privilege();
uint32_t caller_keys();
void save_user();

// "%s/%s" with UserBase and UserId: the caller's own directory.
std::string user_directory();

void create_new_user();
void add_uupc_user();
