#include "mailer/vekmail.h"

int vekmail_main(int, char**) {
    return 0;
}
void finish(int) {}
