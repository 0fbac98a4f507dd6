// Read and post rights from the caller's privilege and keys.
#include "news/groups.h"
#include "news/rights.h"

#include <gtest/gtest.h>

// The system's limits (MaxMailPriv, MaxNewsPriv) are minimums as they stand; a group's own
// privilege option of 0 is no requirement at all, so even a Twit (-2) passes it. A key
// requirement of 0 asks for nothing in both.
TEST(Rights, SystemLimitsAndGroupOptions) {
    struct Case {
        const char* name;
        int privilege;
        uint32_t keys;
        int minimum;
        uint32_t required;
        Refusal limits;
        Refusal group;
    };
    const Case cases[] = {
        {"nothing asked", 2, 0, 0, 0, Refusal::None, Refusal::None},
        {"twit against 0", -2, 0, 0, 0, Refusal::Privilege, Refusal::None},
        {"privilege equal", 5, 0, 5, 0, Refusal::None, Refusal::None},
        {"privilege below", 4, 0x1, 5, 0x1, Refusal::Privilege, Refusal::Privilege},
        {"keys share no bit", 5, 0x2, 5, 0x5, Refusal::Keys, Refusal::Keys},
        {"keys share a bit", 5, 0x6, 5, 0x5, Refusal::None, Refusal::None},
        {"privilege before keys", 1, 0x2, 5, 0x5, Refusal::Privilege, Refusal::Privilege},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(check_rights(c.privilege, c.keys, c.minimum, c.required), c.limits);
        GroupEntry group;
        group.ReadPriv = group.PostPriv = c.minimum;
        group.ReadKeys = group.PostKeys = c.required;
        EXPECT_EQ(check_group_right(group, GroupRight::Read, c.privilege, c.keys), c.group);
        EXPECT_EQ(check_group_right(group, GroupRight::Post, c.privilege, c.keys), c.group);
    }
    // Each right reads its own options.
    GroupEntry group;
    group.ReadPriv = 8;
    group.PostKeys = 0x4;
    EXPECT_EQ(check_group_right(group, GroupRight::Read, 5, 0x1), Refusal::Privilege);
    EXPECT_EQ(check_group_right(group, GroupRight::Post, 5, 0x1), Refusal::Keys);
}
