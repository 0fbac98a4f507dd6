// Read and post rights, the one rule for the reader's commands and the poster's store.
#include "news/rights.h"

#include "common/colours.h"
#include "common/control.h"
#include "common/log.h"
#include "common/user.h"
#include "line/port.h"
#include "news/groups.h"
#include "news/newstree.h"
#include "posix/os.h"

// Decides whether the caller may read a group, quote the article being answered, or send an
// answer. Each decision comes down to the comparison made here, fed either with a group's own
// limits or, for answers, first with the system-wide ones in Sys. Privilege is tested before keys,
// so a caller who fails both gets Refusal::Privilege. The checks that look up a group load the
// group table first if it is not loaded yet, and they let a group or folder that the table does
// not hold pass.
Refusal check_rights(int privilege, uint32_t keys, int minimum, uint32_t required) {
    if (privilege < minimum)
        return Refusal::Privilege;
    // One shared bit is enough: with required 0x6, keys 0x2 pass and keys 0x1 are refused. A
    // required value of 0 asks for no key.
    if (required != 0 && (keys & required) == 0)
        return Refusal::Keys;
    return Refusal::None;
}

// Picks the read or post pair of limits. Replacing a minimum of 0 matters for a negative
// privilege: -5 would fail against 0 but passes against itself. The keys are still tested.
Refusal check_group_right(const GroupEntry& group, GroupRight right, int privilege, uint32_t keys) {
    const int minimum = right == GroupRight::Read ? group.ReadPriv : group.PostPriv;
    const uint32_t required = right == GroupRight::Read ? group.ReadKeys : group.PostKeys;
    // A privilege option of 0 is no requirement: the caller's own privilege meets it.
    return check_rights(privilege, keys, minimum == 0 ? privilege : minimum, required);
}

bool caller_has_group_right(const GroupEntry& group, GroupRight right) {
    return check_group_right(group, right, caller_privilege(), caller_keys()) == Refusal::None;
}

void tell_privilege_refused() {
    put_printf("\n%sYou have insufficient privilege%s", colour::BrightRed, colour::Cyan);
}

void tell_keys_refused() {
    put_printf("\n%sYou have incorrect privileges%s", colour::BrightRed, colour::Cyan);
}

bool group_read_allowed() {
    if (!User.NewsGroup)
        return true;
    if (!Groups.Loaded)
        load_group_table();
    const int index = find_group(*User.NewsGroup);
    // The index test must stay first, because a negative index cast to size_t would reach far
    // outside Entries.
    if (index < 0 ||
        caller_has_group_right(Groups.Entries[static_cast<size_t>(index)], GroupRight::Read))
        return true;
    tell_privilege_refused();
    log_message(5, "User not allowed to read %s", User.NewsGroup->c_str());
    return false;
}

namespace {

std::string directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string last_level(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// Takes the path of an article's file and looks for the group that owns its directory. The first
// group that matches decides.
bool answered_article_readable(const std::string& path) {
    const std::string directory = os::real_path(directory_of(path));
    if (directory.empty())
        return true; // no such folder: the answer finds nothing to quote either
    if (!Groups.Loaded)
        load_group_table();
    const std::string level = last_level(directory);
    for (const GroupEntry& group : Groups.Entries) {
        // Only a group whose folder ends in the same name can be that folder.
        const std::string group_dir = group_directory(group.Name);
        // The cheap name test runs first, so real_path is called only for likely groups.
        // Directories ending in comp/lang and alt/lang both pass it, and the full paths then tell
        // them apart.
        if (last_level(group_dir) != level || os::real_path(group_dir) != directory)
            continue;
        if (caller_has_group_right(group, GroupRight::Read))
            return true;
        tell_privilege_refused();
        log_message(5, "User not allowed to read %s", group.Name.c_str());
        return false;
    }
    return true;
}

namespace {

// Tells the caller and the log why an answer is refused; `minimum` and `required` are the
// limits that were not met.
void report_refusal(Refusal refusal, const char* what, int privilege, uint32_t keys, int minimum,
                    uint32_t required) {
    // Refusal::None falls through both branches, so answer_allowed may call this without testing
    // the result first.
    if (refusal == Refusal::Privilege) {
        log_message(5, "User priv to low for %s, user = %d, minimum = %d", what, privilege,
                    minimum);
        tell_privilege_refused();
    } else if (refusal == Refusal::Keys) {
        log_message(5, "User keys wrong for %s, user = %lx, minimum = %lx", what,
                    static_cast<unsigned long>(keys), static_cast<unsigned long>(required));
        tell_keys_refused();
    }
}

} // namespace

bool answer_allowed(Answer answer, const std::string& group) {
    const bool posting = answer == Answer::Article;
    const int privilege = caller_privilege();
    const uint32_t keys = caller_keys();
    const char* what = posting ? "posted reply" : "mail reply";
    // Despite their names these are lower bounds: with a value of 20, a caller of privilege 10 is
    // refused.
    const int minimum = posting ? Sys.MaxNewsPriv : Sys.MaxMailPriv;
    const uint32_t required = posting ? Sys.MaxNewsKeys : Sys.MaxMailKeys;
    Refusal refusal = check_rights(privilege, keys, minimum, required);
    if (refusal != Refusal::None) {
        report_refusal(refusal, what, privilege, keys, minimum, required);
        return false;
    }
    // Mail has only the system limits to meet; a posted article must also meet the group's.
    if (!posting)
        return true;

    if (!Groups.Loaded)
        load_group_table();
    const int index = find_group(group);
    if (index < 0)
        return true;
    const GroupEntry& entry = Groups.Entries[static_cast<size_t>(index)];
    refusal = check_group_right(entry, GroupRight::Post, privilege, keys);
    report_refusal(refusal, what, privilege, keys, entry.PostPriv, entry.PostKeys);
    return refusal == Refusal::None;
}
