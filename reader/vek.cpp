#include "reader/vek.h"

#include <cstdio>

int PortHandle = 0;

int vek_main(int, char**) {
    std::printf("VEK [1.%02d%c]\n", 0, '\xE1');
    return 0;
}

void finish(int) {}
void show_banner() {}
