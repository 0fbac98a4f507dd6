// The commands that open a dialogue or start a child program: g, j, u, c, m, p and r. Each has
// the signature of the reader's command table (reader/command.h).
#pragma once

#include <string>
#include <vector>

struct MessageList;

// g: the group after the current one in the newsgroup table.
bool next_table_group(int key, MessageList*& list, int& position);
// j: a group chosen by name or number, made current and joined.
bool choose_and_join(int key, MessageList*& list, int& position);
// u: leaves the current group, or joins it again.
bool toggle_joined(int key, MessageList*& list, int& position);
// c: the caller's settings editor.
bool edit_user_settings(int key, MessageList*& list, int& position);
// m, p and r: a mail reply, a new article or a follow-up, by a child program, once the
// caller's rights are checked.
bool mail_reply(int key, MessageList*& list, int& position);
bool new_article(int key, MessageList*& list, int& position);
bool follow_up(int key, MessageList*& list, int& position);

// The reply commands that start a child program.
enum class ReplyKind { Mail, Post, Followup };

// The argument words of a reply command for the current article and group, program name
// first. Each value is one word whatever it holds; nothing is ever cut.
std::vector<std::string> reply_arguments(ReplyKind kind);
// The same words joined by blanks: the command line as it is logged.
std::string reply_command_line(ReplyKind kind);
