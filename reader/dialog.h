// The commands that open a dialogue or start a child program: g, j, u, c, m, p and r.
#pragma once

struct MessageList;

// Carries out one of the dialogue keys (either case). It may replace the list and move the
// position (a change of group) and returns a command result of the reader loop.
int dialog_command(int key, MessageList*& list, int& position);
