// Read and post rights, the one rule for the reader's commands and the poster's store.
#include "news/rights.h"

#include "common/colours.h"
#include "news/groups.h"
#include "common/log.h"
#include "line/port.h"
#include "common/user.h"

Refusal check_rights(int privilege, uint32_t keys, int minimum, uint32_t required) {
    if (privilege < minimum)
        return Refusal::Privilege;
    if (required != 0 && (keys & required) == 0)
        return Refusal::Keys;
    return Refusal::None;
}

Refusal check_group_right(const GroupEntry& group, GroupRight right, int privilege, uint32_t keys) {
    const int minimum = right == GroupRight::Read ? group.ReadPriv : group.PostPriv;
    const uint32_t required = right == GroupRight::Read ? group.ReadKeys : group.PostKeys;
    // A privilege option of 0 is no requirement: the caller's own privilege meets it.
    return check_rights(privilege, keys, minimum == 0 ? privilege : minimum, required);
}

bool caller_has_group_right(const GroupEntry& group, GroupRight right) {
    return !User.LastUser || check_group_right(group, right, User.LastUser->privilege(),
                                               User.LastUser->keys()) == Refusal::None;
}

void tell_privilege_refused() {
    put_printf("\n%sYou have insufficient privilege%s", colour::BrightRed, colour::Cyan);
}

void tell_keys_refused() {
    put_printf("\n%sYou have incorrect privileges%s", colour::BrightRed, colour::Cyan);
}

bool group_read_allowed() {
    if (!User.LastUser || !User.NewsGroup)
        return true;
    if (!Groups.Loaded)
        load_group_table();
    const int index = find_group(*User.NewsGroup);
    if (index < 0 ||
        caller_has_group_right(Groups.Entries[static_cast<size_t>(index)], GroupRight::Read))
        return true;
    tell_privilege_refused();
    log_message(5, "User not allowed to read %s", User.NewsGroup->c_str());
    return false;
}
