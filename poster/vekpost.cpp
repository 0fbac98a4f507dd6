#include "poster/vekpost.h"

int vekpost_main(int, char**) {
    return 0;
}
void finish(int) {}
