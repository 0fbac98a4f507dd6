/*
 * Hands the command line to vek_main and returns its result as the exit status.
 */
#include "reader/vek.h"

int main(int argc, char** argv) {
    return vek_main(argc, argv);
}
