/*
 * Passes the command line to vekmail_main, whose result becomes the exit status.
 */
#include "mailer/vekmail.h"

int main(int argc, char** argv) {
    return vekmail_main(argc, argv);
}
