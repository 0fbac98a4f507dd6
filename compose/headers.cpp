// Header values written by vekpost and vekmail.
#include "compose/headers.h"

#include "common/charset.h"
#include "common/colours.h"
#include "common/control.h"
#include "common/log.h"
#include "common/strings.h"
#include "common/user.h"
#include "line/port.h"
#include "posix/os.h"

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

namespace {

// The set the caller's text is written in, as the C library names it.
std::string caller_text_charset() {
    return shows_bytes_as_they_are(User.Charset) ? std::string("CP437")
                                                 : charset_setting(User.Charset);
}

bool is_address_field(std::string_view name) {
    for (const char* address : {"From", "To", "Cc", "Bcc", "Reply-To", "Sender"})
        if (compare_nocase(std::string(name).c_str(), address) == 0)
            return true;
    return false;
}

std::string joined_words(const std::string& text) {
    std::string out;
    for (const std::string& word : encoded_words(text, "UTF-8"))
        out += (out.empty() ? "" : " ") + word;
    return out;
}

// An address value with its 8-bit comments, quoted names and bare name words encoded; the
// addresses themselves are left as they are.
std::string encoded_address_value(const std::string& value) {
    std::string out;
    std::string bare; // bare text since the last comment, quoted name or address
    auto flush_bare = [&] {
        out += has_eight_bit(bare) ? encode_header_text(bare, "UTF-8") : bare;
        bare.clear();
    };
    size_t i = 0;
    while (i < value.size()) {
        const char c = value[i];
        if (c == '(' || c == '"') {
            // A comment (nested ones included) or a quoted name, escapes kept.
            const char close = c == '(' ? ')' : '"';
            int depth = 0;
            size_t end = i;
            for (; end < value.size(); ++end) {
                if (value[end] == '\\') {
                    ++end;
                    continue;
                }
                if (c == '(' && value[end] == '(')
                    ++depth;
                else if (value[end] == close && (c == '(' ? --depth == 0 : end > i))
                    break;
            }
            if (end >= value.size()) {
                bare += value.substr(i);
                break;
            }
            flush_bare();
            const std::string inside = value.substr(i + 1, end - i - 1);
            if (!has_eight_bit(inside))
                out += value.substr(i, end - i + 1);
            else if (c == '(')
                out += "(" + joined_words(inside) + ")";
            else
                out += joined_words(inside); // a phrase of encoded words needs no quotes
            i = end + 1;
        } else if (c == '<') {
            size_t end = value.find('>', i);
            end = end == std::string::npos ? value.size() : end + 1;
            flush_bare();
            out += value.substr(i, end - i);
            i = end;
        } else {
            bare += c;
            ++i;
        }
    }
    flush_bare();
    return out;
}

} // namespace

bool caller_text_convertible() {
    return os::charset_known(caller_text_charset());
}

bool refuse_unconvertible_text(const std::string& message_file) {
    if (caller_text_convertible())
        return false;
    std::string text;
    if (os::read_regular_file(message_file, text, static_cast<size_t>(64) << 20) != 0 ||
        !has_eight_bit(text))
        return false;
    put_printf("\n%sYour character set %s cannot be converted to UTF-8: "
               "write your text in plain ASCII or choose another set%s",
               colour::BrightRed, User.Charset.c_str(), colour::Cyan);
    log_message(0, "Character set %s cannot be converted to UTF-8 - not sent",
                User.Charset.c_str());
    return true;
}

std::string caller_text_in_utf8(const std::string& text) {
    if (!has_eight_bit(text))
        return text;
    std::string utf8;
    if (os::convert_text(caller_text_charset(), "UTF-8", text, utf8))
        return utf8;
    utf8 = text;
    for (char& c : utf8)
        if (static_cast<unsigned char>(c) >= 0x80)
            c = '?';
    return utf8;
}

std::string encoded_header_field(const std::string& field) {
    if (!has_eight_bit(field))
        return field;
    // Unfolded: the line ends inside the field go, the blanks after them stay.
    std::string line;
    for (char c : field)
        if (c != '\n' && c != '\r')
            line += c;
    const size_t colon = line.find(':');
    if (colon == std::string::npos)
        return field;
    const std::string name = line.substr(0, colon);
    size_t start = line.find_first_not_of(" \t", colon + 1);
    if (start == std::string::npos)
        start = line.size();
    const std::string value = line.substr(start);
    const std::string encoded =
        is_address_field(name) ? encoded_address_value(value) : encode_header_text(value, "UTF-8");
    return line.substr(0, start) + encoded + "\n";
}
