// Placeholder: the control-file reader is being written.
#include "common/control.h"
SystemControl Sys;
void load_system_control() {}
void parse_control_line(const std::string&) {}
