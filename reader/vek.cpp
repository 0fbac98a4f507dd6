// vek, the interactive news reader: start-up and the one exit routine.
#include "reader/vek.h"

#include "common/colours.h"
#include "common/control.h"
#include "common/exit.h"
#include "common/log.h"
#include "common/user.h"
#include "line/detect.h"
#include "line/port.h"
#include "news/join.h"
#include "posix/os.h"
#include "reader/loop.h"
#include "reader/options.h"
#include "reader/version.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* ModuleName = "vek";

// The caller's line must be open before any file is: a file opened meanwhile would take its
// descriptor, and the caller's output would be written into it. A handle that is not open
// ends the run with errorlevel 1, told on standard error and in the log.
void check_port_handle() {
    const int handle = vek::PortHandle;
    if (handle == 0 || os::descriptor_open(handle))
        return;
    std::fprintf(stderr, "vek: the port handle %d is not an open descriptor\n", handle);
    std::fflush(stderr);
    // Now that the handle is known to be closed, the log may be opened to say so; nothing
    // is written to the line.
    load_system_control();
    char banner[32];
    std::snprintf(banner, sizeof banner, "VEK [1.%02d%c]", VersionMinor, VersionSuffix);
    open_program_log(vek::LogLevelOverride, banner, 1, 6);
    log_message(0, "vek: Port handle %d is not an open descriptor, exiting", handle);
    log_message(2, "Exiting with errorlevel 1\n");
    close_log();
    std::exit(1);
}

} // namespace

namespace vek {

void finish(int errorlevel) {
    // Leave the caller's screen in white; after a lost carrier nothing more goes out.
    if (errorlevel != 2) {
        put(colour::White, 10);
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

} // namespace vek

int vek_main(int argc, char** argv) {
    set_exit_routine(vek::finish);
    std::printf("VEK [1.%02d%c]\n", VersionMinor, VersionSuffix);
    // The version line must come before anything the port writes to the same screen.
    std::fflush(stdout);

    vek::parse_options(argc, argv);
    vek::apply_drop_file();
    check_port_handle();
    load_system_control();

    char banner[32];
    std::snprintf(banner, sizeof banner, "VEK [1.%02d%c]", VersionMinor, VersionSuffix);
    open_program_log(vek::LogLevelOverride, banner, 1, 6);

    load_user(vek::UserIdOption, vek::SecurityLevel);
    port_setup(User.Cols, User.Rows, User.Hotkeys, vek::PortHandle);
    // A caller who never chose a character set gets the one the terminal shows, for this run.
    // The console is never asked, nor a terminal that shows no escape sequences.
    if (Sys.DetectCharset && Port.Handle != 0 && !RequestedLine.Ascii && !User.CharsetChosen &&
        line_charset().empty())
        User.Charset = detect_terminal_charset();
    read_join_file();
    reader_loop();

    vek::finish(0);
    return 0;
}
