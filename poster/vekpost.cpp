// vekpost: start-up, options, the edit loop and the exit routine.
#include "poster/vekpost.h"

#include "common/control.h"
#include "common/exit.h"
#include "common/keys.h"
#include "common/log.h"
#include "common/port.h"
#include "common/strings.h"
#include "common/user.h"
#include "compose/colours.h"
#include "compose/editor.h"
#include "compose/reply.h"
#include "posix/os.h"
#include "poster/feeds.h"
#include "poster/store.h"

#include <cstdio>
#include <cstdlib>

std::optional<std::string> UserIdArgument;
int PortHandle = 0;
int LogLevelOverride = 0;
std::string ReplyFile;
long ReplyOffset = 0;
std::string MailboxName = "news";
bool VerboseQuote = false;
std::string MessageFile;

namespace {

constexpr int VersionMajor = 1;
constexpr int VersionMinor = 0;
constexpr unsigned char VersionChar = 0xE1;

void show_usage() {
    std::fputs("\nUSAGE: vekpost {options}\n\n"
               "  Options\n"
               "   -p<handle>    The comm port handle to use for I/O (default stdin/stdout).\n"
               "   -u<user-ID>   The user ID to use for retrieving current settings.\n"
               "   -x<level>     The log level to use instead of the control file's.\n"
               "   -f<filename>  The name of the file containing the article being answered.\n"
               "   -o<offset>    The start of message offset within the file (for mail files)\n"
               "   -s<mailbox>   The mailbox (group) name that selects the signature file.\n"
               "   -v            Verbose - quote entire header in new message.\n"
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
            call_editor(MessageFile, PortHandle);
        run_editor = true;
        put_printf("\n%sA%sbort, %sE%sdit, or %sS%save [aEs] ? ", colour::BrightYellow,
                   colour::Cyan, colour::BrightYellow, colour::Cyan, colour::BrightYellow,
                   colour::Cyan);
        int key = get_key(1);
        if (key == 'a' || key == 'A') {
            std::remove(MessageFile.c_str());
            return;
        }
        if (key != 's' && key != 'S')
            continue;

        // The table's access rights hold whatever the Newsgroups line was edited to.
        std::string refused = refused_group(MessageFile);
        if (!refused.empty()) {
            put_printf("\n%sPosting to %s%s%s is not allowed%s", colour::BrightRed,
                       colour::BrightCyan, refused.c_str(), colour::BrightRed, colour::Cyan);
            log_message(5, "User not allowed to post to %s", refused.c_str());
            run_editor = false;
            continue;
        }
        if (!signed_once) {
            append_signature(MessageFile, MailboxName, NewsSignatures);
            signed_once = true;
        }
        int stored = 0;
        std::optional<ArticleHeader> posted = post_article(MessageFile, answered, &stored);
        if (posted && stored == 0) {
            // Nothing was stored: the caller's text stays for another try.
            put_printf("\n%sThe article could not be stored%s", colour::BrightRed, colour::Cyan);
            log_message(0, "Article not stored in any group");
            run_editor = false;
            continue;
        }
        std::remove(MessageFile.c_str());
        return;
    }
}

} // namespace

void show_compile_date() {
    std::printf("Compiled on %s at %s", __DATE__, __TIME__);
    std::fflush(stdout);
    std::exit(0);
}

void parse_options(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-' && arg[0] != '/')
            show_usage();
        for (const char* p = arg + 1; *p; ++p) {
            const char* value = p + 1;
            switch (*p) {
            case 'p':
                PortHandle = static_cast<int>(read_decimal(value));
                break;
            case 'u':
                UserIdArgument = value;
                break;
            case 'x':
                LogLevelOverride = static_cast<int>(read_decimal(value));
                break;
            case 'f':
                ReplyFile = value;
                break;
            case 'o':
                ReplyOffset = read_decimal(value);
                break;
            case 's':
                MailboxName = value;
                break;
            case 'v':
                VerboseQuote = !VerboseQuote;
                continue; // the next character is another option letter
            case 'V':
                show_compile_date();
                break;
            default:
                show_usage();
            }
            break; // a value option takes the rest of its argument
        }
    }
}

void finish(int errorlevel) {
    close_article_queues();
    if (UserLoaded)
        save_user();
    log_message(2, "VEKPOST Exiting with errorlevel %d", errorlevel);
    close_log();
    std::fflush(nullptr);
    if (errorlevel != 0)
        std::exit(errorlevel);
}

int vekpost_main(int argc, char** argv) {
    std::printf("VEKPOST [%d.%02d%c]\n", VersionMajor, VersionMinor, VersionChar);
    std::fflush(stdout);
    parse_options(argc, argv);
    set_exit_routine(finish);

    load_system_control();
    if (Sys.LogFile) {
        open_log(Sys.LogFile->c_str());
        if (LogLevelOverride != 0)
            Sys.LogLevel = LogLevelOverride;
        set_log_level(Sys.LogLevel);
        log_message(2, "VEKPOST [%d.%02d%c]", VersionMajor, VersionMinor, VersionChar);
        log_message(6, "Log level set to %d", Sys.LogLevel);
    }
    load_user(UserIdArgument);
    port_setup(User.Cols, User.Rows, User.Hotkeys, PortHandle);

    // Created exclusively, mode 0600, in the caller's own directory.
    MessageFile = os::create_unique_file(user_directory(), "m");
    if (MessageFile.empty()) {
        log_message(1, "Couldn't open temporary file %s", (user_directory() + "/mXXXXXX").c_str());
        finish(0);
        return 0;
    }
    // The six unique characters of the file name also make the Message-ID unique.
    MessageIdUnique = MessageFile.substr(MessageFile.size() - 6);

    log_message(9, "%s, %d", "vekpost", __LINE__);
    std::optional<ArticleHeader> answered =
        ReplyFile.empty() ? compose_new_article(MessageFile)
                          : compose_followup(ReplyFile, MessageFile, ReplyOffset, VerboseQuote);
    if (!answered) {
        std::remove(MessageFile.c_str());
        finish(0);
        return 0;
    }
    edit_loop(*answered);
    finish(0);
    return 0;
}
