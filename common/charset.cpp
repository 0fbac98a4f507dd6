/*
 * Turns character set names, however typed, into the one spelling the settings keep, and answers
 * questions about that spelling. A name is trimmed and put in capitals, looked up in an alias
 * table, then offered to the operating-system layer; the other two public functions rest on
 * charset_setting.
 */
#include "common/charset.h"

#include "posix/os.h"

#include <cctype>

namespace {

// The name in capitals without the blanks around it.
std::string upper_trimmed(std::string_view text) {
    // The cast matters: a byte above 127 may be a negative char, for which isspace is undefined.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    std::string result(text);
    for (char& c : result)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

} // namespace

std::string charset_setting(std::string_view typed) {
    const std::string name = upper_trimmed(typed);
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
    // The aliases go first, so " latin1 " ends as ISO-8859-1; only a name outside the table is put
    // to the system.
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
    // A name that nothing recognises passes through as it was given.
    return name.empty() ? setting : name;
}

bool shows_bytes_as_they_are(const std::string& charset) {
    if (charset == "CP437")
        return true;
    const std::string setting = charset_setting(charset);
    return setting.empty() || setting == "CP437";
}
