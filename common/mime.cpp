// MIME decoding and character-set conversion for the reader and the quoting of replies.
#include "common/mime.h"

#include "posix/os.h"

#include <cctype>

namespace {

std::string upper(std::string_view text) {
    std::string result(text);
    // The cast matters: toupper is undefined for negative values, which bytes above 127 become
    // where char is signed.
    for (char& c : result)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

} // namespace

// Trims and upper-cases the typed name, so " latin1 " becomes "LATIN1" and then "ISO-8859-1"; an
// unknown or blank-only name that os::charset_known rejects gives an empty string.
std::string charset_setting(std::string_view typed) {
    while (!typed.empty() && std::isspace(static_cast<unsigned char>(typed.front())))
        typed.remove_prefix(1);
    while (!typed.empty() && std::isspace(static_cast<unsigned char>(typed.back())))
        typed.remove_suffix(1);
    const std::string name = upper(typed);
    struct Alias {
        const char* name;
        const char* setting;
    };
    static const Alias aliases[] = {
        {"UTF-8", "UTF-8"},           {"UTF8", "UTF-8"},        {"CP437", "CP437"},
        {"IBM437", "CP437"},          {"437", "CP437"},         {"ISO-8859-1", "ISO-8859-1"},
        {"ISO8859-1", "ISO-8859-1"},  {"LATIN1", "ISO-8859-1"}, {"LATIN-1", "ISO-8859-1"},
        {"ISO_8859-1", "ISO-8859-1"}, {"ASCII", "ASCII"},       {"US-ASCII", "ASCII"},
    };
    // Aliases are tried before the system is asked, so that "UTF8" yields "UTF-8" even if the
    // system knows both spellings.
    for (const Alias& alias : aliases)
        if (name == alias.name)
            return alias.setting;
    if (os::charset_known(name))
        return name;
    return {};
}

std::string mime_charset_name(const std::string& setting) {
    const std::string name = charset_setting(setting);
    if (name == "CP437")
        return "IBM437";
    if (name == "ASCII")
        return "US-ASCII";
    // A setting that charset_setting does not recognise is passed through exactly as given,
    // untrimmed and in its own case.
    return name.empty() ? setting : name;
}
