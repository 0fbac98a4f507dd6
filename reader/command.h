// The reader's commands: what follows each one, and the record of one key in the command
// table (reader/loop.cpp).
#pragma once

struct MessageList;

// What follows a command: the article at the position is shown, or only the prompt, or the
// reader loop ends.
enum class CommandResult { ShowArticle = 1, ShowPrompt = 0, LeaveLoop = -1 };

// Every command has this signature: the key pressed, the current list (a change of group
// replaces it) and the position in it (which the command may move). A command returns false
// when there is no article to show after all (no next one, a change of group): the prompt
// follows then, whatever its record says.
using CommandHandler = bool (*)(int key, MessageList*& list, int& position);

struct Command {
    int Key;                // the key; a small letter when the capital does the same
    bool EitherCase;        // the capital letter is the same command
    CommandHandler Handler; // carries the command out
    CommandResult Follows;  // what follows when the handler returns true
};
