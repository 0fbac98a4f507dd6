// vek's command line: option words, the DOOR32.SYS drop file and the usage text.
#include "reader/options.h"

#include "common/strings.h"
#include "line/dropfile.h"
#include "line/port.h"
#include "posix/os.h"

#include <cstdio>
#include <cstdlib>

namespace vek {

int PortHandle = 0;
// An absolute time in seconds, not a duration; 0 until -t or a drop file sets it.
std::time_t TimeLimitEnd = 0;
int LogLevelOverride = 0;
// Stays empty without -u; a bare -u stores an empty string, which still counts as given and keeps
// the drop file's handle out.
std::optional<std::string> UserIdOption;
std::optional<std::string> DropFilePath;
std::optional<int> SecurityLevel;

namespace {
// Options given on the command line win over the drop file.
bool PortGiven = false;
bool TimeGiven = false;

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

// Values are joined to their letter, as in -p5; a repeated option overwrites the earlier one.
void parse_options(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        // An empty word also ends here, because usage() exits, so word[1] is never read past its
        // terminating zero.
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
            // Minutes become seconds from now: -t30 ends 1800 seconds after this line runs.
            TimeLimitEnd = os::now() + static_cast<std::time_t>(read_decimal(value)) * 60;
            TimeGiven = true;
            break;
        case 'D':
            DropFilePath = std::string(value);
            break;
        case 'x':
            LogLevelOverride = static_cast<int>(read_decimal(value));
            break;
        // Unlike the others, -d takes the next word whatever it holds: in "-d -p5" the port option
        // is skipped.
        case 'd':
            // The directory word is consumed and has no further effect; as the last word
            // there is nothing to consume.
            if (i + 1 < argc)
                ++i;
            break;
        case 'V':
            // Needs no break, since the call exits the program.
            show_build_date();
        case '\0': // a bare "-" or "/"
            break;
        default:
            usage();
        }
    }
}

// Has to run after parse_options, which fills in the path and the flags tested here; without -D
// nothing changes.
void apply_drop_file() {
    if (!DropFilePath)
        return;
    DropFile drop = read_drop_file_or_exit(*DropFilePath);
    use_drop_file_line(drop, PortGiven, PortHandle);
    if (!UserIdOption)
        UserIdOption = drop.UserHandle;
    if (!TimeGiven)
        TimeLimitEnd = os::now() + static_cast<std::time_t>(drop.MinutesLeft) * 60;
    // Set without a test, as no command line option gives a security level.
    SecurityLevel = drop.Security;
}

} // namespace vek
