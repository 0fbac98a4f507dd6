// The dialogue commands: the next group of the table, choosing and joining a group, leaving
// it, the settings editor, and the mail reply, new article and follow-up child programs with
// the caller's rights checked first.
#include "reader/dialog.h"

#include "common/colours.h"
#include "common/control.h"
#include "common/log.h"
#include "common/user.h"
#include "line/port.h"
#include "line/system.h"
#include "news/groups.h"
#include "news/join.h"
#include "news/newstree.h"
#include "news/rights.h"
#include "reader/msglist.h"
#include "reader/options.h"
#include "reader/settings.h"
#include "reader/vekjoin.h"

#include <cstdint>
#include <optional>
#include <string>

namespace {

std::string decimal(long value) {
    return std::to_string(value);
}

// The checks before a child program starts. Posts and follow-ups are refused in a moderated
// group; the caller's privilege and keys must meet the system's limits and, for posts, the
// group's own.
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
    return answer_allowed(posting ? Answer::Article : Answer::Mail, group);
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

} // namespace

std::vector<std::string> reply_arguments(ReplyKind kind) {
    std::vector<std::string> words{kind == ReplyKind::Mail ? "vekmail" : "vekpost"};
    if (kind != ReplyKind::Post)
        words.push_back("-f" + article_path(User.CurrentDir.value_or(""), User.CurrentMessage));
    words.push_back("-u" + User.UserId);
    words.push_back("-p" + decimal(vek::PortHandle));
    words.push_back("-x" + decimal(Sys.LogLevel));
    words.push_back("-s" + User.NewsGroup.value_or(""));
    if (Sys.ShowAllHeaders)
        words.push_back("-v");
    // The child looks the caller's rights up where vek did: in the BBS's drop file, which the
    // caller cannot change. No privilege is ever handed over as a value.
    if (vek::DropFilePath)
        words.push_back("-D" + *vek::DropFilePath);
    return words;
}

std::string reply_command_line(ReplyKind kind) {
    std::string line;
    for (const std::string& word : reply_arguments(kind))
        line += (line.empty() ? "" : " ") + word;
    return line;
}

bool next_table_group(int, MessageList*& list, int& position) {
    std::optional<std::string> next = next_group(User.NewsGroup);
    if (!next || next->empty())
        return true;
    change_group(*next);
    rebuild_list(list, position, RebuildForm::Dialog);
    User.MarkPosition = position;
    return true;
}

bool choose_and_join(int, MessageList*& list, int& position) {
    const std::string chosen = choose_group();
    if (chosen.empty())
        return true;
    change_group(chosen);
    join_current_group();
    rebuild_list(list, position, RebuildForm::Dialog);
    User.MarkPosition = position;
    return true;
}

bool toggle_joined(int, MessageList*&, int&) {
    toggle_current_group();
    return true;
}

bool edit_user_settings(int, MessageList*&, int&) {
    edit_settings();
    return true;
}

bool mail_reply(int, MessageList*&, int&) {
    start_reply(ReplyKind::Mail);
    return true;
}

bool new_article(int, MessageList*&, int&) {
    start_reply(ReplyKind::Post);
    return true;
}

bool follow_up(int, MessageList*&, int&) {
    start_reply(ReplyKind::Followup);
    return true;
}
