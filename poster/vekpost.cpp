// vekpost: start-up, options, the edit loop and the exit routine.
#include "poster/vekpost.h"

#include "common/colours.h"
#include "common/control.h"
#include "common/exit.h"
#include "common/log.h"
#include "common/strings.h"
#include "common/user.h"
#include "compose/deadtext.h"
#include "compose/editor.h"
#include "compose/headers.h"
#include "compose/reply.h"
#include "compose/session.h"
#include "line/keys.h"
#include "line/port.h"
#include "news/rights.h"
#include "posix/os.h"
#include "poster/feeds.h"
#include "poster/store.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr unsigned char VersionChar = 0xE1;

[[noreturn]] void show_usage() {
    std::fputs("\nUSAGE: vekpost {options}\n\n"
               "  Options\n"
               "   -p<handle>    The comm port handle to use for I/O (default stdin/stdout).\n"
               "   -u<user-ID>   The user ID to use for retrieving current settings.\n"
               "   -x<level>     The log level to use instead of the control file's.\n"
               "   -f<filename>  The name of the file containing the article being answered.\n"
               "   -o<offset>    The start of message offset within the file (for mail files)\n"
               "   -s<mailbox>   The mailbox (group) name that selects the signature file.\n"
               "   -v            Verbose - quote entire header in new message.\n"
               "   -e            Expire every group by its keep count (no caller; for cron).\n"
               "   -V            Show when this program was compiled.\n"
               "\n"
               "VEKPOST allows you to post new articles and follow-ups to usenet articles.\n"
               "\n",
               stdout);
    std::fflush(stdout);
    std::exit(1);
}

// The Abort/Edit/Save loop. Returns when the caller has aborted or the article is stored.
void edit_loop(const ArticleHeader& answered) {
    bool run_editor = true;
    bool signed_once = false;
    while (true) {
        if (run_editor)
            call_editor(compose::MessageFile, compose::PortHandle);
        run_editor = true;
        put_printf("\n%sA%sbort, %sE%sdit, or %sS%save [aEs] ? ", colour::BrightYellow,
                   colour::Cyan, colour::BrightYellow, colour::Cyan, colour::BrightYellow,
                   colour::Cyan);
        int key = get_prompt_key(1);
        if (key == 'a' || key == 'A') {
            std::remove(compose::MessageFile.c_str());
            return;
        }
        if (key != 's' && key != 'S')
            continue;

        // An editor that failed or was left without saving can leave nothing behind.
        if (message_is_empty(compose::MessageFile)) {
            put_printf("\n%sThe message is empty: there is nothing to post%s", colour::BrightRed,
                       colour::Cyan);
            log_message(3, "Message file %s is empty - not posted", compose::MessageFile.c_str());
            run_editor = false;
            continue;
        }
        // The table's access rights hold whatever the Newsgroups line was edited to.
        std::string refused = refused_group(compose::MessageFile);
        if (!refused.empty()) {
            put_printf("\n%sPosting to %s%s%s is not allowed%s", colour::BrightRed,
                       colour::BrightCyan, refused.c_str(), colour::BrightRed, colour::Cyan);
            log_message(5, "User not allowed to post to %s", refused.c_str());
            run_editor = false;
            continue;
        }
        if (refuse_unconvertible_text(compose::MessageFile)) {
            run_editor = false;
            continue;
        }
        if (!signed_once) {
            append_signature(compose::MessageFile, compose::MailboxName, NewsSignatures);
            signed_once = true;
        }
        int stored = 0;
        std::optional<ArticleHeader> posted = post_article(compose::MessageFile, answered, &stored);
        if (posted && stored == 0) {
            // Nothing was stored: the caller's text stays for another try.
            put_printf("\n%sThe article could not be stored%s", colour::BrightRed, colour::Cyan);
            log_message(0, "Article not stored in any group");
            run_editor = false;
            continue;
        }
        std::remove(compose::MessageFile.c_str());
        return;
    }
}

} // namespace

namespace vekpost {

void finish(int errorlevel) {
    // A run that ends with the caller gone (lost carrier, hang-up or termination signal, idle
    // caller) keeps what the caller wrote.
    if (errorlevel == 2)
        keep_unfinished_message(compose::MessageFile, DeadArticle);
    close_article_queues();
    if (UserLoaded)
        save_user();
    log_message(2, "VEKPOST Exiting with errorlevel %d", errorlevel);
    close_log();
    std::fflush(nullptr);
    if (errorlevel != 0)
        std::exit(errorlevel);
}

} // namespace vekpost

int vekpost_main(int argc, char** argv) {
    std::string banner = compose::show_program_banner("VEKPOST", VersionChar);
    bool expire_run = false;
    compose::parse_options(argc, argv, compose::OptionRules{false, show_usage, &expire_run});
    set_exit_routine(vekpost::finish);

    if (expire_run) {
        // No caller, no line, no editor: the whole spool is expired by the keep counts.
        load_system_control();
        open_program_log(compose::LogLevelOverride, banner.c_str(), 2, 6);
        log_message(2, "Expiry run for the whole spool");
        const int errorlevel = expire_spool();
        vekpost::finish(errorlevel);
        return errorlevel;
    }

    if (!compose::start_session(banner, 6)) {
        vekpost::finish(0);
        return 0;
    }
    // The checks that vek makes before it starts vekpost, made again: vekpost can be started
    // by other means.
    if (!answer_allowed(Answer::Article, User.NewsGroup.value_or("")) ||
        (!compose::ReplyFile.empty() && !answered_article_readable(compose::ReplyFile))) {
        std::remove(compose::MessageFile.c_str());
        vekpost::finish(0);
        return 0;
    }
    // The six unique characters of the file name also make the Message-ID unique.
    MessageIdUnique = compose::MessageFile.substr(compose::MessageFile.size() - 6);

    log_message(9, "%s, %d", "vekpost", __LINE__);
    std::optional<ArticleHeader> answered =
        compose::ReplyFile.empty() ? compose_new_article(compose::MessageFile)
                                   : compose_followup(compose::ReplyFile, compose::MessageFile,
                                                      compose::ReplyOffset, compose::VerboseQuote);
    if (!answered) {
        std::remove(compose::MessageFile.c_str());
        vekpost::finish(0);
        return 0;
    }
    edit_loop(*answered);
    vekpost::finish(0);
    return 0;
}
