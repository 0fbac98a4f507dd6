// The reader loop and its command dispatcher.
#pragma once

#include <string>

struct MessageList;

// Articles follow one another without prompts or cleared screens while this is on.
extern int ContinuousMode;
// The header line that the subject listing shows: "Subject: *" or "From: *".
extern std::string ListHeader;

// Command results: show the article at the position, show the prompt only, leave the loop.
constexpr int ShowArticle = 1;
constexpr int ShowPrompt = 0;
constexpr int LeaveLoop = -1;

// Which failure text rebuild_list logs: after stepping through the joined groups (+ and -)
// the text ends with a line end, after the group dialogues (g and j) it does not.
enum class RebuildForm { Step, Dialog };

// Runs until the caller quits.
void reader_loop();

// Carries out one key; may move the position or replace the list. Returns a command result.
int do_command(int key, MessageList*& list, int& position);

// After a change of group: a new list of the current group and the position of
// CurrentMessage in it. When no list can be made the failure is logged and the list is
// replaced by an empty one, so the caller can still change group or quit. Returns
// ShowPrompt.
int rebuild_list(MessageList*& list, int& position, RebuildForm form);

// The answer to a key that is no command: the "Unknown command" line and its log line.
// Returns ShowPrompt.
int unknown_command(int key);

// The number at a position; 0 outside the list.
long number_at(const MessageList* list, int position);
