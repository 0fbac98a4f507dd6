// MIME decoding and character-set conversion for the reader and the quoting of replies.
#include "news/mime.h"

#include "common/charset.h"
#include "common/control.h"
#include "common/strings.h"
#include "news/terminal_text.h"

#include "posix/os.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace {

// Multiparts inside multiparts deeper than this are named, not opened.
constexpr int MaxDepth = 8;

// Small letters by the C library's rules for single bytes. The cast matters: tolower on a negative
// char is undefined, and 8-bit bytes are negative where char is signed.
std::string lower(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

std::string upper(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

// Takes blanks, tabs, CR and LF off both ends. The result is a view into the same characters, so
// it must not outlive the string that text refers to.
std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

bool is_ascii(std::string_view text) {
    // Eight bytes at a time: every header line the reader reads is asked this.
    size_t i = 0;
    // The bytes are only OR-ed together, so a high bit in one of them survives in the sum. The
    // tail bytes land in the lowest byte of the word, which the mask tests as well. An empty text
    // counts as ASCII.
    uint64_t high = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        high |= word;
    }
    for (; i < text.size(); ++i)
        high |= static_cast<unsigned char>(text[i]);
    return (high & 0x8080808080808080ULL) == 0;
}

// Strict check, because undeclared_text uses it to tell UTF-8 from an 8-bit set line by line: a
// loose check would take lines of another set for UTF-8.
bool is_valid_utf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t length;
        uint32_t code;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            // The lead byte gives the length and the top bits of the code. C0 and C1 are left out
            // because they could only begin overlong forms, F5 and above because they lie beyond
            // Unicode.
            length = 2;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        // A character cut off by the end of the text makes the whole text invalid; this test also
        // keeps the loop below inside the view.
        if (i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode.
        if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) ||
            (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
        i += length;
    }
    return true;
}

// Appends one code point as UTF-8. Zero, surrogates and values above 10FFFF become the replacement
// character, so numeric references in HTML cannot put a NUL or an invalid sequence into the text.
// Example: 20AC becomes the bytes E2 82 AC.
void append_utf8(std::string& out, uint32_t code) {
    if (code == 0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        code = 0xFFFD;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The value of a hexadecimal digit in either case, or -1. Callers test both digits for >= 0 before
// they combine them.
int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The set an article declares, as the conversion reads it. ISO-8859-1 is read as its
// superset Windows-1252, as mail programs and browsers read it: the quotes and dashes that
// Windows writers put into Latin-1 texts come out right. An empty name is no set.
std::string source_set(std::string_view declared) {
    // Upper case first, so that the comparison with the asterisk cut off works on one spelling: "
    // utf-8*en " becomes "UTF-8*EN", then "UTF-8".
    std::string name = upper(trim(declared));
    size_t language = name.find('*'); // RFC 2231 language suffix: UTF-8*en
    if (language != std::string::npos)
        name.resize(language);
    if (name.empty())
        return {};
    std::string setting = charset_setting(name);
    if (setting == "ISO-8859-1")
        return "WINDOWS-1252";
    return setting;
}

// The lines of a text, each with its line end.
template <typename Visit> void for_each_line(std::string_view text, Visit visit) {
    // The visitor gets views that are never empty, since each one covers at least its own line end
    // or one other character; decode_article relies on this when it looks at line[0]. A last line
    // without a line end is visited too: "a\nb" gives "a\n" and "b".
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string_view::npos ? text.size() : end + 1;
        visit(text.substr(start, end - start));
        start = end;
    }
}

// CR LF line ends as LF.
std::string lf_line_ends(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a CR directly before LF is dropped; a CR elsewhere in the text stays.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        result += text[i];
    }
    return result;
}

// A named constant rather than a literal, so that undeclared_text can bind one reference to either
// this or the configured set without making a copy for each line.
const std::string Utf8 = "UTF-8";

// The set in which undeclared 8-bit text that is not valid UTF-8 is read.
std::string undeclared_set() {
    std::string set = charset_setting(Sys.UndeclaredCharset);
    return set.empty() ? "WINDOWS-1252" : set;
}

// True when undeclared text reaches a terminal of the set byte for byte: its set is the one
// undeclared text is read in (a CP437 board whose spool holds CP437 articles), or one the
// system cannot convert to.
bool shows_undeclared_as_they_are(const std::string& to) {
    const std::string target = charset_setting(to);
    return target.empty() || target == undeclared_set();
}

// ---- header fields ----

struct Field {
    std::string name;  // in small letters
    std::string value; // unfolded, trimmed
};

// Where the header ends: the offset of the empty line (or the end of the text), and the
// offset of the body after that line.
void split_article(std::string_view article, size_t& header_end, size_t& body_start) {
    // Goes from line start to line start, so a line end found at the position itself means an
    // empty line. The offsets let callers copy the separating line exactly as it was, from
    // header_end up to body_start.
    size_t at = 0;
    while (at < article.size()) {
        if (article[at] == '\n') {
            header_end = at;
            body_start = at + 1;
            return;
        }
        size_t end = article.find('\n', at);
        // A line that begins with CR ends the header, as it does for the reader's display
        // of an article shown as it stands: both show the same header.
        if (article[at] == '\r') {
            header_end = at;
            body_start = end == std::string_view::npos ? article.size() : end + 1;
            return;
        }
        if (end == std::string_view::npos)
            break;
        at = end + 1;
    }
    // No empty line was found: the whole text is header and the body is empty.
    header_end = article.size();
    body_start = article.size();
}

// Collects a field together with its folded lines and stores it when the next field or the end
// comes. Only the line ends are removed in unfolding, the leading blank of a folded line stays:
// "Subject: a\n b" gives the value "a b".
std::vector<Field> parse_fields(std::string_view header) {
    std::vector<Field> fields;
    std::string current;
    auto finish = [&] {
        // A line without a colon is no field and is dropped, along with any folded lines that were
        // added to it.
        size_t colon = current.find(':');
        if (colon != std::string::npos)
            fields.push_back({lower(trim(std::string_view(current).substr(0, colon))),
                              std::string(trim(std::string_view(current).substr(colon + 1)))});
        current.clear();
    };
    for_each_line(header, [&](std::string_view line) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.remove_suffix(1);
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
            current += line;
            return;
        }
        if (!current.empty())
            finish();
        current = line;
    });
    // The last field has no following line to complete it, so it is stored here.
    if (!current.empty())
        finish();
    return fields;
}

// The first field of that name wins when a header repeats it; a missing field gives an empty
// string, the same as a field without a value. The name must be given in small letters, as
// parse_fields stores it.
std::string field_value(const std::vector<Field>& fields, std::string_view name) {
    for (const Field& field : fields)
        if (field.name == name)
            return field.value;
    return {};
}

// These fields alone mark an article as MIME. A Content-Disposition by itself does not, so such an
// article is treated as plain undeclared text.
bool is_mime_field(std::string_view line) {
    return starts_nocase(line, "MIME-Version:") || starts_nocase(line, "Content-Type:") ||
           starts_nocase(line, "Content-Transfer-Encoding:");
}

// ---- parameters (RFC 2045, with RFC 2231 continuations and charsets) ----

struct ContentInfo {
    std::string type; // "text/plain" in small letters
    // Keyed by name in small letters, without the asterisk suffixes. The values are already
    // converted for the terminal, except boundary and charset, which are kept as raw bytes.
    std::map<std::string, std::string> parameters;
};

// Parameter pieces as written: name*0*=..., name*1=... are gathered under "name".
struct ParameterPiece {
    // The number after the asterisk, which gives the order of the pieces; 0 when the name has
    // none.
    int section;
    // The name ended in an asterisk, so the value is percent-encoded.
    bool encoded;
    std::string value;
};

std::string percent_decode(std::string_view text) {
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        // A percent sign without two hexadecimal digits after it is kept as it is. The result is
        // still in the set of the sender: "%C3%A4" gives two bytes, which the caller converts.
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
            hex_value(text[i + 2]) >= 0) {
            result += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            result += text[i];
        }
    }
    return result;
}

// A value of a header parameter list as the terminal shows it.
ContentInfo parse_content(std::string_view value, const std::string& to) {
    ContentInfo info;
    size_t at = 0;
    // The lambdas share the position "at" and move it forward, so the order in which they are
    // called follows the grammar: blanks, name, blanks, equals sign, blanks, value.
    auto skip_blanks = [&] {
        while (at < value.size() && std::isspace(static_cast<unsigned char>(value[at])))
            ++at;
    };
    auto read_token = [&] {
        size_t start = at;
        while (at < value.size() && value[at] != ';' && value[at] != '=' &&
               !std::isspace(static_cast<unsigned char>(value[at])))
            ++at;
        return std::string(value.substr(start, at - start));
    };
    auto read_value = [&] {
        std::string result;
        if (at < value.size() && value[at] == '"') {
            // Inside quotes a semicolon is part of the value, and a backslash makes the next
            // character literal, so an escaped quote does not end it. If the closing quote is
            // missing, the value runs to the end.
            ++at;
            while (at < value.size() && value[at] != '"') {
                if (value[at] == '\\' && at + 1 < value.size())
                    ++at;
                result += value[at++];
            }
            if (at < value.size())
                ++at;
        } else {
            // An unquoted value runs to the next semicolon and not to the first blank, so a file
            // name with blanks that was sent without quotes comes out whole.
            size_t start = at;
            while (at < value.size() && value[at] != ';')
                ++at;
            result = std::string(trim(value.substr(start, at - start)));
        }
        return result;
    };

    skip_blanks();
    // The type is everything before the first semicolon. With no semicolon the position is set to
    // the end and the parameter loop does not run.
    size_t end = value.find(';');
    info.type = lower(trim(value.substr(0, end)));
    at = end == std::string_view::npos ? value.size() : end;

    std::map<std::string, std::vector<ParameterPiece>> pieces;
    while (at < value.size()) {
        // Each pass moves on by at least one character here, so malformed input cannot hold the
        // loop in place.
        ++at; // the ';'
        skip_blanks();
        std::string name = lower(read_token());
        skip_blanks();
        if (at >= value.size() || value[at] != '=') {
            // A piece without an equals sign is skipped up to the next semicolon. This also gets
            // past blanks left between a closing quote and the semicolon after it.
            while (at < value.size() && value[at] != ';')
                ++at;
            continue;
        }
        ++at;
        skip_blanks();
        std::string text = read_value();
        if (name.empty())
            continue;
        ParameterPiece piece{0, false, text};
        // The suffixes are taken off from the right: "filename*1*" is first marked as encoded and
        // becomes "filename*1", then gives section 1 and the name "filename". A plain "filename"
        // passes both tests unchanged, as section 0.
        if (name.back() == '*') {
            piece.encoded = true;
            name.pop_back();
        }
        size_t star = name.find('*');
        if (star != std::string::npos) {
            piece.section = std::atoi(name.c_str() + star + 1);
            name.resize(star);
        }
        pieces[name].push_back(piece);
    }
    for (auto& [name, list] : pieces) {
        // Pieces may arrive in any order, so they are sorted by number before they are joined:
        // "name*1=b; name*0=a" gives "ab".
        std::stable_sort(
            list.begin(), list.end(),
            [](const ParameterPiece& a, const ParameterPiece& b) { return a.section < b.section; });
        std::string charset;
        std::string bytes;
        bool any_encoded = false;
        for (size_t i = 0; i < list.size(); ++i) {
            std::string text = list[i].value;
            if (list[i].encoded) {
                // Only the first piece carries the set and language. For "utf-8'en'%E2%82%AC" the
                // set is "utf-8" and the remaining text decodes to three bytes.
                if (!any_encoded && i == 0) {
                    // charset'language'value
                    size_t first = text.find('\'');
                    size_t second = first == std::string::npos ? first : text.find('\'', first + 1);
                    if (second != std::string::npos) {
                        charset = text.substr(0, first);
                        text = text.substr(second + 1);
                    }
                }
                any_encoded = true;
                // The bytes of all pieces are gathered first and converted together afterwards,
                // because a multibyte character may be split between two pieces.
                bytes += percent_decode(text);
            } else {
                bytes += text;
            }
        }
        // A boundary must match the body byte for byte, and a charset is a name for the
        // conversion; neither may be altered for the terminal. Other values are converted: encoded
        // ones from their stated set, the rest as header text, which also resolves encoded words
        // in file names.
        if (name == "boundary" || name == "charset" || to.empty())
            info.parameters[name] = bytes;
        else if (any_encoded)
            info.parameters[name] = text_for_terminal(bytes, charset, to);
        else
            info.parameters[name] = decode_header_text(bytes, to);
    }
    return info;
}

// A missing parameter and an empty one both give an empty string.
std::string parameter(const ContentInfo& info, const std::string& name) {
    auto found = info.parameters.find(name);
    return found == info.parameters.end() ? std::string() : found->second;
}

// ---- encoded words (RFC 2047) ----

struct EncodedWord {
    // Zero means that no encoded word begins here. The bytes are decoded from Q or base64 but are
    // still in the set named by charset.
    size_t length = 0; // of the whole word in the text
    std::string charset;
    std::string bytes;
};

// The encoded word at text[at] ("=?charset?Q?text?="), or length 0 when there is none.
EncodedWord encoded_word_at(std::string_view text, size_t at) {
    EncodedWord word;
    if (text.compare(at, 2, "=?") != 0)
        return word;
    // The word must have a set name that is not empty, one encoding letter and a question mark
    // after it; otherwise the default result with length 0 is returned and the caller takes the
    // characters literally.
    size_t charset_end = text.find('?', at + 2);
    if (charset_end == std::string_view::npos || charset_end == at + 2 ||
        charset_end + 2 >= text.size() || text[charset_end + 2] != '?')
        return word;
    const char encoding =
        static_cast<char>(std::toupper(static_cast<unsigned char>(text[charset_end + 1])));
    if (encoding != 'Q' && encoding != 'B')
        return word;
    // The search for the end begins after the third question mark. Starting earlier would go wrong
    // on "=?utf-8?Q?=41?=", where the encoded text begins with an equals sign and "?=" would be
    // found too soon.
    const size_t data_start = charset_end + 3;
    size_t data_end = text.find("?=", data_start);
    if (data_end == std::string_view::npos)
        return word;
    std::string_view data = text.substr(data_start, data_end - data_start);
    std::string_view charset = text.substr(at + 2, charset_end - at - 2);
    // Blanks or line ends inside mean that the "?=" found belongs to something further on, so this
    // is no encoded word.
    for (char c : data)
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            return word;
    for (char c : charset)
        if (std::isspace(static_cast<unsigned char>(c)))
            return word;
    if (encoding == 'B') {
        word.bytes = decode_base64(data);
    } else {
        // In Q encoding an underscore is a blank and "=XX" a byte; a stray equals sign stays.
        // Example: "a_=E4" gives "a", a blank and the byte E4.
        for (size_t i = 0; i < data.size(); ++i) {
            if (data[i] == '_') {
                word.bytes += ' ';
            } else if (data[i] == '=' && i + 2 < data.size() && hex_value(data[i + 1]) >= 0 &&
                       hex_value(data[i + 2]) >= 0) {
                word.bytes +=
                    static_cast<char>(hex_value(data[i + 1]) * 16 + hex_value(data[i + 2]));
                i += 2;
            } else {
                word.bytes += data[i];
            }
        }
    }
    word.charset = std::string(charset);
    // Counted from the opening "=?" to just after the closing "?=", so the caller can step over
    // the word by adding it.
    word.length = data_end + 2 - at;
    return word;
}

// Decoded header text must stay one line of text: line ends and tabs become blanks, other
// control characters "?", so an encoded word cannot end the header or move the cursor.
std::string tame_controls(std::string text) {
    for (char& c : text) {
        // Bytes from 0x80 upwards are left alone, since they belong to characters of the
        // terminal's set.
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '\r' || c == '\n' || c == '\t')
            c = ' ';
        else if (u < 0x20 || u == 0x7F)
            c = '?';
    }
    return text;
}

// ---- bodies ----

struct Entity {
    ContentInfo content;
    std::string encoding;    // Content-Transfer-Encoding in small letters
    std::string disposition; // "attachment", "inline" or empty
    std::string file_name;
};

Entity read_entity(const std::vector<Field>& fields, bool in_digest, const std::string& to) {
    Entity entity;
    std::string type = field_value(fields, "content-type");
    // A missing type, or one without a slash, is replaced by the default, but its parameters stay:
    // a charset given with a malformed type is still used later.
    entity.content = parse_content(type, to);
    if (entity.content.type.empty() || entity.content.type.find('/') == std::string::npos)
        entity.content.type = in_digest ? "message/rfc822" : "text/plain";
    entity.encoding = lower(trim(field_value(fields, "content-transfer-encoding")));
    ContentInfo disposition = parse_content(field_value(fields, "content-disposition"), to);
    entity.disposition = disposition.type;
    // The name in Content-Disposition is preferred; the "name" parameter of Content-Type serves
    // when it is missing or empty.
    entity.file_name = parameter(disposition, "filename");
    if (entity.file_name.empty())
        entity.file_name = parameter(entity.content, "name");
    return entity;
}

// Undoes the transfer encoding only; the bytes stay in the set of the part. Any encoding other
// than these two, such as 7bit, 8bit or an unknown one, passes through as it is.
std::string transfer_decoded(const Entity& entity, std::string_view body) {
    if (entity.encoding == "quoted-printable")
        return decode_quoted_printable(body);
    if (entity.encoding == "base64")
        return decode_base64(body);
    return std::string(body);
}

// Makes sure that what follows starts on a new line. Empty output is left empty, so no blank line
// appears at the top.
void end_line(std::string& out) {
    if (!out.empty() && out.back() != '\n')
        out += '\n';
}

// One line that names a part the reader does not show.
void name_part(const Entity& entity, size_t size, const std::string& to, std::string& out) {
    // The type and the file name come from the article, so control characters are replaced to keep
    // the notice on one line. The result looks like "[image/png, photo.png, 5120 bytes]".
    end_line(out);
    out += "[" + terminal_text(tame_controls(entity.content.type), to);
    if (!entity.file_name.empty())
        out += ", " + terminal_text(tame_controls(entity.file_name), to);
    out += ", " + std::to_string(size) + " bytes]\n";
}

// The parts of a multipart body between its boundary lines.
std::vector<std::string_view> split_parts(std::string_view body, const std::string& boundary) {
    // The parts are views into the body, which must outlive them. Text before the first delimiter
    // is skipped because part_start is not yet set, and text after the closing delimiter is never
    // reached.
    std::vector<std::string_view> parts;
    const std::string delimiter = "--" + boundary;
    size_t part_start = std::string_view::npos;
    size_t at = 0;
    while (at < body.size()) {
        size_t end = body.find('\n', at);
        size_t next = end == std::string_view::npos ? body.size() : end + 1;
        std::string_view line = body.substr(at, next - at);
        if (line.compare(0, delimiter.size(), delimiter) == 0) {
            // What follows the delimiter must be blank, apart from the two closing dashes. With
            // the boundary "a", the line "--ab" leaves "b" and stays part of the text, which keeps
            // apart nested multiparts whose boundaries begin alike.
            std::string_view rest = line.substr(delimiter.size());
            bool closing = rest.compare(0, 2, "--") == 0;
            if (closing)
                rest.remove_prefix(2);
            if (trim(rest).empty()) {
                if (part_start != std::string_view::npos) {
                    // The line end before the delimiter belongs to the delimiter.
                    size_t part_end = at;
                    // The comparisons with part_start guard an empty part, where two delimiters
                    // follow each other and the line end before the second belongs to the first.
                    if (part_end > part_start && body[part_end - 1] == '\n')
                        --part_end;
                    if (part_end > part_start && body[part_end - 1] == '\r')
                        --part_end;
                    parts.push_back(body.substr(part_start, part_end - part_start));
                }
                if (closing)
                    return parts;
                part_start = next;
            }
        }
        at = next;
    }
    // A multipart cut short: its last part runs to the end.
    if (part_start != std::string_view::npos && part_start < body.size())
        parts.push_back(body.substr(part_start));
    return parts;
}

// Declared ahead because decode_entity and decode_multipart call each other, one level deeper each
// time a part is opened.
void decode_entity(const Entity& entity, std::string_view body, const std::string& to, int depth,
                   std::string& out);

struct Part {
    // The entity holds its own strings, but body is a view into the article and stays valid only
    // as long as that does.
    Entity entity;
    std::string_view body;
};

// Each part has a header and a body like an article. A part that begins with an empty line has no
// fields and gets the default type, which is a message instead of plain text in a digest.
std::vector<Part> read_parts(const Entity& multipart, std::string_view body,
                             const std::string& to) {
    std::vector<Part> parts;
    const bool digest = multipart.content.type == "multipart/digest";
    for (std::string_view text : split_parts(body, parameter(multipart.content, "boundary"))) {
        size_t header_end, body_start;
        split_article(text, header_end, body_start);
        parts.push_back({read_entity(parse_fields(text.substr(0, header_end)), digest, to),
                         text.substr(body_start)});
    }
    return parts;
}

bool is_html(const Entity& entity) {
    return entity.content.type == "text/html";
}

// Text parts shown in place: text/plain always, other text (a patch, say) unless it is
// sent as an attachment; HTML only where the caller decides.
bool is_shown_text(const Entity& entity) {
    const std::string& type = entity.content.type;
    if (type == "text/plain")
        return true;
    return type.rfind("text/", 0) == 0 && !is_html(entity) && entity.disposition != "attachment";
}

void decode_multipart(const Entity& entity, std::string_view body, const std::string& to, int depth,
                      std::string& out) {
    std::vector<Part> parts = read_parts(entity, body, to);
    if (parts.empty()) {
        // No boundary found: the body is shown as the text it is.
        out += undeclared_text(lf_line_ends(body), to);
        return;
    }
    if (entity.content.type == "multipart/alternative") {
        // One version is shown: the plain text, else a multipart that may hold it, else
        // the HTML reduced to text, else the first.
        const Part* chosen = nullptr;
        // The tests are tried in order of preference over all parts, and the first test that
        // matches anything decides. Within one test the last match wins, because the loop does not
        // stop; alternatives are sent with the preferred version last. The plus signs turn the
        // lambdas into plain function pointers, so that the list has one element type.
        for (const auto& test :
             {+[](const Entity& e) { return e.content.type == "text/plain"; },
              +[](const Entity& e) { return e.content.type.rfind("multipart/", 0) == 0; },
              +[](const Entity& e) { return is_html(e); }}) {
            for (const Part& part : parts)
                if (test(part.entity))
                    chosen = &part;
            if (chosen)
                break;
        }
        // With no match, for instance when there are only images, the first part goes to
        // decode_entity, which names it if it is not text.
        if (!chosen)
            chosen = &parts.front();
        decode_entity(chosen->entity, chosen->body, to, depth + 1, out);
        return;
    }
    // Known before the loop starts, because an HTML part may come ahead of the plain text that
    // makes it superfluous. Only direct parts count, not text inside a nested multipart.
    bool has_plain = false;
    for (const Part& part : parts)
        if (is_shown_text(part.entity))
            has_plain = true;
    bool first = true;
    bool previous_shown = false;
    for (const Part& part : parts) {
        // For a text, an image and an HTML part, the text is shown and the other two are named;
        // without the text part the HTML is shown. Nested multiparts count as shown, although
        // decode_entity may still name one that is too deep or has no boundary.
        const bool shown = is_shown_text(part.entity) ||
                           part.entity.content.type.rfind("multipart/", 0) == 0 ||
                           (is_html(part.entity) && !has_plain);
        // A blank line before a text and after one; the lines that name parts stand
        // together.
        if (!first && (shown || previous_shown)) {
            // First finish the current line, then add the empty one; without the first step the
            // line end would only close an unfinished line.
            end_line(out);
            out += '\n';
        }
        if (shown)
            decode_entity(part.entity, part.body, to, depth + 1, out);
        else
            name_part(part.entity, transfer_decoded(part.entity, part.body).size(), to, out);
        first = false;
        previous_shown = shown;
    }
}

void decode_entity(const Entity& entity, std::string_view body, const std::string& to, int depth,
                   std::string& out) {
    const std::string& type = entity.content.type;
    // The article itself has depth 0, so multiparts at depths 0 to 7 are opened. One at depth 8,
    // or one without a boundary, is not text either and falls through to the line that names it.
    if (type.rfind("multipart/", 0) == 0 && depth < MaxDepth &&
        !parameter(entity.content, "boundary").empty()) {
        decode_multipart(entity, body, to, depth, out);
        return;
    }
    // HTML is accepted here without conditions, because decode_multipart has already decided
    // whether to show it; an article that is HTML as a whole is reduced to text too.
    if (is_shown_text(entity) || is_html(entity)) {
        std::string bytes = lf_line_ends(transfer_decoded(entity, body));
        const std::string charset = parameter(entity.content, "charset");
        // HTML takes two conversions: to UTF-8 first, because html_to_text writes entities as
        // UTF-8 and both must end up in one set, and then to the terminal's set.
        if (is_html(entity))
            out += text_for_terminal(html_to_text(text_for_terminal(bytes, charset, "UTF-8")),
                                     "UTF-8", to);
        else
            out += text_for_terminal(bytes, charset, to);
        end_line(out);
        return;
    }
    name_part(entity, transfer_decoded(entity, body).size(), to, out);
}

// Compares exactly, so the name has to be in small letters already.
bool html_tag_is(std::string_view name, std::initializer_list<const char*> names) {
    for (const char* candidate : names)
        if (name == candidate)
            return true;
    return false;
}

} // namespace

std::string text_for_terminal(std::string_view text, std::string_view from, const std::string& to) {
    if (is_ascii(text))
        return std::string(text);
    // With no usable target set the bytes are passed on unchanged.
    const std::string target = charset_setting(to);
    if (target.empty())
        return std::string(text);
    std::string source = source_set(from);
    // A missing set is undeclared text. So is a declared ASCII, because the text has just been
    // found to hold 8-bit bytes and the declaration cannot be true.
    if (source.empty() || source == "ASCII")
        return undeclared_text(text, to);
    if (source == target)
        return std::string(text);
    std::string converted;
    // A conversion that fails falls back to the line-by-line reading, so one wrong declaration
    // does not lose the text.
    if (!os::convert_text(source, target, text, converted))
        return undeclared_text(text, to);
    return converted;
}

std::string undeclared_text(std::string_view text, const std::string& to) {
    if (is_ascii(text) || shows_undeclared_as_they_are(to))
        return std::string(text);
    const std::string target = charset_setting(to);
    const std::string undeclared = undeclared_set();
    std::string result;
    result.reserve(text.size());
    std::string converted;
    // Each line is judged by itself, because one article can mix sets, such as a UTF-8 reply that
    // quotes Latin-1 lines. A line that is valid UTF-8 is read as such, any other in the
    // configured set.
    for_each_line(text, [&](std::string_view line) {
        if (is_ascii(line)) {
            result += line;
            return;
        }
        const std::string& source = is_valid_utf8(line) ? Utf8 : undeclared;
        // A line already in the target set, or one that cannot be converted, is kept as it stands.
        if (target == source || !os::convert_text(source, target, line, converted))
            result += line;
        else
            result += converted;
    });
    return result;
}

std::string decode_header_text(std::string_view text, const std::string& to) {
    // Without "=?" there can be no encoded word, which spares most header lines the search
    // character by character.
    if (text.find("=?") == std::string_view::npos)
        return undeclared_text(text, to);
    std::string result;
    std::string literal;      // text outside encoded words, not yet written
    std::string word_bytes;   // adjacent encoded words of one set, not yet written
    std::string word_charset; // their set
    // Writes the collected words in one conversion. They are joined as bytes first, because some
    // senders split a multibyte character between two words, and neither half would convert alone.
    auto flush_words = [&] {
        if (!word_bytes.empty() || !word_charset.empty())
            result += tame_controls(text_for_terminal(word_bytes, word_charset, to));
        word_bytes.clear();
        word_charset.clear();
    };
    bool after_word = false;
    size_t at = 0;
    while (at < text.size()) {
        EncodedWord word = encoded_word_at(text, at);
        if (word.length == 0) {
            literal += text[at++];
            continue;
        }
        // Blanks between two encoded words are not part of the text.
        const bool only_blanks = trim(literal).empty();
        // Text before this word was real text, or this is the first word: earlier words go out
        // first, then the text, which keeps the order. Example: "Re: =?X?Q?a?= =?X?Q?b?= c" gives
        // "Re: ab c", where the blank between the words is dropped and the one before "c" stays.
        if (!(after_word && only_blanks)) {
            flush_words();
            // Adjacent words in different sets cannot share one conversion, so those collected so
            // far are written first. The blanks between them are still dropped.
            result += undeclared_text(literal, to);
        } else if (upper(word.charset) != upper(word_charset)) {
            flush_words();
        }
        literal.clear();
        if (word_charset.empty())
            word_charset = word.charset;
        word_bytes += word.bytes;
        after_word = true;
        at += word.length;
    }
    // The words come before the remaining text here too. Blanks after the last word are kept,
    // since no further word follows them.
    flush_words();
    result += undeclared_text(literal, to);
    return result;
}

// A quick test that may say yes when nothing will change, as for a stray "=?"; decoding then
// leaves the text alone.
bool header_needs_decoding(std::string_view text) {
    return text.find("=?") != std::string_view::npos || !is_ascii(text);
}

bool has_mime_headers(std::string_view article) {
    size_t header_end, body_start;
    split_article(article, header_end, body_start);
    bool found = false;
    // Only lines of the header are looked at, so a body that quotes such a field does not make the
    // article MIME. A folded line begins with a blank and cannot match.
    for_each_line(article.substr(0, header_end), [&](std::string_view line) {
        if (is_mime_field(line))
            found = true;
    });
    return found;
}

bool article_needs_decoding(std::string_view article, const std::string& to) {
    size_t header_end, body_start;
    split_article(article, header_end, body_start);
    std::string_view header = article.substr(0, header_end);
    // MIME fields count even if the article is pure ASCII, because quoted-printable and base64
    // bodies are ASCII and still have to be decoded.
    if (header.find("=?") != std::string_view::npos || has_mime_headers(article))
        return true;
    return !shows_undeclared_as_they_are(to) && !is_ascii(article);
}

std::string decode_article(std::string_view article, const std::string& to) {
    size_t header_end, body_start;
    split_article(article, header_end, body_start);
    std::string result;
    result.reserve(article.size());

    // Header fields: one that holds an encoded word is decoded onto one line.
    std::string_view header = article.substr(0, header_end);
    std::string field;
    // Writes the field collected so far, with all its folded lines, and empties it. An empty field
    // occurs before the first line and is skipped.
    auto finish_field = [&] {
        if (field.empty())
            return;
        std::string decoded_line;
        if (field.find("=?") != std::string::npos) {
            std::string unfolded;
            for_each_line(field, [&](std::string_view line) {
                while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                    line.remove_suffix(1);
                unfolded += line;
            });
            // The field is unfolded first, because two encoded words are often separated by a
            // fold, and the blanks there must vanish. If nothing was decoded, decoded_line stays
            // empty and the field is written with its original folds.
            std::string decoded = decode_header_text(unfolded, to);
            if (decoded != unfolded)
                decoded_line = decoded + "\n";
        }
        result += decoded_line.empty() ? undeclared_text(field, to) : decoded_line;
        field.clear();
    };
    for_each_line(header, [&](std::string_view line) {
        // A line that does not begin with a blank starts a new field, so the previous one is
        // complete.
        if (!(line[0] == ' ' || line[0] == '\t'))
            finish_field();
        field += line;
    });
    finish_field();
    // Copies the separating line exactly as it was. If the article has no body, both offsets are
    // equal and nothing is added.
    result += article.substr(header_end, body_start - header_end);
    result += decoded_body(article, to);
    return result;
}

// Takes the whole article and not the body alone, because the type, set and encoding of the body
// stand in the header.
std::string decoded_body(std::string_view article, const std::string& to) {
    size_t header_end, body_start;
    split_article(article, header_end, body_start);
    std::string_view body = article.substr(body_start);
    // Without MIME fields the body is only converted, and its line ends stay as they are; text
    // parts of a MIME body come out with LF line ends.
    if (!has_mime_headers(article))
        return undeclared_text(body, to);
    Entity entity = read_entity(parse_fields(article.substr(0, header_end)), false, to);
    std::string out;
    decode_entity(entity, body, to, 0, out);
    return out;
}

// The number of bytes that hold at most the given number of characters, so that a cut never falls
// inside a UTF-8 character. In other sets a byte counts as a character. The name must be written
// exactly "UTF-8".
size_t text_prefix_length(std::string_view text, size_t characters, const std::string& charset) {
    if (text.size() <= characters)
        return text.size();
    if (charset != "UTF-8")
        return characters;
    size_t at = 0;
    for (size_t count = 0; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            continue; // within a character
        // Only first bytes of characters are counted, and the loop stops at the first byte of the
        // one too many. For three letters of two bytes each and a limit of 2 it stops at offset 4.
        if (count++ == characters)
            break;
    }
    return at;
}

std::string decode_quoted_printable(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        const bool has_end = end != std::string_view::npos;
        std::string_view line = text.substr(at, (has_end ? end : text.size()) - at);
        // The next position is fixed before the line is shortened, so the trimming below does not
        // disturb the walk through the text.
        at = has_end ? end + 1 : text.size();
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Blanks at the end of a line were added in transport.
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        bool soft_break = false;
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] != '=') {
                result += line[i];
            } else if (i + 1 == line.size()) {
                // An equals sign at the very end joins this line to the next. Since blanks were
                // trimmed before, "= " at a line end works as well, while an encoded blank "=20"
                // survives because it is decoded only now.
                soft_break = true;
            } else if (i + 2 < line.size() && hex_value(line[i + 1]) >= 0 &&
                       hex_value(line[i + 2]) >= 0) {
                result += static_cast<char>(hex_value(line[i + 1]) * 16 + hex_value(line[i + 2]));
                i += 2;
            } else {
                result += '='; // a stray "=" is kept as it stands
            }
        }
        // No line end is added after a last line that had none, so the text does not grow by one.
        if (has_end && !soft_break)
            result += '\n';
    }
    return result;
}

std::string decode_base64(std::string_view text) {
    std::string result;
    result.reserve(text.size() * 3 / 4);
    uint32_t bits = 0;
    int count = 0;
    // Collects six bits per character and writes three bytes for every four: "TWFu" gives "Man".
    // Both the usual alphabet and the variant with "-" and "_" are accepted, and decoding ends at
    // the first equals sign.
    for (char c : text) {
        int value;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= 'a' && c <= 'z')
            value = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            value = c - '0' + 52;
        else if (c == '+' || c == '-')
            value = 62;
        else if (c == '/' || c == '_')
            value = 63;
        else if (c == '=')
            break;
        else
            continue; // line ends and other characters outside the alphabet
        bits = (bits << 6) | static_cast<uint32_t>(value);
        if (++count == 4) {
            result += static_cast<char>((bits >> 16) & 0xFF);
            result += static_cast<char>((bits >> 8) & 0xFF);
            result += static_cast<char>(bits & 0xFF);
            bits = 0;
            count = 0;
        }
    }
    // A short last group: two characters hold 12 bits, of which the top 8 are a byte, and three
    // hold 18 bits, which give two bytes. "TQ==" gives "M" and "TWE=" gives "Ma". A single
    // leftover character has only six bits and is dropped.
    if (count == 2) {
        result += static_cast<char>((bits >> 4) & 0xFF);
    } else if (count == 3) {
        result += static_cast<char>((bits >> 10) & 0xFF);
        result += static_cast<char>((bits >> 2) & 0xFF);
    }
    return result;
}

// Reduces HTML to lines of text in one pass over the characters, then tidies blanks and empty
// lines in a second. Input is expected in UTF-8, as entities are written in that set;
// decode_entity converts it beforehand.
std::string html_to_text(std::string_view html) {
    // Built once and kept for later calls. The names are case-sensitive, as "auml" and "Auml" are
    // different letters, so they are looked up without changing their case.
    static const std::map<std::string, uint32_t> entities = {
        {"amp", '&'},      {"lt", '<'},        {"gt", '>'},       {"quot", '"'},
        {"apos", '\''},    {"nbsp", 0xA0},     {"copy", 0xA9},    {"reg", 0xAE},
        {"euro", 0x20AC},  {"hellip", 0x2026}, {"mdash", 0x2014}, {"ndash", 0x2013},
        {"lsquo", 0x2018}, {"rsquo", 0x2019},  {"ldquo", 0x201C}, {"rdquo", 0x201D},
        {"auml", 0xE4},    {"ouml", 0xF6},     {"uuml", 0xFC},    {"Auml", 0xC4},
        {"Ouml", 0xD6},    {"Uuml", 0xDC},     {"szlig", 0xDF},   {"eacute", 0xE9},
        {"egrave", 0xE8},  {"agrave", 0xE0},   {"ccedil", 0xE7},  {"deg", 0xB0},
    };
    std::string text;
    bool pre = false;
    // White space was seen but not yet written. It becomes one blank before the next visible
    // character, and none at the start of a line, so "a \n b" gives "a b". Tags between the words
    // do not clear it unless they break the line.
    bool pending_blank = false;
    auto add_break = [&] {
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        text += '\n';
        pending_blank = false;
    };
    size_t at = 0;
    while (at < html.size()) {
        char c = html[at];
        if (c == '<') {
            if (html.compare(at, 4, "<!--") == 0) {
                size_t end = html.find("-->", at + 4);
                at = end == std::string_view::npos ? html.size() : end + 3;
                continue;
            }
            // A tag that is never closed ends the text: the rest is left out.
            size_t end = html.find('>', at);
            if (end == std::string_view::npos)
                break;
            std::string_view tag = html.substr(at + 1, end - at - 1);
            at = end + 1;
            const bool closing = !tag.empty() && tag[0] == '/';
            if (closing)
                tag.remove_prefix(1);
            // The name ends at the first character that is neither a letter nor a digit, so
            // attributes and the slash of "<br/>" are cut off. A declaration such as "<!DOCTYPE
            // html>" has an empty name and produces nothing.
            size_t name_end = 0;
            while (name_end < tag.size() && std::isalnum(static_cast<unsigned char>(tag[name_end])))
                ++name_end;
            const std::string name = lower(tag.substr(0, name_end));
            if (!closing && (name == "script" || name == "style" || name == "head")) {
                // The content of these elements is not meant to be read, so everything up to the
                // closing tag is skipped without being parsed as markup. Without a closing tag the
                // rest of the text is dropped.
                const std::string close = "</" + name;
                size_t skip = at;
                while (skip < html.size() && !starts_nocase(html.substr(skip), close))
                    ++skip;
                size_t skip_end = html.find('>', skip);
                at = skip_end == std::string_view::npos ? html.size() : skip_end + 1;
                continue;
            }
            if (name == "pre")
                pre = !closing;
            if (name == "br") {
                add_break();
            } else if (name == "li" && !closing) {
                add_break();
                text += "* ";
            } else if (html_tag_is(name, {"p", "div", "tr", "table", "ul", "ol", "blockquote", "h1",
                                          "h2", "h3", "h4", "h5", "h6", "pre", "hr", "title"})) {
                // A block begins on a new line, and paragraph-like blocks also get an empty line
                // before them. Both tests look at what is already there, so "a</p><p>b" gives
                // "a\n\nb" and no further empty line.
                if (!text.empty() && text.back() != '\n')
                    add_break();
                if (html_tag_is(name, {"p", "h1", "h2", "h3", "h4", "h5", "h6", "blockquote"}) &&
                    !text.empty() && (text.size() < 2 || text[text.size() - 2] != '\n'))
                    add_break();
            } else if (name == "td" || name == "th") {
                // Cells of a table row are kept apart by one blank.
                pending_blank = true;
            }
            continue;
        }
        if (!pre && std::isspace(static_cast<unsigned char>(c))) {
            pending_blank = true;
            ++at;
            continue;
        }
        if (pending_blank && !text.empty() && text.back() != '\n')
            text += ' ';
        pending_blank = false;
        if (c == '&') {
            size_t end = html.find(';', at);
            // The limit keeps an ordinary ampersand from being paired with a semicolon far away in
            // the text. The longest names in the table, such as "hellip", need a distance of 7.
            if (end != std::string_view::npos && end - at <= 10) {
                std::string_view name = html.substr(at + 1, end - at - 1);
                uint32_t code = 0;
                if (!name.empty() && name[0] == '#') {
                    bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
                    // Decimal or hexadecimal: "&#8364;" and "&#x20AC;" both give the euro sign.
                    // Text that is no number gives 0 and is treated like an unknown name.
                    code = static_cast<uint32_t>(std::strtoul(
                        std::string(name.substr(hex ? 2 : 1)).c_str(), nullptr, hex ? 16 : 10));
                } else {
                    auto found = entities.find(std::string(name));
                    if (found != entities.end())
                        code = found->second;
                }
                // An unknown entity is not swallowed: the ampersand is written as it stands, and
                // the characters after it follow as ordinary text.
                if (code != 0) {
                    // The no-break space is written as a plain blank. It goes straight into the
                    // text, so several in a row are not merged as other white space is.
                    append_utf8(text, code == 0xA0 ? ' ' : code);
                    at = end + 1;
                    continue;
                }
            }
        }
        text += c;
        ++at;
    }
    // Blank lines at most one in a row; no blanks at line ends.
    std::string result;
    int newlines = 0;
    for (char c : text) {
        if (c == '\n') {
            while (!result.empty() && result.back() == ' ')
                result.pop_back();
            // Two line ends in a row make one empty line, and a third is dropped: "a\n\n\n\nb"
            // gives "a\n\nb". Line ends before the first character are dropped as well.
            if (++newlines > 2 || result.empty())
                continue;
        } else {
            newlines = 0;
        }
        result += c;
    }
    end_line(result);
    return result;
}
