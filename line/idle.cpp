// Idle callers: the minutes without a key after which the run ends.
#include "line/idle.h"

#include "common/control.h"
#include "posix/os.h"

namespace {

bool Waiting = false;
std::time_t IdleSince = 0;

} // namespace

void idle_wait_begins() {
    if (Waiting)
        return;
    Waiting = true;
    IdleSince = os::now();
}

void idle_key_arrived() {
    Waiting = false;
}

std::time_t idle_deadline() {
    if (Sys.IdleLimit <= 0 || !Waiting)
        return 0;
    return IdleSince + static_cast<std::time_t>(Sys.IdleLimit) * 60;
}

bool idle_time_up() {
    std::time_t deadline = idle_deadline();
    if (deadline == 0 || os::now() < deadline)
        return false;
    Waiting = false;
    return true;
}
