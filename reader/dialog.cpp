// The dialogue commands. Until the group chooser, the settings editor and the child-program
// commands are in place, these keys are answered as unknown commands.
#include "reader/dialog.h"

#include "reader/loop.h"

int dialog_command(int key, MessageList*&, int&) {
    return unknown_command(key);
}
