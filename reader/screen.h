// The caller's screen as the reader's pages use it: its size, continuous mode, and the line
// count at which a page pauses.
#pragma once

// LineCount, the screen line the output has reached since the screen was cleared or the
// last page pause, is kept with the key input: clear_screen starts it again at 1.
#include "line/keys.h"

// Articles follow one another without prompts or cleared screens while this is on.
extern int ContinuousMode;

// The caller's screen size as the pager uses it: a size reported by the caller's telnet
// client counts for this run; a Cols or Rows below 1 (a hand-edited settings file) counts as
// 80 columns and 24 rows.
int screen_cols();
int screen_rows();
