// The reader loop and its command dispatcher.
#pragma once

#include "reader/command.h"

struct MessageList;

// Runs until the caller quits.
void reader_loop();

// Carries out one key by the command table; may move the position or replace the list. A key
// that is no command gets the "Unknown command" line.
CommandResult do_command(int key, MessageList*& list, int& position);
