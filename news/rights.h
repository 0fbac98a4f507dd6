// Read and post rights: what the caller's privilege and keys allow (the Maximus record's, else
// those of the drop file's security level or the control file's defaults).
#pragma once

#include <cstdint>
#include <string>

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

// The caller's right to the group.
bool caller_has_group_right(const GroupEntry& group, GroupRight right);

// Whether the caller may read the current group: the caller is refused a group of the table
// whose read privilege or read keys the caller lacks. A refusal is told to the caller and
// logged.
bool group_read_allowed();

// Whether the caller may read the article file that an answer quotes: refused when it lies
// in the directory of a group of the table that the caller may not read (the reader never
// shows such an article; vekpost and vekmail can be started by other means). A refusal is
// told to the caller and logged.
bool answered_article_readable(const std::string& path);

// What the caller answers with: a mail reply or an article (new or a follow-up).
enum class Answer { Mail, Article };

// Whether the caller may answer: a mail reply needs MaxMailPriv and MaxMailKeys, an article
// MaxNewsPriv and MaxNewsKeys and the post rights of the group (when the table knows it). A
// refusal is told to the caller and logged.
bool answer_allowed(Answer answer, const std::string& group);

// The texts that tell the caller of a refusal.
void tell_privilege_refused();
void tell_keys_refused();
