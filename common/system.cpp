// Placeholder: child-program execution is being written.
#include "common/system.h"
int run_shell(const std::string&) {
    return -1;
}
int run_program(const std::string&) {
    return -1;
}
