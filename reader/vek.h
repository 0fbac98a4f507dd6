// vek, the interactive news reader: start-up, command line and exit.
#pragma once

#include <ctime>

int vek_main(int argc, char** argv);
void finish(int errorlevel);
void show_banner();

// Settings made from the command line.
extern int PortHandle;
// The end of the caller's time (-t), calendar seconds; 0 = no limit.
extern std::time_t TimeLimitEnd;
