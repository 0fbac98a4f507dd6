// vekmail: start-up, options, the edit loop and the exit routine.
#include "mailer/vekmail.h"

#include "common/colours.h"
#include "common/control.h"
#include "common/exit.h"
#include "common/log.h"
#include "common/strings.h"
#include "common/user.h"
#include "compose/deadtext.h"
#include "compose/editor.h"
#include "compose/headers.h"
#include "compose/session.h"
#include "line/keys.h"
#include "line/port.h"
#include "mailer/mail.h"
#include "news/rights.h"
#include "posix/os.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr unsigned char VersionChar = 0xE0;

[[noreturn]] void show_usage() {
    std::fputs("\nUSAGE: vekmail {options}\n\n"
               "  Options\n"
               "   -p<handle>    The comm port handle to use for I/O (default stdin/stdout).\n"
               "   -u<user-ID>   The user ID to use for retrieving current settings.\n"
               "   -f<filename>  The name of the file containing the message being replied to\n"
               "   -o<offset>    The start of message offset within the file (for mail files)\n"
               "   -V            Verbose - quote entire header in new message.\n"
               "\n"
               "VEKMAIL allows you to reply via mail to mail or usenet messages.\n"
               "\n",
               stdout);
    std::fflush(stdout);
    std::exit(1);
}

// The Abort/Edit/Save loop. Returns when the caller has aborted or the mail is handed over.
void edit_loop() {
    bool run_editor = true;
    bool acceptable = false;
    bool signed_once = false;
    while (true) {
        if (run_editor) {
            call_editor(compose::MessageFile, compose::PortHandle);
            mark_message_kept(false);
            acceptable = check_mail_header(compose::MessageFile);
        }
        run_editor = true;
        if (acceptable)
            put_printf("\n%sA%sbort, %sE%sdit, or %sS%save [aEs] ? ", colour::BrightYellow,
                       colour::Cyan, colour::BrightYellow, colour::Cyan, colour::BrightYellow,
                       colour::Cyan);
        else
            put_printf("\n%sA%sbort or %sE%sdit [aE] ? ", colour::BrightYellow, colour::Cyan,
                       colour::BrightYellow, colour::Cyan);
        int key = get_prompt_key(1);
        if (key == 'a' || key == 'A') {
            std::remove(compose::MessageFile.c_str());
            return;
        }
        if (!acceptable || (key != 's' && key != 'S'))
            continue;
        if (refuse_unconvertible_text(compose::MessageFile)) {
            run_editor = false;
            continue;
        }
        // A second try after a failed hand-over must not sign the message again.
        if (!signed_once) {
            append_signature(compose::MessageFile, compose::MailboxName, MailSignatures);
            signed_once = true;
        }
        if (send_mail(compose::MessageFile)) {
            std::remove(compose::MessageFile.c_str());
            return;
        }
        // Not sent: the text is kept in dead.letter at once, so that neither an abort nor the
        // end of the call loses it; the message stays, and the caller chooses again.
        std::string kept = keep_dead_text(compose::MessageFile, DeadLetter);
        if (!kept.empty()) {
            tell_text_kept(kept);
            mark_message_kept(true);
        }
        run_editor = false;
    }
}

} // namespace

namespace vekmail {

void finish(int errorlevel) {
    // A run that ends with the caller gone (lost carrier, hang-up or termination signal, idle
    // caller) keeps what the caller wrote.
    if (errorlevel == 2)
        keep_unfinished_message(compose::MessageFile, DeadLetter);
    if (errorlevel != 2) {
        put(colour::White);
        port_flush();
    }
    if (UserLoaded)
        save_user();
    log_message(2, "VEKMAIL Exiting with errorlevel %d", errorlevel);
    close_log();
    std::fflush(nullptr);
    if (errorlevel != 0)
        std::exit(errorlevel);
}

} // namespace vekmail

int vekmail_main(int argc, char** argv) {
    std::string banner = compose::show_program_banner("VEKMAIL", VersionChar);
    compose::parse_options(argc, argv, compose::OptionRules{true, show_usage});
    set_exit_routine(vekmail::finish);

    if (!compose::start_session(banner, 10)) {
        vekmail::finish(0);
        return 0;
    }
    // The check that vek makes before it starts vekmail, made again: vekmail can be started by
    // other means.
    if (!answer_allowed(Answer::Mail, "") ||
        (!compose::ReplyFile.empty() && !answered_article_readable(compose::ReplyFile))) {
        std::remove(compose::MessageFile.c_str());
        vekmail::finish(0);
        return 0;
    }
    bool composed = compose::ReplyFile.empty()
                        ? compose_new_mail(compose::MessageFile)
                        : quote_mail(compose::ReplyFile, compose::MessageFile, compose::ReplyOffset,
                                     compose::VerboseQuote);
    if (!composed) {
        // Nothing to send: the file made for the message is not left behind empty.
        std::remove(compose::MessageFile.c_str());
        vekmail::finish(0);
        return 0;
    }
    edit_loop();
    vekmail::finish(0);
    return 0;
}
