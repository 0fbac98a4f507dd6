// Character-set conversion with the C library's iconv.
#include "posix/os.h"

#include <cerrno>
#include <clocale>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <map>
#include <utility>
#include <wchar.h>

namespace os {

namespace {

const iconv_t NoConverter = reinterpret_cast<iconv_t>(-1);

// Converters are opened once per pair of sets and kept for the rest of the process (the
// table is never destroyed, so a conversion made while the process ends still finds it).
iconv_t converter(const std::string& from, const std::string& to) {
    static auto& open = *new std::map<std::pair<std::string, std::string>, iconv_t>;
    auto key = std::make_pair(from, to);
    auto found = open.find(key);
    if (found != open.end())
        return found->second;
    iconv_t cd = ::iconv_open((to + "//TRANSLIT").c_str(), from.c_str());
    if (cd == NoConverter)
        cd = ::iconv_open(to.c_str(), from.c_str());
    open.emplace(key, cd);
    return cd;
}

// The C library transliterates by the tables of the current locale; the plain C locale has
// few (it gives "?" for an accented letter), so conversions run in C.UTF-8 when it exists.
locale_t transliteration_locale() {
    static locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return locale;
}

// The bytes of the broken UTF-8 sequence at text: its first byte and the continuation
// bytes after it (at most three).
size_t broken_utf8_length(const char* text, size_t left) {
    size_t length = 1;
    while (length < left && length < 4 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        ++length;
    return length;
}

bool is_utf8_name(const std::string& name) {
    return name == "UTF-8" || name == "utf-8" || name == "UTF8" || name == "utf8";
}

} // namespace

std::string locale_charset() {
    locale_t named = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (named == static_cast<locale_t>(0))
        return {};
    const char* codeset = ::nl_langinfo_l(CODESET, named);
    std::string name = codeset ? codeset : "";
    ::freelocale(named);
    return name;
}

bool charset_known(const std::string& name) {
    return !name.empty() && converter("UTF-8", name) != NoConverter &&
           converter(name, "UTF-8") != NoConverter;
}

bool convert_text(const std::string& from, const std::string& to, std::string_view text,
                  std::string& out) {
    iconv_t cd = converter(from, to);
    if (cd == NoConverter)
        return false;
    locale_t translit = transliteration_locale();
    locale_t previous = translit ? ::uselocale(translit) : static_cast<locale_t>(0);
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);

    out.clear();
    char* in = const_cast<char*>(text.data());
    size_t in_left = text.size();
    char buffer[1024];
    const bool from_utf8 = is_utf8_name(from);
    while (in_left > 0) {
        char* at = buffer;
        size_t room = sizeof buffer;
        size_t done = ::iconv(cd, &in, &in_left, &at, &room);
        int err = errno;
        out.append(buffer, static_cast<size_t>(at - buffer));
        if (done != static_cast<size_t>(-1) || err == E2BIG)
            continue;
        // A character that cannot be read or written is shown as "?", never dropped.
        size_t skip = from_utf8 ? broken_utf8_length(in, in_left) : 1;
        if (err == EINVAL || skip > in_left)
            skip = in_left;
        out += '?';
        in += skip;
        in_left -= skip;
        ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // The shift state back to its start, for sets that have one.
    char* at = buffer;
    size_t room = sizeof buffer;
    ::iconv(cd, nullptr, nullptr, &at, &room);
    out.append(buffer, static_cast<size_t>(at - buffer));
    if (translit)
        ::uselocale(previous);
    return true;
}

int character_columns(unsigned code) {
    if (code < 0x300)
        return 1; // Latin letters and signs: no wide or combining character below U+0300
    locale_t utf8 = transliteration_locale();
    if (!utf8)
        return 1;
    locale_t previous = ::uselocale(utf8);
    int columns = ::wcwidth(static_cast<wchar_t>(code));
    ::uselocale(previous);
    return columns < 0 ? 1 : columns;
}

} // namespace os
