// The caller's settings file: whatever it holds, load then save then load gives the same
// values, and from the second save on the file stays the same (the first may append missing
// keywords, and an appended "Hotkeys" line is written "HotKeys" when it is replaced).
#include "common/control.h"
#include "common/user.h"
#include "fuzz_support.h"

#include <cctype>
#include <cstdint>
#include <vector>

namespace {

// Every "%H:%M:%S  %d %b %y" stamp (the time of a save) as T, since saves differ in time.
std::string mask_times(const std::string& text) {
    static const std::string shape = "00:00:00  00 Aaa 00";
    std::string masked;
    for (size_t at = 0; at < text.size();) {
        bool fits = at + shape.size() <= text.size();
        for (size_t i = 0; fits && i < shape.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(text[at + i]);
            fits = shape[i] == '0'   ? std::isdigit(c) != 0
                   : shape[i] == 'A' ? std::isupper(c) != 0
                   : shape[i] == 'a' ? std::islower(c) != 0
                                     : c == static_cast<unsigned char>(shape[i]);
        }
        if (fits) {
            masked += 'T';
            at += shape.size();
        } else {
            masked += text[at++];
        }
    }
    return masked;
}

std::vector<std::string> values() {
    return {User.ShortName.value_or(""),
            User.FullName.value_or(""),
            User.Prompt.value_or(""),
            User.NewsGroup.value_or(""),
            mask_times(User.FirstUsed.value_or("")),
            std::to_string(User.Rows),
            std::to_string(User.Cols),
            std::to_string(User.Hotkeys),
            std::to_string(User.MoreAfterHeader),
            User.Charset};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setup_process();
    Sys = SystemControl{};
    Sys.UserBase = fuzz::scratch() + "/users";
    const std::string file = *Sys.UserBase + "/fz/User.Vek";
    fuzz::write_file(file, std::string(reinterpret_cast<const char*>(data), size));

    load_user(std::string("fz"));
    const std::vector<std::string> loaded = values();
    std::string saved;
    for (int run = 0; run < 3; ++run) {
        save_user();
        std::string now = mask_times(fuzz::read_file(file));
        if (run > 1)
            fuzz::check(now == saved, "a second save writes the same file");
        saved = now;
        load_user(std::string("fz"));
        fuzz::check(values() == loaded, "a saved file loads the same values");
    }
    return 0;
}
