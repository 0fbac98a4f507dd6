// Read and post rights: what the caller's Maximus privilege and keys allow. A caller without a
// Maximus record is never refused on these grounds.
#pragma once

#include <cstdint>

struct GroupEntry;

// Why a caller is refused, the privilege being looked at first.
enum class Refusal { None, Privilege, Keys };

// A privilege below the minimum is refused, then keys that share no bit with the required
// ones; a key requirement of 0 asks for nothing.
Refusal check_rights(int privilege, uint32_t keys, int minimum, uint32_t required);

// The rights that a group of the table grants by its own options.
enum class GroupRight { Read, Post };

// The group's options for the right (ReadPriv and ReadKeys, or PostPriv and PostKeys), where
// a privilege of 0 sets no requirement: the table cannot tell "not set" from the lowest
// privilege of 0.
Refusal check_group_right(const GroupEntry& group, GroupRight right, int privilege, uint32_t keys);

// The caller's right to the group: true without a Maximus record.
bool caller_has_group_right(const GroupEntry& group, GroupRight right);

// Whether the caller may read the current group: a caller with a Maximus record is refused a
// group of the table whose read privilege or read keys the caller lacks. A refusal is told to
// the caller and logged.
bool group_read_allowed();

// The texts that tell the caller of a refusal.
void tell_privilege_refused();
void tell_keys_refused();
