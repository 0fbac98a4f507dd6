// The mail reply: the template, the header check and the hand-over to rmail.
#pragma once

#include <string>

// Writes the reply template for the message at offset in reply_file into message_file: our
// From line, the answered sender as To, its Cc lines, the Subject with "Re: ", the
// "<sender> writes:" line and the quoted text. With verbose the quote begins with the
// message's first line. False when either file cannot be opened.
bool quote_mail(const std::string& reply_file, const std::string& message_file, long offset,
                bool verbose);

// Asks the caller for the addressee and the subject and writes a new mail template. False
// when nothing was typed at either prompt or the file cannot be created.
bool compose_new_mail(const std::string& message_file);

// Checks the edited header and tells the caller what is wrong with it. Acceptable when a From
// line with the caller's own address comes first, every From line carries that address, and a
// To line follows.
bool check_mail_header(const std::string& message_file);

// The message as it leaves the board: without 8-bit bytes exactly as written; else in UTF-8,
// the 8-bit header text as encoded words, and, when the Subject or the body holds 8-bit
// bytes, the MIME lines of UTF-8 text at the header's end in place of any the caller wrote.
std::string outgoing_mail(const std::string& text);

// Hands the message over (as outgoing_mail makes it, from a file of its own when that
// differs), as MailTransport says: to "rmail -otf<file>", or on the standard input of
// "sendmail -t -oi" (sendmail found on PATH, else /usr/sbin/sendmail); both take the
// addressees from the header. False (told to the caller and logged) when the program cannot be
// started or reports a failure.
bool send_mail(const std::string& message_file);
