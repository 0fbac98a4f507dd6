// Texts a caller wrote that did not go out: kept in the caller's folder, mailbox style, so
// that nothing a caller writes is lost when the line ends or the hand-over fails.
#pragma once

#include <ctime>
#include <string>

inline constexpr const char* DeadArticle = "dead.article";
inline constexpr const char* DeadLetter = "dead.letter";

// One mailbox entry: "From <sender> <date>", the text with one more ">" before every line
// that begins with "From " after any number of ">", a newline ending its last line, and an
// empty line. A reader of mailboxes takes the quoting off again.
std::string mailbox_entry(const std::string& sender, std::time_t when, const std::string& text);

// Appends the text of the message file to `dead_name` in the caller's folder. Returns that
// file's path; empty when nothing was kept (no text, or a failure, which is logged).
std::string keep_dead_text(const std::string& message_file, const char* dead_name);

// Tells the caller where their text is kept.
void tell_text_kept(const std::string& dead_path);

// The message file's text is already kept (after a failed hand-over): the run's end does not
// keep it a second time. The next edit clears the mark.
void mark_message_kept(bool kept);

// The exit routine's part for a run that ends with its message unfinished (lost carrier,
// hang-up, idle caller, a failure): the text still in the message file is kept, the caller
// is told where while the line is there, and the message file is removed.
void keep_unfinished_message(const std::string& message_file, const char* dead_name);
