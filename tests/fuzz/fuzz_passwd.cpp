// The UUPC passwd look-up: the first line of the input is the user ID, the rest the passwd
// file. Two look-ups leave the file as a plain reading of its lines says they should: alone
// when a line's login field is the ID (any letter case), else with one line appended.
#include "common/control.h"
#include "common/user.h"
#include "fuzz_support.h"

#include <cctype>
#include <cstdint>

namespace {

bool same_nocase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Whether some line's login field (up to its first colon, without its line end) is the ID.
bool listed(const std::string& passwd, const std::string& id) {
    size_t at = 0;
    while (at < passwd.size()) {
        size_t end = passwd.find('\n', at);
        bool ended = end != std::string::npos;
        std::string line = passwd.substr(at, ended ? end - at : std::string::npos);
        at = ended ? end + 1 : passwd.size();
        if (ended && line.ends_with('\r'))
            line.pop_back(); // CR LF read as text
        size_t colon = line.find(':');
        std::string login = line.substr(0, colon);
        if (colon == std::string::npos && ended && login.ends_with('\r'))
            login.pop_back();
        if (same_nocase(login, id))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setup_process();
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t newline = input.find('\n');
    if (newline == std::string::npos)
        return 0;
    const std::string id = input.substr(0, newline);
    const std::string before = input.substr(newline + 1);
    if (!user_id_usable(id))
        return 0;

    Sys = SystemControl{};
    Sys.UserBase = "/u";
    Sys.UUPCPasswdFile = fuzz::scratch() + "/passwd";
    User = UserRecord{};
    User.UserId = id;
    User.FullName = "F N";
    fuzz::write_file(*Sys.UUPCPasswdFile, before);
    add_uupc_user();
    add_uupc_user();

    std::string expected = before;
    if (!listed(before, id)) {
        if (!expected.empty() && expected.back() != '\n')
            expected += '\n';
        expected += id + ":*:::F N:/u/" + id + "\n";
    }
    fuzz::check(fuzz::read_file(*Sys.UUPCPasswdFile) == expected,
                "the passwd file gets one line for a user it lacks, and none again");
    return 0;
}
