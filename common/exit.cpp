/*
 * Holds one process-wide routine, null until set, whose return decides whether std::exit still
 * follows.
 */
#include "common/exit.h"

#include <cstdlib>

namespace {
ExitRoutine Routine = nullptr;
}

void set_exit_routine(ExitRoutine routine) {
    Routine = routine;
}

void program_exit(int errorlevel) {
    if (Routine) {
        Routine(errorlevel);
        if (errorlevel == 0)
            return;
    }
    std::exit(errorlevel);
}
