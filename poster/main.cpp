/*
 * Hands the command line to vekpost_main, whose result becomes the exit status.
 */
#include "poster/vekpost.h"

int main(int argc, char** argv) {
    return vekpost_main(argc, argv);
}
