// The help viewer: whatever a help file holds (and the files it chains to, and whatever the
// caller types), the display ends, either with a stop code or because the caller's keys ran
// out (the run ends as on a lost carrier). The input is split at the first two "\x1e" bytes
// into the shown file, a second file "B.BBS" it may chain to, and the caller's keys. Names
// with a "/" are refused, so a file can only chain inside the scratch directory.
#include "common/control.h"
#include "line/port.h"
#include "common/user.h"
#include "fuzz_support.h"
#include "reader/vekhelp.h"

#include <cstdint>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setup_process();
    static const bool in_scratch = ::chdir(fuzz::scratch().c_str()) == 0;
    fuzz::check(in_scratch, "the scratch directory can be entered");
    std::string input(reinterpret_cast<const char*>(data), size);
    if (input.find('/') != std::string::npos)
        return 0;
    size_t first = input.find('\x1e');
    size_t second = first == std::string::npos ? first : input.find('\x1e', first + 1);
    std::string shown = input.substr(0, first);
    std::string chained =
        first == std::string::npos ? "" : input.substr(first + 1, second - first - 1);
    std::string keys = second == std::string::npos ? "" : input.substr(second + 1);
    fuzz::write_file(fuzz::scratch() + "/A.BBS", shown);
    fuzz::write_file(fuzz::scratch() + "/B.BBS", chained);
    fuzz::console_keys(keys);

    Port = PortSettings{};
    port_setup(80, 24, 1, 0);
    User = UserRecord{};
    User.Rows = 24;
    reset_help();
    try {
        int stop = show_help("A.BBS");
        fuzz::check(stop == HelpEnded || stop == HelpQuit || stop == HelpNoFile,
                    "a help display ends with a stop code");
    } catch (const fuzz::ProgramExit& e) {
        fuzz::check(e.errorlevel == 2, "a help display ends the run only when input ends");
        // The run would have ended here: the help file it had open is closed by hand.
        fuzz::close_files_in_scratch();
    }
    return 0;
}
