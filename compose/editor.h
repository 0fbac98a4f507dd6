// The message editor call and the signature, shared by vekpost and vekmail.
#pragma once

#include <string>
#include <vector>

// The per-user and the system-wide signature file names of one program; the per-mailbox
// file "<mailbox>.sig" in the caller's directory is tried before both.
struct SignatureFiles {
    const char* UserDefault;   // in the caller's directory
    const char* SystemDefault; // in the system directory
};
inline constexpr SignatureFiles NewsSignatures{"news.sig", "default.sig"};
inline constexpr SignatureFiles MailSignatures{"mail.sig", "mailsig.def"};

// The message file's name without its directory (after the last '\', else '/', else ':').
std::string bare_file_name(const std::string& path);

// The word quoted for the command processor when it holds anything but letters, digits and
// the characters "/._-+,:@%=" (an empty word is quoted too), so that it stays one word.
std::string shell_quote(const std::string& word);

// The built-in editor command: veked, the port handle and the quoted message file path.
std::string builtin_editor_command(int port_handle, const std::string& message_file);

// The editor's argument vector: the Editor template split into words at blanks, the codes
// %F %f %N %P %U expanded inside each word (a value with a blank stays in its word); other
// codes are dropped, and so is a word that is left empty.
std::vector<std::string> expand_editor_template(const std::string& editor,
                                                const std::string& message_file, int port_handle);

// Expands %% %D %U %N %u %n in one signature line; other codes stay as written.
std::string expand_signature_line(const std::string& line);

// Puts the caller's screen size (Rows, Cols) in LINES and COLUMNS of the environment that the
// editor inherits.
void hand_on_screen_size();

// Runs the configured Editor directly, or the built-in command through the command processor,
// and waits for it; the editor finds the caller's screen size in LINES and COLUMNS.
void call_editor(const std::string& message_file, int port_handle);

// Appends the first signature file found (per mailbox, per user, system-wide), or the
// built-in signature when there is none.
void append_signature(const std::string& message_file, const std::string& mailbox,
                      const SignatureFiles& files);
