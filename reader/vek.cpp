// vek, the interactive news reader: start-up, the command line and the one exit routine.
#include "reader/vek.h"

#include "common/control.h"
#include "common/exit.h"
#include "common/join.h"
#include "common/log.h"
#include "common/port.h"
#include "common/strings.h"
#include "common/user.h"
#include "posix/os.h"
#include "reader/dropfile.h"
#include "reader/loop.h"

#include <cstdio>
#include <cstdlib>

int PortHandle = 0;
std::time_t TimeLimitEnd = 0;
int LogLevelOverride = 0;
std::optional<std::string> UserIdOption;
std::optional<std::string> DropFilePath;

namespace {

constexpr const char* ModuleName = "vek";
// Options given on the command line win over the drop file.
bool PortGiven = false;
bool TimeGiven = false;
constexpr int VersionMinor = 0;
constexpr char VersionSuffix = '\xE1'; // shown as the beta sign on code page 437 screens

[[noreturn]] void show_build_date() {
    std::printf("Compiled on %s at %s", __DATE__, __TIME__);
    std::fflush(stdout);
    std::exit(0);
}

} // namespace

void usage() {
    std::fputs("\nUSAGE: vek {options}\n\n", stdout);
    std::fputs("  Options\n", stdout);
    std::fputs("   -p<handle>    The comm port handle to use for I/O (default stdin/stdout).\n",
               stdout);
    std::fputs("   -u<user-ID>   The user ID to use for retrieving current settings.\n", stdout);
    std::fputs("\n", stdout);
    std::fputs("VEK allows you to display messages in Usenet one message per file format.\n",
               stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
    std::exit(1);
}

void parse_options(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        if (word[0] != '-' && word[0] != '/')
            usage();
        const char* value = word + 2;
        switch (word[1]) {
        case 'p':
            PortHandle = static_cast<int>(read_decimal(value));
            PortGiven = true;
            break;
        case 'u':
            UserIdOption = std::string(value);
            break;
        case 't':
            TimeLimitEnd = os::now() + static_cast<std::time_t>(read_decimal(value)) * 60;
            TimeGiven = true;
            break;
        case 'D':
            DropFilePath = std::string(value);
            break;
        case 'x':
            LogLevelOverride = static_cast<int>(read_decimal(value));
            break;
        case 'd':
            // The directory word is consumed and has no further effect; as the last word
            // there is nothing to consume.
            if (i + 1 < argc)
                ++i;
            break;
        case 'V':
            show_build_date();
        case '\0': // a bare "-" or "/"
            break;
        default:
            usage();
        }
    }
}

void apply_drop_file() {
    if (!DropFilePath)
        return;
    DropFile drop;
    std::string error;
    if (!read_drop_file(*DropFilePath, drop, error)) {
        std::printf("Unable to use the drop file %s: %s\n", DropFilePath->c_str(), error.c_str());
        std::fflush(stdout);
        std::exit(1);
    }
    if (!PortGiven) {
        // Comm type 0 is the local console; a telnet handle of -1 means the door runs on
        // standard input and output.
        PortHandle = drop.CommType == 0 || drop.Handle < 0 ? 0 : drop.Handle;
        if (PortHandle != 0)
            RequestedLine.Telnet = drop.CommType == 2 ? 1 : 0;
    }
    if (!UserIdOption)
        UserIdOption = drop.UserHandle;
    if (!TimeGiven)
        TimeLimitEnd = os::now() + static_cast<std::time_t>(drop.MinutesLeft) * 60;
    // The node takes the place of TASK for the log file name and the BBS's user record.
    os::set_environment("TASK", std::to_string(drop.Node));
    RequestedLine.Ascii = drop.Emulation == 0;
}

void show_banner() {
    put_printf(
        "\n\x1b[1;40;31mV\x1b[1;40;35mE\x1b[1;40;34mK\x1b[1;40;36m [1.%02d%c]\x1b[0;40;36m\n",
        VersionMinor, VersionSuffix);
}

void finish(int errorlevel) {
    // Leave the caller's screen in white; after a lost carrier nothing more goes out.
    if (errorlevel != 2) {
        put("\x1b[0;40;37m", 10);
        port_flush();
    }
    if (UserLoaded) {
        save_user();
        update_user_join();
    }
    log_message(2, "Exiting with errorlevel %d\n", errorlevel);
    close_log();
    log_message(9, "%s, %d", ModuleName, __LINE__);
    std::fflush(nullptr);
    log_message(9, "%s, %d", ModuleName, __LINE__);
    if (errorlevel != 0)
        std::exit(errorlevel);
}

int vek_main(int argc, char** argv) {
    set_exit_routine(finish);
    std::printf("VEK [1.%02d%c]\n", VersionMinor, VersionSuffix);
    // The version line must come before anything the port writes to the same screen.
    std::fflush(stdout);

    parse_options(argc, argv);
    apply_drop_file();
    load_system_control();

    char banner[32];
    std::snprintf(banner, sizeof banner, "VEK [1.%02d%c]", VersionMinor, VersionSuffix);
    open_program_log(LogLevelOverride, banner, 1, 6);

    load_user(UserIdOption);
    port_setup(User.Cols, User.Rows, User.Hotkeys, PortHandle);
    read_join_file();
    reader_loop();

    finish(0);
    return 0;
}
