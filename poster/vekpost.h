// vekpost: composes, edits, signs, stores and feeds an article.
#pragma once

#include <optional>
#include <string>

// Values of the command line, set once before anything else runs.
extern std::optional<std::string> UserIdArgument; // -u
extern int PortHandle;                            // -p, 0 = local console
extern int LogLevelOverride;                      // -x, 0 = the control file's LogLevel
extern std::string ReplyFile;                     // -f, empty = new article
extern long ReplyOffset;                          // -o
extern std::string MailboxName;                   // -s
extern bool VerboseQuote;                         // -v, flips
// The per-run file the article is composed in, in the caller's directory.
extern std::string MessageFile;

// Reads the options; shows the usage and ends with errorlevel 1 on a bad one, shows the
// build date and ends with 0 on -V.
void parse_options(int argc, char** argv);
void show_compile_date();

int vekpost_main(int argc, char** argv);
void finish(int errorlevel);
