/*
 * Matches wildcard patterns, compares and recodes text byte by byte, and turns key letters,
 * privilege names and digits into numbers. The three public matchers only choose the folding and
 * UTF-8 switches of one template class, which is built anew for a single text and pattern and
 * started at position 0 of both. Folding there and in compare_nocase does not depend on the
 * locale.
 */
#include "common/strings.h"

#include "common/log.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

inline unsigned char fold(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

template <bool Fold> bool same(unsigned char a, unsigned char b) {
    return Fold ? fold(a) == fold(b) : a == b;
}

// The bytes of the character at t: in UTF-8 a lead byte and the continuation bytes it
// announces (as many as follow), else one byte.
template <bool Utf8> size_t character_length(const unsigned char* t) {
    if (!Utf8 || *t < 0xC2 || *t > 0xF4)
        return 1;
    const size_t want = *t >= 0xF0 ? 4 : *t >= 0xE0 ? 3 : 2;
    size_t length = 1;
    // A NUL is no continuation byte, so the count stops at the end of the text even when a
    // character is cut short: E2 82 AC gives 3, E2 82 followed by 'a' gives 2.
    while (length < want && (t[length] & 0xC0) == 0x80)
        ++length;
    return length;
}

// The matcher keeps the pairs (text position, star position) already found not to match:
// without them a pattern with many stars, typed by a caller as a search pattern, takes time
// that grows exponentially with the number of stars.
// With Utf8, "?" and the character after a "*" stand for whole UTF-8 characters.
template <bool Fold, bool Utf8 = false> class Matcher {
  public:
    Matcher(const unsigned char* text, const unsigned char* pattern)
        : text_(text), pattern_(pattern) {}

    // Walks both strings and calls itself only for a '*' with more pattern after it. With text
    // "jdoe2" and pattern "*e?", the star finds 'e' at 3 and calls match(4, 2); there '?' takes
    // the '2', both ends meet and the result is 1.
    int match(size_t ti, size_t pi) {
        for (;;) {
            const unsigned char* t = text_ + ti;
            const unsigned char* p = pattern_ + pi;
            if (*p == '\0')
                return *t == '\0';
            if (*p == '*') {
                // A star at the end takes whatever is left, even nothing, so "Rows: *" also
                // matches "Rows: ".
                if (p[1] == '\0')
                    return 1;
                if (known_to_fail(ti, pi))
                    return 0;
                const unsigned char x = p[1];
                const size_t x_length = x == '?' ? 1 : character_length<Utf8>(p + 1);
                for (size_t at = ti; text_[at]; at += character_length<Utf8>(text_ + at)) {
                    const size_t length = x == '?' ? character_length<Utf8>(text_ + at) : x_length;
                    if ((x == '?' || same_run(at, pi + 1, length)) &&
                        match(at + length, pi + 1 + x_length))
                        return 1;
                }
                // Recorded only after every starting place has failed; a success needs no record
                // because it returns through all the callers at once.
                remember_failure(ti, pi);
                return 0;
            }
            if (*t == '\0')
                return 0;
            if (*p == '?') {
                ti += character_length<Utf8>(t);
                ++pi;
                continue;
            }
            if (!same<Fold>(*t, *p))
                return 0;
            ++ti;
            ++pi;
        }
    }

  private:
    // The `length` bytes at text position ti equal those at pattern position pi.
    bool same_run(size_t ti, size_t pi, size_t length) const {
        // The NUL test comes first because the run may be longer than the text that is left; it
        // ends the loop before a read past the end.
        for (size_t i = 0; i < length; ++i)
            if (text_[ti + i] == '\0' || !same<Fold>(text_[ti + i], pattern_[pi + i]))
                return false;
        return true;
    }
    size_t index(size_t ti, size_t pi) {
        // The table is made at the first failure, so a match without one allocates nothing. The
        // extra row and column are for positions at the closing NULs. With a 3-byte pattern, text
        // position 2 and star position 1 give 2 * 4 + 1 = 9.
        if (failed_.empty()) {
            text_length_ = std::strlen(reinterpret_cast<const char*>(text_));
            pattern_length_ = std::strlen(reinterpret_cast<const char*>(pattern_));
            failed_.assign((text_length_ + 1) * (pattern_length_ + 1), 0);
        }
        return ti * (pattern_length_ + 1) + pi;
    }
    bool known_to_fail(size_t ti, size_t pi) {
        return failed_.empty() ? false : failed_[index(ti, pi)];
    }
    void remember_failure(size_t ti, size_t pi) { failed_[index(ti, pi)] = 1; }

    const unsigned char* text_;
    const unsigned char* pattern_;
    size_t text_length_ = 0;
    size_t pattern_length_ = 0;
    std::vector<unsigned char> failed_;
};

template <bool Fold> int match(const unsigned char* t, const unsigned char* p) {
    return Matcher<Fold>(t, p).match(0, 0);
}

} // namespace

int wildcard_match(const char* text, const char* pattern) {
    return match<true>(reinterpret_cast<const unsigned char*>(text),
                       reinterpret_cast<const unsigned char*>(pattern));
}

int wildcard_match_utf8(const char* text, const char* pattern) {
    return Matcher<true, true>(reinterpret_cast<const unsigned char*>(text),
                               reinterpret_cast<const unsigned char*>(pattern))
        .match(0, 0);
}

int wildcard_match_case(const char* text, const char* pattern) {
    return match<false>(reinterpret_cast<const unsigned char*>(text),
                        reinterpret_cast<const unsigned char*>(pattern));
}

bool starts_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

int compare_nocase(const char* a, const char* b) {
    auto s = reinterpret_cast<const unsigned char*>(a);
    auto t = reinterpret_cast<const unsigned char*>(b);
    while (*s && *t) {
        int d = fold(*s) - fold(*t);
        if (d != 0)
            return d;
        ++s;
        ++t;
    }
    // At least one string has ended here, so a text sorts before its own extensions: "jdoe"
    // against "jdoe2" gives 0 - 50.
    return *s - *t;
}

// Either letter case sets the same bit, repeats change nothing and other characters are skipped.
// 'X' reaches bit 31 (23 + 8), so the shifted 1 must be unsigned.
uint32_t parse_keys(const char* keys) {
    uint32_t bits = 0;
    for (auto p = reinterpret_cast<const unsigned char*>(keys); *p; ++p) {
        unsigned char c = *p;
        if (c >= '1' && c <= '8')
            bits |= 1u << (c - '0');
        else if (c >= 'A' && c <= 'X')
            bits |= 1u << (c - 'A' + 8);
        else if (c >= 'a' && c <= 'x')
            bits |= 1u << (c - 'a' + 8);
    }
    return bits;
}

int parse_privilege(const char* name) {
    switch (std::toupper(static_cast<unsigned char>(name[0]))) {
    case 'T':
        return -2;
    case 'D':
        return 0;
    case 'L':
        return 1;
    case 'N':
        return 2;
    case 'W':
        return 3;
    case 'P':
        return 4;
    case 'F':
        return 5;
    case 'E':
        return 6;
    case 'C':
        return 7;
    case 'A':
        return 8;
    case 'S':
        return 10;
    case 'H':
        return 11;
    // An empty name lands here too, as its first byte is the NUL.
    default:
        log_message(0, "Wierd privilege level \"%s\" - using \"Disgrace\"", name);
        return 0;
    }
}

namespace {
// Each half of the alphabet moves onto the other, so a second pass restores the text: 'a' becomes
// 'n', and 'n' becomes 'a'.
char rot13_char(char ch) {
    if ((ch >= 'a' && ch <= 'm') || (ch >= 'A' && ch <= 'M'))
        return ch + 13;
    if ((ch >= 'n' && ch <= 'z') || (ch >= 'N' && ch <= 'Z'))
        return ch - 13;
    return ch;
}
} // namespace

char* rot13(char* line) {
    for (char* p = line; *p; ++p)
        *p = rot13_char(*p);
    return line;
}

// Goes by the string's size, so bytes after an embedded NUL are changed too; the char* form stops
// at the NUL.
std::string& rot13(std::string& line) {
    for (char& ch : line)
        ch = rot13_char(ch);
    return line;
}

std::string concat_strings(const std::string& first, const std::string& second) {
    return first + second;
}

long read_decimal(const char* text) {
    return std::strtol(text, nullptr, 10);
}
