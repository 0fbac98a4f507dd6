// What vekpost and vekmail share before they compose: the command line and the start-up.
#pragma once

#include <optional>
#include <string>

// The command line and the start-up that vekpost and vekmail share: program-wide names of
// those two programs, each of the door programs keeping its own in a namespace of its own.
namespace compose {

// Values of the command line, set once before anything else runs (-u goes to load_user).
extern int PortHandle;          // -p, 0 = local console
extern int LogLevelOverride;    // -x, 0 = the control file's LogLevel
extern std::string ReplyFile;   // -f, empty = a new message
extern long ReplyOffset;        // -o, where the message starts in a mail file
extern std::string MailboxName; // -s, selects the per-mailbox signature
extern bool VerboseQuote;       // -v, flips
// The per-run file the message is composed in, in the caller's directory.
extern std::string MessageFile;

// How the two programs differ on the command line.
struct OptionRules {
    // -V flips VerboseQuote like -v (vekmail) instead of showing the build date (vekpost).
    bool CapitalVFlips;
    void (*Usage)(); // shows the usage screen and ends with errorlevel 1
    // -e sets it (vekpost's expiry run); null: -e is a wrong option.
    bool* ExpireRun = nullptr;
};

// Each word begins with "-" or "/"; -v (and -V where it flips) reads the next letter of the
// same word as another option; a value option takes the rest of its word.
void parse_options(int argc, char** argv, const OptionRules& rules);

// Prints the build date and time without a newline and ends with errorlevel 0.
[[noreturn]] void show_compile_date();

// Writes "NAME [1.00c]" and a newline to standard output, before anything else; returns the
// line without its newline for the log.
std::string show_program_banner(const char* name, unsigned char suffix);

// The drop file of -D (line, user ID, node and the caller's security level), control file,
// log (banner at level 2, the log level line at level_line_level), caller with the rights
// looked up as vek looks them up, port, and the message file created exclusively in the caller's
// directory. False when the message file cannot be created (logged).
bool start_session(const std::string& banner, int level_line_level);

} // namespace compose
