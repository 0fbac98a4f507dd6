// vekmail: answers an article or a mail message by mail.
#pragma once

#include <optional>
#include <string>

// Values of the command line, set once before anything else runs.
extern std::optional<std::string> UserIdArgument; // -u
extern int PortHandle;                            // -p, 0 = local console
extern int LogLevelOverride;                      // -x, 0 = the control file's LogLevel
extern std::string ReplyFile;                     // -f, empty = new mail
extern long ReplyOffset;                          // -o
extern std::string MailboxName;                   // -s, selects the per-mailbox signature
extern bool VerboseQuote;                         // -v or -V, flips
// The per-run file the mail is composed in, in the caller's directory.
extern std::string MessageFile;

// Reads the options; shows the usage and ends with errorlevel 1 on a bad one.
void parse_options(int argc, char** argv);

int vekmail_main(int argc, char** argv);
// The exit routine: leaves the screen white (unless the carrier was lost), saves the caller's
// settings, logs, closes the log; a nonzero errorlevel ends the process.
void finish(int errorlevel);
