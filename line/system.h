// Starting child programs and waiting for them.
#pragma once

#include <string>
#include <vector>

// Runs the command line through the command processor named by COMSPEC ("-c" on POSIX).
int run_shell(const std::string& command);
// Splits the command line at white space and starts the program from PATH, no shell.
int run_program(const std::string& command);
// Starts argv[0] from the search path with exactly these arguments and waits for it: no word is
// split or joined again. The exit status, or -1 when it cannot be started.
int run_program(const std::vector<std::string>& argv);
// The same, with the program's standard input read from the file at input_path.
int run_program(const std::vector<std::string>& argv, const std::string& input_path);
