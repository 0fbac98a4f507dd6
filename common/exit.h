// The running program's exit routine. Each door program registers its finish() at start-up;
// the shared code (control-file check, carrier loss, time limit) ends a run through it.
#pragma once

using ExitRoutine = void (*)(int errorlevel);

void set_exit_routine(ExitRoutine routine);
// Calls the registered exit routine. Returns only when the routine returns (errorlevel 0);
// without a routine, or when the routine returns for a nonzero errorlevel, the process ends.
void program_exit(int errorlevel);
