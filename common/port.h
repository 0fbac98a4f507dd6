// Port and console I/O: every byte between a door program and the caller.
#pragma once

#include <cstddef>

struct PortSettings {
    int Handle = 0; // inherited descriptor of the caller's line; 0 = local console
    int Cols = 80;
    int Rows = 25;
    int Hotkeys = 1;
};

extern PortSettings Port;

void port_setup(int cols, int rows, int hotkeys, int handle);
void set_raw_console();
int put(const char* bytes, int length);
int put(const char* text); // the whole NUL-terminated text
int put_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int CarrierDetect();
int get_remote_char();
int get_local_char();
