// The group chooser: asks for a group by name or table position, lists the groups that match
// a pattern or the caller's joined groups page by page, and shows the joining help.
#include "reader/vekjoin.h"

#include "common/colours.h"
#include "common/control.h"
#include "common/log.h"
#include "common/strings.h"
#include "common/user.h"
#include "line/charinput.h"
#include "line/keys.h"
#include "line/port.h"
#include "news/groups.h"
#include "news/join.h"
#include "news/mime.h"
#include "reader/screen.h"
#include "reader/vekhelp.h"

namespace {

// What the caller typed at the chooser's prompt. It lives for the whole run and is not
// cleared when the chooser is entered again, so the group chosen last time is offered again.
std::string GroupField;

constexpr const char* ModuleName = "vekjoin";

// The most characters the caller may type into the field.
constexpr int FieldInput = 50;

enum class Action { Select, ListPattern, ListJoined, Help, Leave };

// The state of one visit to the chooser.
struct Visit {
    Action action = Action::Select;
    size_t position = 0; // the next table or join-list entry of an unfinished listing
    bool help_shown = false;
};

bool field_matches(const char* pattern) {
    return wildcard_match(GroupField.c_str(), pattern) != 0;
}

// The field as group names are written (UTF-8): the caller typed it in the caller's set.
std::string field_as_name() {
    return text_for_terminal(GroupField, User.Charset, "UTF-8");
}

// Shows the label and the field, and reads the caller's answer into the field: Enter keeps
// it, a cursor key or DEL edits it, any other key starts a new answer.
void ask(const Visit& visit) {
    const char* label = visit.position > 0 ? "Group (<enter> for more)" : "Group name";
    const int column = static_cast<int>(std::string(label).size()) + 2;
    put_printf("%s%s:%s %s\r\x1b[%dC", colour::BrightYellow, label, colour::BrightGreen,
               GroupField.c_str(), column);

    int key = get_key(0);
    if (key == 13)
        return; // the field is taken as it stands
    if (key == '?') {
        GroupField.assign(1, '?');
        return;
    }
    if (key == 0 || key == 27 || key == 127) {
        // A cursor key or DEL edits the text that is shown.
        unpress(key);
        edit_line(GroupField, FieldInput, 0, column);
        return;
    }
    // Any other key starts a new answer: blank out the shown text and edit an empty field
    // that begins with this key.
    put_printf("%*s\r\x1b[%dC", text_columns(GroupField, User.Charset), "", column);
    GroupField.clear();
    unpress(key);
    edit_line(GroupField, FieldInput, 0, column);
}

Action choose_action(Action current) {
    if (GroupField.empty() && current == Action::Select)
        return Action::Leave;
    if (field_matches("exit*") || field_matches("quit*"))
        return Action::Leave;
    if (GroupField.empty())
        return current; // Enter continues an unfinished listing
    if (field_matches("list"))
        return Action::ListJoined;
    if (GroupField[0] == '?' || field_matches("help*"))
        return Action::Help;
    return GroupField.find('*') != std::string::npos ? Action::ListPattern : Action::Select;
}

void select_group(Visit& visit) {
    const std::vector<GroupEntry>& groups = Groups.Entries;
    const long d = read_decimal(GroupField);
    // Position 0 cannot be chosen by number: "0" is looked up as a name.
    if (d > 0 && d < static_cast<long>(groups.size())) {
        GroupField = groups[static_cast<size_t>(d)].Name;
        log_message(4, "User selected group %d - %s", static_cast<int>(d), GroupField.c_str());
    } else {
        log_message(4, "Searching for \"%s\".", GroupField.c_str());
        const std::string name = field_as_name();
        if (find_group(name) >= 0) {
            GroupField = name;
        } else {
            put_printf("\n%sGroup %s%s%s not found - press \"%s?%s\" for help.%s\n",
                       colour::BrightRed, colour::BrightCyan, GroupField.c_str(), colour::BrightRed,
                       colour::BrightCyan, colour::BrightRed, colour::Cyan);
            GroupField.clear();
        }
    }
    visit.position = 0;
}

void list_pattern(Visit& visit) {
    const std::vector<GroupEntry>& groups = Groups.Entries;
    LineCount = 1;
    put_printf("\n%s", colour::Green);
    const std::string pattern = field_as_name();
    while (visit.position < groups.size() && LineCount < screen_rows()) {
        const std::string& name = groups[visit.position].Name;
        if (wildcard_match_utf8(name.c_str(), pattern.c_str())) {
            put_printf("%4d %s\n", static_cast<int>(visit.position), name.c_str());
            ++LineCount;
        }
        ++visit.position;
    }
    if (visit.position >= groups.size()) {
        visit.position = 0;
        visit.action = Action::Select;
        GroupField.clear();
    }
    // Otherwise the page is full: the pattern and the position stay for the next page.
}

void list_joined(Visit& visit) {
    LineCount = 1;
    put_printf("%s\n", colour::Green);
    GroupField.clear();
    while (visit.position < jl.size() && LineCount < screen_rows()) {
        const JoinEntry& entry = jl[visit.position];
        if (entry.Joined) {
            put_printf("%s\n", entry.Group.c_str());
            ++LineCount;
        }
        ++visit.position;
    }
    if (visit.position >= jl.size()) {
        visit.action = Action::Select;
        visit.position = 0;
    }
}

void show_joining_help(Visit& visit) {
    // The first request of a visit shows JOINING.BBS, every later one JOININGX.BBS.
    GroupField = Sys.HelpDir.value_or("") + "/JOINING" + (visit.help_shown ? "X" : "") + ".BBS";
    reset_help();
    show_help(GroupField);
    GroupField.clear();
    visit.position = 0;
    visit.help_shown = true;
    visit.action = Action::Select;
}

} // namespace

const std::string& choose_group() {
    put("\n", 1);
    if (!Groups.Loaded)
        load_group_table();

    Visit visit;
    for (;;) {
        ask(visit);
        visit.action = choose_action(visit.action);
        switch (visit.action) {
        case Action::Select:
            select_group(visit);
            break;
        case Action::ListPattern:
            list_pattern(visit);
            break;
        case Action::ListJoined:
            list_joined(visit);
            break;
        case Action::Help:
            show_joining_help(visit);
            break;
        case Action::Leave:
            GroupField.clear();
            log_message(9, "%s, %d", ModuleName, __LINE__);
            break;
        }
        if (visit.action == Action::Leave ||
            (visit.action == Action::Select && !GroupField.empty()))
            break;
    }
    log_message(4, "Returning group \"%s\" to reader.", GroupField.c_str());
    return GroupField;
}

std::optional<std::string> next_group(const std::optional<std::string>& name) {
    if (!name)
        return std::nullopt;
    if (!Groups.Loaded)
        load_group_table();
    const std::vector<GroupEntry>& groups = Groups.Entries;
    if (groups.empty())
        return std::string();
    int i = find_group(*name);
    if (i < 0)
        return groups.front().Name;
    log_message(7, "Going to next group from %s", groups[static_cast<size_t>(i)].Name.c_str());
    size_t next = static_cast<size_t>(i) + 1;
    return next < groups.size() ? groups[next].Name : groups.front().Name;
}
