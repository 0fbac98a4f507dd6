// vekmail's header check: a header it accepts has a From line with the caller's own
// address, and no line that a mailer would read as a sender line (any letter case, blanks
// before or after the colon) names anyone else. The header is read as a plain reader does:
// whole lines up to the first empty one, CR LF as LF.
#include "common/control.h"
#include "common/user.h"
#include "compose/reply.h"
#include "fuzz_support.h"
#include "mailer/mail.h"

#include <cctype>
#include <cstdint>
#include <cstring>

namespace {

// The value of a sender line, or false for any other line.
bool sender_value(const std::string& line, std::string& value) {
    if (line.size() < 4 || strncasecmp(line.c_str(), "from", 4) != 0)
        return false;
    size_t at = line.find_first_not_of(" \t", 4);
    if (at == std::string::npos || line[at] != ':')
        return false;
    at = line.find_first_not_of(" \t", at + 1);
    value = at == std::string::npos ? "" : line.substr(at);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setup_process();
    const std::string text(reinterpret_cast<const char*>(data), size);
    Sys = SystemControl{};
    Sys.Domain = "example.org";
    User = UserRecord{};
    User.UserId = "me";
    const std::string file = fuzz::scratch() + "/message";
    fuzz::write_file(file, text);

    bool accepted = check_mail_header(file);

    bool own = false;
    bool foreign = false;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? end : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        if (end != std::string::npos && line.ends_with('\r'))
            line.pop_back();
        if (line.empty() && end != std::string::npos)
            break; // the empty line that ends the header
        std::string value;
        if (!sender_value(line, value))
            continue;
        if (end != std::string::npos && value.ends_with('\r'))
            value.pop_back();
        std::string address = parse_from_address(value).Address;
        if (strcasecmp(address.c_str(), "me@example.org") == 0)
            own = true;
        else
            foreign = true;
    }
    if (accepted) {
        fuzz::check(own, "an accepted header has the caller's From line");
        fuzz::check(!foreign, "an accepted header has no sender line naming anyone else");
    }
    return 0;
}
