// The log shared by all door programs: one line per message, stamped with level and time.
#pragma once

#include <string>

void log_message(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void open_log(const char* name_template);
void close_log();
// Writes the lines held back for the log file now: before a child program starts (so that
// the log reads in time order across programs) and when the run ends.
void flush_log();
void set_log_level(int level);
int get_log_level();
// The template with its first '#' replaced by the value of TASK.
std::string log_file_name(const char* name_template);
