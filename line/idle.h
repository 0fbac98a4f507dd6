// Idle callers: a caller who types nothing for IdleLimit minutes is sent away, so that a
// forgotten or half-open connection does not hold the node.
#pragma once

#include <ctime>

// A read of the caller's keys begins to wait. The idle time runs from the first wait after
// the last key: time spent between reads (output, a child program) is not counted.
void idle_wait_begins();
// A key came from the caller.
void idle_key_arrived();
// When the caller counts as idle (a waiting read ends its attempt there); 0 without a limit.
std::time_t idle_deadline();
// True once the wait has passed the limit; the wait is then over, and the caller's line
// sends the caller away (line/port.cpp).
bool idle_time_up();
