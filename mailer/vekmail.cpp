// vekmail: start-up, options, the edit loop and the exit routine.
#include "mailer/vekmail.h"

#include "common/colours.h"
#include "common/control.h"
#include "common/exit.h"
#include "common/keys.h"
#include "common/log.h"
#include "common/port.h"
#include "common/strings.h"
#include "common/user.h"
#include "compose/editor.h"
#include "mailer/mail.h"
#include "posix/os.h"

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
            call_editor(MessageFile, PortHandle);
            acceptable = check_mail_header(MessageFile);
        }
        run_editor = true;
        if (acceptable)
            put_printf("\n%sA%sbort, %sE%sdit, or %sS%save [aEs] ? ", colour::BrightYellow,
                       colour::Cyan, colour::BrightYellow, colour::Cyan, colour::BrightYellow,
                       colour::Cyan);
        else
            put_printf("\n%sA%sbort or %sE%sdit [aE] ? ", colour::BrightYellow, colour::Cyan,
                       colour::BrightYellow, colour::Cyan);
        int key = get_key(1);
        if (key == 'a' || key == 'A') {
            std::remove(MessageFile.c_str());
            return;
        }
        if (!acceptable || (key != 's' && key != 'S'))
            continue;
        // A second try after a failed hand-over must not sign the message again.
        if (!signed_once) {
            append_signature(MessageFile, MailboxName, MailSignatures);
            signed_once = true;
        }
        if (send_mail(MessageFile)) {
            std::remove(MessageFile.c_str());
            return;
        }
        // Not sent: the message stays, and the caller chooses again.
        run_editor = false;
    }
}

} // namespace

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
            case 'V':
                VerboseQuote = !VerboseQuote;
                continue; // the next character is another option letter
            default:
                show_usage();
            }
            break; // a value option takes the rest of its argument
        }
    }
}

void finish(int errorlevel) {
    if (errorlevel != 2)
        put(colour::White);
    if (UserLoaded)
        save_user();
    log_message(2, "VEKMAIL Exiting with errorlevel %d", errorlevel);
    close_log();
    std::fflush(nullptr);
    if (errorlevel != 0)
        std::exit(errorlevel);
}

int vekmail_main(int argc, char** argv) {
    std::printf("VEKMAIL [%d.%02d%c]\n", VersionMajor, VersionMinor, VersionChar);
    std::fflush(stdout);
    parse_options(argc, argv);
    set_exit_routine(finish);

    load_system_control();
    if (Sys.LogFile) {
        open_log(Sys.LogFile->c_str());
        if (LogLevelOverride != 0)
            Sys.LogLevel = LogLevelOverride;
        set_log_level(Sys.LogLevel);
        log_message(2, "VEKMAIL [%d.%02d%c]", VersionMajor, VersionMinor, VersionChar);
        log_message(10, "Log level set to %d", Sys.LogLevel);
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
    bool composed = ReplyFile.empty()
                        ? compose_new_mail(MessageFile)
                        : quote_mail(ReplyFile, MessageFile, ReplyOffset, VerboseQuote);
    if (!composed) {
        // Nothing to send: the file made for the message is not left behind empty.
        std::remove(MessageFile.c_str());
        finish(0);
        return 0;
    }
    edit_loop();
    finish(0);
    return 0;
}
