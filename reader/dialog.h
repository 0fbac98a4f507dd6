// The commands that open a dialogue or start a child program: g, j, u, c, m, p and r.
#pragma once

#include <string>
#include <vector>

struct MessageList;

// Carries out one of the dialogue keys (either case). It may replace the list and move the
// position (a change of group) and returns a command result of the reader loop.
int dialog_command(int key, MessageList*& list, int& position);

// The reply commands that start a child program.
enum class ReplyKind { Mail, Post, Followup };

// The argument words of a reply command for the current article and group, program name
// first. Each value is one word whatever it holds; nothing is ever cut.
std::vector<std::string> reply_arguments(ReplyKind kind);
// The same words joined by blanks: the command line as it is logged.
std::string reply_command_line(ReplyKind kind);

// Whether the caller may read the current group: a caller with a Maximus record is refused a
// group of the table whose read privilege or read keys the caller lacks. A refusal is told to
// the caller and logged.
bool group_read_allowed();
