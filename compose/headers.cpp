// Header values written by vekpost and vekmail.
#include "compose/headers.h"

#include "common/control.h"
#include "common/user.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// Characters of an unquoted local part besides letters and digits (RFC 5322 atext).
bool is_atext(unsigned char c) {
    return c < 0x80 && (std::isalnum(c) || std::strchr("!#$%&'*+-/=?^_`{|}~", c)) && c != 0;
}

// Characters that stand for themselves in a "Q" encoded word anywhere in a header, comments
// and phrases included (RFC 2047 5(3)).
bool is_q_plain(unsigned char c) {
    return c < 0x80 && (std::isalnum(c) || std::strchr("!*+-/", c)) && c != 0;
}

std::string upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The "Q" form of one byte.
std::string q_encoded(unsigned char c) {
    static const char Hex[] = "0123456789ABCDEF";
    if (c == ' ')
        return "_";
    if (is_q_plain(c))
        return std::string(1, static_cast<char>(c));
    return std::string{'=', Hex[c >> 4], Hex[c & 15]};
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

std::string address_local_part(const std::string& user_id) {
    std::string local;
    for (size_t i = 0; i < user_id.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(user_id[i]);
        if (c == '.') {
            bool at_end = i + 1 == user_id.size();
            local += (local.empty() || local.back() == '.' || at_end) ? '_' : '.';
        } else {
            local += is_atext(c) ? static_cast<char>(c) : '_';
        }
    }
    return local;
}

std::string user_address() {
    return address_local_part(User.UserId) + "@" + Sys.Domain.value_or("");
}

bool has_eight_bit(const std::string& text) {
    for (unsigned char c : text)
        if (c >= 0x80)
            return true;
    return false;
}

std::vector<std::string> encoded_words(const std::string& text, const std::string& mime_charset,
                                       size_t first_longest) {
    size_t longest = std::min<size_t>(first_longest, 75);
    const std::string head = "=?" + mime_charset + "?Q?";
    const std::string tail = "?=";
    const bool utf8 = upper(mime_charset) == "UTF-8";
    std::vector<std::string> words;
    std::string word;
    size_t i = 0;
    while (i < text.size()) {
        // One character: a single byte, or in UTF-8 a lead byte with its continuation bytes.
        size_t end = i + 1;
        if (utf8)
            while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
                ++end;
        std::string piece;
        for (size_t k = i; k < end; ++k)
            piece += q_encoded(static_cast<unsigned char>(text[k]));
        if (!word.empty() && head.size() + word.size() + piece.size() + tail.size() > longest) {
            words.push_back(head + word + tail);
            word.clear();
            longest = 75;
        }
        word += piece;
        i = end;
    }
    if (!word.empty())
        words.push_back(head + word + tail);
    return words;
}

std::string encode_header_text(const std::string& value, const std::string& mime_charset) {
    size_t first = std::string::npos;
    size_t last = 0;
    for (size_t i = 0; i < value.size(); ++i) {
        if (static_cast<unsigned char>(value[i]) >= 0x80) {
            if (first == std::string::npos)
                first = i;
            last = i;
        }
    }
    if (first == std::string::npos)
        return value;
    // Whole words are encoded: the blank before the first and after the last stay outside.
    while (first > 0 && !is_blank(value[first - 1]))
        --first;
    size_t end = last + 1;
    while (end < value.size() && !is_blank(value[end]))
        ++end;
    std::string result = value.substr(0, first);
    // "Subject: " stands before the value: judge the line length from there.
    size_t column = std::strlen("Subject: ") + result.size();
    bool first_word = true;
    // The first encoded word is made short enough to stand on the Subject line itself.
    const size_t room = column < 78 - 20 ? 78 - column : 75;
    for (const std::string& word :
         encoded_words(value.substr(first, end - first), mime_charset, room)) {
        if (!first_word) {
            // Blanks between two encoded words are not part of the text: a fold is as good.
            if (column + 1 + word.size() > 78) {
                result += "\n ";
                column = 1;
            } else {
                result += ' ';
                ++column;
            }
        }
        result += word;
        column += word.size();
        first_word = false;
    }
    return result + value.substr(end);
}

std::vector<std::string> header_words(const std::string& value) {
    std::vector<std::string> words;
    size_t p = 0;
    while ((p = value.find_first_not_of(" \t\r\n", p)) != std::string::npos) {
        size_t end = value.find_first_of(" \t\r\n", p);
        words.push_back(value.substr(p, end == std::string::npos ? end : end - p));
        p = end;
    }
    return words;
}

std::vector<std::string> trim_references(const std::vector<std::string>& ids) {
    constexpr size_t Longest = 998;
    std::vector<std::string> kept = ids;
    size_t length = std::strlen("References:");
    for (const std::string& id : kept)
        length += 1 + id.size();
    // Dropped from the second one on: the first (the thread's start) and the last three (the
    // nearest ancestors) stay.
    while (length > Longest && kept.size() > 4) {
        length -= 1 + kept[1].size();
        kept.erase(kept.begin() + 1);
    }
    return kept;
}

std::string folded_header_line(const std::string& name, const std::vector<std::string>& words) {
    constexpr size_t Longest = 78;
    std::string line = name + ":";
    size_t column = line.size();
    for (const std::string& word : words) {
        if (column > name.size() + 1 && column + 1 + word.size() > Longest) {
            line += "\n";
            column = 0;
        }
        line += ' ';
        line += word;
        column += 1 + word.size();
    }
    return line + "\n";
}
