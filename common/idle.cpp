// Idle callers: the minutes without a key after which the run ends.
#include "common/idle.h"

#include "common/colours.h"
#include "common/control.h"
#include "common/exit.h"
#include "common/log.h"
#include "common/port.h"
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

void check_idle(const char* reader) {
    std::time_t deadline = idle_deadline();
    if (deadline == 0 || os::now() < deadline)
        return;
    Waiting = false;
    log_message(2, "%s: No key for %d minutes, caller idle", reader, Sys.IdleLimit);
    put_printf("\n%sNo key pressed for %d minutes, goodbye.\n", colour::BrightYellow,
               Sys.IdleLimit);
    // Output to a line waits for the next key; this one has to go out before the end.
    port_flush();
    program_exit(2);
}
