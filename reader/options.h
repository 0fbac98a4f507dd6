// vek's command line: the options, the drop file that can stand in for them, and the usage
// text.
#pragma once

#include <ctime>
#include <optional>
#include <string>

// vek's own program-wide names (the other door programs have theirs in their own namespaces).
namespace vek {

// The caller's line (-p): an open descriptor; 0 = the local console.
extern int PortHandle;
// The end of the caller's time (-t), calendar seconds; 0 = no limit.
extern std::time_t TimeLimitEnd;
// The -x level; 0 keeps the control file's LogLevel.
extern int LogLevelOverride;
// The user ID from -u; none lets load_user choose.
extern std::optional<std::string> UserIdOption;
// -D<path>: the DOOR32.SYS drop file, handed on to vekpost and vekmail.
extern std::optional<std::string> DropFilePath;
// The caller's security level from the drop file, for the caller's rights.
extern std::optional<int> SecurityLevel;

// Reads the option words into the settings above; a bad word ends the process through usage.
// -D<path> names a DOOR32.SYS drop file giving the line, the user ID, the time and the node.
void parse_options(int argc, char** argv);
// Takes from the drop file (-D) what the command line did not give; a drop file that cannot
// be used ends the process with errorlevel 1 before anything is touched.
void apply_drop_file();
// The usage text on standard output, then errorlevel 1 (nothing saved or logged).
[[noreturn]] void usage();

} // namespace vek
