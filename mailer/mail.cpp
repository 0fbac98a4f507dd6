// The mail reply: the template, the header check and the hand-over to rmail.
#include "mailer/mail.h"

#include "common/colours.h"
#include "common/control.h"
#include "common/log.h"
#include "common/strings.h"
#include "common/textfile.h"
#include "common/user.h"
#include "compose/headers.h"
#include "compose/reply.h"
#include "line/keys.h"
#include "line/port.h"
#include "line/system.h"
#include "posix/os.h"

#include <cctype>
#include <cstdio>
#include <string_view>
#include <vector>

namespace {

// What the reply takes from the answered message's header.
struct AnsweredMail {
    std::string Subject;
    std::string To; // "address (name)" of the last From line
    std::vector<std::string> Cc;
};

// The value of a header line named `name` (letter case aside, blanks allowed before the
// colon, none needed after it), leading blanks skipped; false when the line has another name.
// Used where a header line decides who the mail comes from, so that "FROM:x" counts too.
bool header_field(const std::string& line, std::string_view name, std::string& value) {
    if (!starts_nocase(line, name))
        return false;
    size_t at = name.size();
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
        ++at;
    if (at >= line.size() || line[at] != ':')
        return false;
    at = line.find_first_not_of(" \t", at + 1);
    value = at == std::string::npos ? std::string() : line.substr(at);
    chop_newline(value);
    return true;
}

// Where sendmail is looked for when PATH has none.
constexpr const char* FallbackSendmail = "/usr/sbin/sendmail";

std::string sendmail_program() {
    std::string found = os::find_on_path("sendmail");
    if (found.empty() && os::is_executable(FallbackSendmail))
        found = FallbackSendmail;
    return found;
}

bool is_empty_line(const std::string& line) {
    return line.empty() || line[0] == '\n' || line.rfind("\r\n", 0) == 0;
}

// One header line of the answered message (letter case of the keyword counts).
void take_header_line(const std::string& line, AnsweredMail& mail) {
    std::string keyword, value;
    if (!split_header_line(line, keyword, value))
        return;
    if (keyword == "Subject:") {
        mail.Subject = value;
    } else if (keyword == "From:") {
        FromAddress from = parse_from_address(value);
        mail.To = from.Address + " (" + from.Name + ")";
    } else if (keyword == "Cc:") {
        mail.Cc.push_back(value);
    }
}

// The reply's header and the attribution line. Every value is written whole, however long,
// so nothing of the answered header is lost.
void write_mail_header(std::FILE* out, const AnsweredMail& mail) {
    std::fprintf(out, "From:    %s (%s)\n", user_address().c_str(),
                 User.FullName.value_or("").c_str());
    std::fprintf(out, "To:      %s\n", mail.To.c_str());
    for (const std::string& cc : mail.Cc)
        std::fprintf(out, "Cc:      %s\n", cc.c_str());
    const bool has_re = !mail.Subject.empty() && wildcard_match(mail.Subject.c_str(), "Re:*");
    std::fprintf(out, "Subject: %s%s\n\n%s writes:\n\n", has_re ? "" : "Re: ", mail.Subject.c_str(),
                 mail.To.c_str());
}

} // namespace

bool quote_mail(const std::string& reply_file, const std::string& message_file, long offset,
                bool verbose) {
    FilePtr out = open_text_file(message_file, "wb");
    if (!out) {
        log_message(1, "Couldn't open temporary file %s", message_file.c_str());
        return false;
    }
    FilePtr in = open_text_file(reply_file, "r");
    if (!in) {
        log_message(1, "Couldn't open original message file %s", reply_file.c_str());
        return false;
    }
    // The answered text is quoted as the caller reads it: decoded, in the caller's set.
    std::string decoded;
    if (std::FILE* memory = open_decoded_message(in.get(), offset, decoded)) {
        in.reset(memory);
        offset = 0;
    }
    // The first line at the offset (a mail file's envelope line, an article's Path line) is
    // never a header line of interest.
    std::fseek(in.get(), offset, SEEK_SET);
    std::string line;
    read_text_line(in.get(), line);

    AnsweredMail mail;
    LineQuoter quoter(out.get());
    bool in_header = true;
    for (;;) {
        const bool got = read_text_line(in.get(), line);
        const bool message_ended = !got || is_message_separator(line);
        if (in_header && (message_ended || is_empty_line(line))) {
            // A message that ends inside its header still gets the reply header.
            write_mail_header(out.get(), mail);
            in_header = false;
            if (verbose) {
                // The quote begins with the message's first line.
                std::fseek(in.get(), offset, SEEK_SET);
                continue;
            }
            if (!message_ended)
                continue;
        }
        if (message_ended)
            break;
        if (in_header)
            take_header_line(line, mail);
        else if (!line.empty())
            quoter.add(line);
    }
    in.reset();
    quoter.flush();
    std::fputs("\n\n", out.get());
    out.reset();
    log_message(2, "Finished writing quoted message to %s", message_file.c_str());
    return true;
}

bool compose_new_mail(const std::string& message_file) {
    std::string to;
    put_printf("\n%sSend to:%s ", colour::BrightYellow, colour::BrightGreen);
    get_string(to, 70);
    if (to.empty()) {
        put(colour::Cyan);
        return false;
    }
    std::string subject;
    put_printf("\n%sSubject:%s ", colour::BrightYellow, colour::BrightGreen);
    get_string(subject, 70);
    if (subject.empty()) {
        put(colour::Cyan);
        return false;
    }
    FilePtr out = open_text_file(message_file, "w");
    if (!out)
        return false;
    std::fprintf(out.get(), "From:    %s (%s)\n", user_address().c_str(),
                 User.FullName.value_or("").c_str());
    std::fprintf(out.get(), "To:      %s\nSubject: %s\n\n", to.c_str(), subject.c_str());
    std::fputs("\n\n", out.get());
    out.reset();
    log_message(2, "Finished creating message to %s", message_file.c_str());
    put(colour::Cyan);
    return true;
}

bool check_mail_header(const std::string& message_file) {
    FilePtr in = open_text_file(message_file, "r");
    if (!in) {
        put_printf("%sMessage lost!%s\n", colour::BrightRed, colour::Cyan);
        return false;
    }
    const std::string own = user_address();
    bool from = false;         // a From line with the caller's own address
    bool foreign_from = false; // a From line with any other address
    bool to = false;
    bool order = false; // a To line after the caller's From line
    bool subject = false;
    bool header_ended = false;
    std::string line;
    std::string value;
    // Whole lines: a piece of a long line must never be taken for the empty line that ends
    // the header, nor for a header line of its own.
    while (read_full_line(in.get(), line)) {
        if (line[0] == '\n') {
            header_ended = true;
            break;
        }
        if (header_field(line, "From", value)) {
            if (compare_nocase(parse_from_address(value).Address.c_str(), own.c_str()) == 0)
                from = true;
            else
                foreign_from = true;
        } else if (line.starts_with("To: ")) {
            to = true;
            if (from)
                order = true;
        } else if (line.starts_with("Subject: ")) {
            subject = true;
        }
    }
    in.reset();
    // A second From line would let the mail go out under someone else's name.
    if (foreign_from)
        from = false;

    if (!header_ended)
        put_printf("\n%sWarning: Blank line missing after header%s", colour::BrightRed,
                   colour::Cyan);
    if (!from)
        put_printf("\n%sError:   \"From: \" address missing%s", colour::BrightRed, colour::Cyan);
    if (!to)
        put_printf("\n%sError:   \"To: \" address missing%s", colour::BrightRed, colour::Cyan);
    if (!order)
        put_printf("\n%sError:   \"To: \" line must come after the \"From: \" line%s",
                   colour::BrightRed, colour::Cyan);
    if (!subject)
        put_printf("\n%sWarning: \"Subject: \" line missing%s", colour::BrightRed, colour::Cyan);
    return from && to && order;
}

std::string outgoing_mail(const std::string& text) {
    if (!has_eight_bit(text))
        return text;
    // The header's fields, each with its continuation lines, up to the empty line.
    std::vector<std::string> fields;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(at, end - at);
        if (is_empty_line(line))
            break;
        if ((line[0] == ' ' || line[0] == '\t') && !fields.empty())
            fields.back() += line;
        else
            fields.push_back(line);
        at = end;
    }
    const std::string body = text.substr(at);
    bool mime = has_eight_bit(body);
    for (const std::string& field : fields)
        mime = mime || (starts_nocase(field, "Subject:") && has_eight_bit(field));
    std::string out;
    for (const std::string& field : fields) {
        const bool declared = starts_nocase(field, "MIME-Version:") ||
                              starts_nocase(field, "Content-Type:") ||
                              starts_nocase(field, "Content-Transfer-Encoding:");
        if (mime && declared)
            continue;
        std::string converted = encoded_header_field(caller_text_in_utf8(field));
        if (converted.back() != '\n')
            converted += '\n'; // the header's last line, the text's end without a line end
        out += converted;
    }
    if (mime)
        out += Utf8MimeLines;
    return out + caller_text_in_utf8(body);
}

bool send_mail(const std::string& message_file) {
    put_printf("\n%sSending message...%s", colour::BrightCyan, colour::Cyan);
    add_uupc_user();
    // 8-bit text leaves in UTF-8, from a copy: the caller's own file stays in the caller's
    // set for another edit.
    std::string text;
    std::string sent_file = message_file;
    if (os::read_regular_file(message_file, text, static_cast<size_t>(64) << 20) == 0) {
        const std::string outgoing = outgoing_mail(text);
        if (outgoing != text) {
            sent_file = os::create_unique_file(user_directory(), "m");
            if (sent_file.empty() || os::write_file_beside(sent_file, outgoing) != 0) {
                if (!sent_file.empty())
                    std::remove(sent_file.c_str());
                put_printf("\n%sThe message could not be sent%s", colour::BrightRed, colour::Cyan);
                log_message(0, "Couldn't write the outgoing copy of %s", message_file.c_str());
                return false;
            }
        }
    }
    const char* transport = "rmail";
    int result = -1;
    if (Sys.MailTransport == MailTransportKind::Sendmail) {
        transport = "sendmail";
        std::string program = sendmail_program();
        if (program.empty()) {
            log_message(0, "No sendmail found on PATH or at %s", FallbackSendmail);
        } else {
            // -t: the addressees come from the To, Cc and Bcc lines; -oi: a line holding a
            // single dot is text, not the end of the message.
            log_message(5, "Sending with \"%s -t -oi\"", program.c_str());
            result = run_program(std::vector<std::string>{program, "-t", "-oi"}, sent_file);
        }
    } else {
        // rmail takes the addressees from the To and Cc lines of the file.
        // The path is one argument, whatever blanks the caller's folder name holds.
        result = run_program(std::vector<std::string>{"rmail", "-otf" + sent_file});
    }
    if (sent_file != message_file)
        std::remove(sent_file.c_str());
    put("\n");
    if (result != 0) {
        put_printf("\n%sThe message could not be sent%s", colour::BrightRed, colour::Cyan);
        log_message(0, "%s failed with result %d", transport, result);
        return false;
    }
    return true;
}
