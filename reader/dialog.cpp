// The dialogue commands: the next group of the table, choosing and joining a group, leaving
// it, the settings editor, and the mail reply, new article and follow-up child programs with
// the caller's rights checked first.
#include "reader/dialog.h"

#include "common/colours.h"
#include "common/control.h"
#include "common/groups.h"
#include "common/join.h"
#include "common/log.h"
#include "common/port.h"
#include "common/system.h"
#include "common/user.h"
#include "reader/loop.h"
#include "reader/msglist.h"
#include "reader/settings.h"
#include "reader/vek.h"
#include "reader/vekjoin.h"

#include <cstdint>
#include <optional>
#include <string>

namespace {

std::string decimal(long value) {
    return std::to_string(value);
}

void refuse_privilege() {
    put_printf("\n%sYou have insufficient privilege%s", colour::BrightRed, colour::Cyan);
}

void refuse_keys() {
    put_printf("\n%sYou have incorrect privileges%s", colour::BrightRed, colour::Cyan);
}

// A privilege of at least `minimum` passes.
bool privilege_allowed(int privilege, int minimum, const char* what) {
    if (privilege >= minimum)
        return true;
    log_message(5, "User priv to low for %s, user = %d, minimum = %d", what, privilege, minimum);
    refuse_privilege();
    return false;
}

// Keys that share a bit with `required` pass; a requirement of 0 asks for nothing.
bool keys_allowed(uint32_t keys, uint32_t required, const char* what) {
    if (required == 0 || (keys & required) != 0)
        return true;
    log_message(5, "User keys wrong for %s, user = %lx, minimum = %lx", what,
                static_cast<unsigned long>(keys), static_cast<unsigned long>(required));
    refuse_keys();
    return false;
}

// The checks before a child program starts. Posts and follow-ups are refused in a moderated
// group; with a Maximus record the caller's privilege and keys must meet the system's limits
// and, for posts, the group's own.
bool reply_allowed(ReplyKind kind) {
    const std::string group = User.NewsGroup.value_or("");
    const bool posting = kind != ReplyKind::Mail;
    if (posting && group_is_moderated(group)) {
        log_message(5, "User attempted to post to moderated newsgroup %s", group.c_str());
        put_printf("\n%sThis is a moderated newsgroup - use %sm%s to mail to the author or "
                   "moderator%s",
                   colour::BrightRed, colour::BrightCyan, colour::BrightRed, colour::Cyan);
        return false;
    }
    if (!User.LastUser)
        return true;

    const int privilege = User.LastUser->privilege();
    const uint32_t keys = User.LastUser->keys();
    const char* what = posting ? "posted reply" : "mail reply";
    if (!privilege_allowed(privilege, posting ? Sys.MaxNewsPriv : Sys.MaxMailPriv, what) ||
        !keys_allowed(keys, posting ? Sys.MaxNewsKeys : Sys.MaxMailKeys, what))
        return false;
    if (!posting)
        return true;

    const int index = find_group(group);
    if (index < 0)
        return true;
    const GroupEntry& entry = Groups.Entries[static_cast<size_t>(index)];
    // A group option of 0 sets no requirement.
    return (entry.PostPriv == 0 || privilege_allowed(privilege, entry.PostPriv, what)) &&
           keys_allowed(keys, entry.PostKeys, what);
}

void start_reply(ReplyKind kind) {
    if (!reply_allowed(kind))
        return;
    // The child loads the caller's settings from User.Vek: save them first, so that it sees
    // the group the caller is in now and the settings changed during this run.
    save_user();
    // The values go to the child as argument words of their own, never through a command
    // line that would be split again. The child's exit status is not looked at, and the list
    // is not rebuilt afterwards.
    log_message(7, "Starting \"%s\"", reply_command_line(kind).c_str());
    run_program(reply_arguments(kind));
}

void next_table_group(MessageList*& list, int& position) {
    std::optional<std::string> next = next_group(User.NewsGroup);
    if (!next || next->empty())
        return;
    change_group(*next);
    rebuild_list(list, position, RebuildForm::Dialog);
    User.MarkPosition = position;
}

void choose_and_join(MessageList*& list, int& position) {
    const std::string chosen = choose_group();
    if (chosen.empty())
        return;
    change_group(chosen);
    join_current_group();
    rebuild_list(list, position, RebuildForm::Dialog);
    User.MarkPosition = position;
}

} // namespace

std::vector<std::string> reply_arguments(ReplyKind kind) {
    std::vector<std::string> words{kind == ReplyKind::Mail ? "vekmail" : "vekpost"};
    if (kind != ReplyKind::Post)
        words.push_back("-f" + User.CurrentDir.value_or("") + "/" + decimal(User.CurrentMessage));
    words.push_back("-u" + User.UserId);
    words.push_back("-p" + decimal(PortHandle));
    words.push_back("-x" + decimal(Sys.LogLevel));
    words.push_back("-s" + User.NewsGroup.value_or(""));
    if (Sys.ShowAllHeaders)
        words.push_back("-v");
    return words;
}

std::string reply_command_line(ReplyKind kind) {
    std::string line;
    for (const std::string& word : reply_arguments(kind))
        line += (line.empty() ? "" : " ") + word;
    return line;
}

bool group_read_allowed() {
    if (!User.LastUser || !User.NewsGroup)
        return true;
    if (!Groups.Loaded)
        load_group_table();
    const int index = find_group(*User.NewsGroup);
    if (index < 0)
        return true;
    // An option of 0 sets no requirement.
    const GroupEntry& entry = Groups.Entries[static_cast<size_t>(index)];
    const int privilege = User.LastUser->privilege();
    const uint32_t keys = User.LastUser->keys();
    if ((entry.ReadPriv == 0 || entry.ReadPriv <= privilege) &&
        (entry.ReadKeys == 0 || (entry.ReadKeys & keys) != 0))
        return true;
    refuse_privilege();
    log_message(5, "User not allowed to read %s", User.NewsGroup->c_str());
    return false;
}

int dialog_command(int key, MessageList*& list, int& position) {
    switch (key) {
    case 'g':
    case 'G':
        next_table_group(list, position);
        break;
    case 'j':
    case 'J':
        choose_and_join(list, position);
        break;
    case 'u':
    case 'U':
        toggle_current_group();
        break;
    case 'c':
    case 'C':
        edit_settings();
        break;
    case 'm':
    case 'M':
        start_reply(ReplyKind::Mail);
        break;
    case 'p':
    case 'P':
        start_reply(ReplyKind::Post);
        break;
    case 'r':
    case 'R':
        start_reply(ReplyKind::Followup);
        break;
    default:
        return unknown_command(key);
    }
    return ShowPrompt;
}
