// Starting child programs and waiting for them.
#pragma once

#include <string>
#include <vector>

// Runs the command line through the command processor named by COMSPEC ("-c" on POSIX).
int run_shell(const std::string& command);
// Splits the command line at white space and starts the program from PATH, no shell.
int run_program(const std::string& command);
// Starts the program named by the first word from PATH with exactly these words as its
// arguments, no shell and no splitting: for arguments that carry outside text.
int run_program(const std::vector<std::string>& words);
