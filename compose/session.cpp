#include "compose/session.h"

#include "common/control.h"
#include "common/log.h"
#include "common/strings.h"
#include "common/user.h"
#include "line/dropfile.h"
#include "line/port.h"
#include "posix/os.h"

#include <cstdio>
#include <cstdlib>

namespace compose {

namespace {

// -u: the user ID for load_user; none lets it choose.
std::optional<std::string> UserIdArgument;
// -D: the DOOR32.SYS drop file (vek hands on its own); -p and -u win over it.
std::optional<std::string> DropFilePath;
bool PortGiven = false;

} // namespace

int PortHandle = 0;
int LogLevelOverride = 0;
std::string ReplyFile;
long ReplyOffset = 0;
std::string MailboxName = "news";
bool VerboseQuote = false;
std::string MessageFile;

std::string show_program_banner(const char* name, unsigned char suffix) {
    char banner[64];
    std::snprintf(banner, sizeof banner, "%s [1.%02d%c]", name, 0, suffix);
    std::printf("%s\n", banner);
    std::fflush(stdout);
    return banner;
}

void show_compile_date() {
    std::printf("Compiled on %s at %s", __DATE__, __TIME__);
    std::fflush(stdout);
    std::exit(0);
}

void parse_options(int argc, char** argv, const OptionRules& rules) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-' && arg[0] != '/')
            rules.Usage();
        for (const char* p = arg + 1; *p; ++p) {
            const char* value = p + 1;
            switch (*p) {
            case 'p':
                PortHandle = static_cast<int>(read_decimal(value));
                PortGiven = true;
                break;
            case 'D':
                DropFilePath = value;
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
            case 'e':
                if (!rules.ExpireRun)
                    rules.Usage();
                *rules.ExpireRun = true;
                continue; // the next character is another option letter
            case 'V':
                if (!rules.CapitalVFlips)
                    show_compile_date();
                [[fallthrough]];
            case 'v':
                VerboseQuote = !VerboseQuote;
                continue; // the next character is another option letter
            default:
                rules.Usage();
            }
            break; // a value option takes the rest of its argument
        }
    }
}

bool start_session(const std::string& banner, int level_line_level) {
    // The caller's rights are looked up here as vek looks them up, never taken as a value
    // from the command line or the environment.
    std::optional<int> security_level;
    if (DropFilePath) {
        DropFile drop = read_drop_file_or_exit(*DropFilePath);
        use_drop_file_line(drop, PortGiven, PortHandle);
        if (!UserIdArgument)
            UserIdArgument = drop.UserHandle;
        security_level = drop.Security;
    }
    load_system_control();
    open_program_log(LogLevelOverride, banner.c_str(), 2, level_line_level);
    load_user(UserIdArgument, security_level);
    port_setup(User.Cols, User.Rows, User.Hotkeys, PortHandle);

    // Created exclusively, mode 0600, in the caller's own directory.
    MessageFile = os::create_unique_file(user_directory(), "m");
    if (MessageFile.empty()) {
        log_message(1, "Couldn't open temporary file %s", (user_directory() + "/mXXXXXX").c_str());
        return false;
    }
    return true;
}

} // namespace compose
