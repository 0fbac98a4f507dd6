// vek, the interactive news reader: start-up, command line and exit.
#pragma once

int vek_main(int argc, char** argv);
void finish(int errorlevel);
void show_banner();

// Settings made from the command line.
extern int PortHandle;
