/*
 * Passes the command line to veked_main, whose result becomes the exit status.
 */
#include "editor/veked.h"

int main(int argc, char** argv) {
    return veked_main(argc, argv);
}
