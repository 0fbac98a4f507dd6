// Key and line input: what the caller types (the input, at the local console) is read by the
// line reader and then by the line editor, in a character set picked by the first key. The
// line reader agrees with a plain reference on plain typing (printable characters,
// backspace, delete, Enter) and never keeps more than it may or anything that is not a whole
// printable character of the set; the line editor keeps to its room and to such text.
//
// With the top bit of the first byte set, the input is read by the single-key prompt
// instead: any bytes give plain keys or the codes of the key table, and keys written as a run
// of the table's sequences (each byte of the input picks one) come back one code per
// sequence, none of their bytes left over as a key.
#include "common/user.h"
#include "fuzz_support.h"
#include "line/charinput.h"
#include "line/keys.h"
#include "line/port.h"

#include <cstdint>
#include <vector>

namespace {

// Whole printable characters of the set: UTF-8 sequences that are valid and no control
// character, or bytes that the set shows.
bool printable_text(const std::string& s, const std::string& charset) {
    if (input_set(charset) != InputSet::Utf8) {
        for (unsigned char c : s)
            if (!printable_byte(c, charset))
                return false;
        return true;
    }
    for (size_t at = 0; at < s.size();) {
        size_t length = 0;
        utf8_code_point(std::string_view(s).substr(at), length);
        if (length == 0 || !printable_utf8(std::string_view(s).substr(at, length)))
            return false;
        at += length;
    }
    return true;
}

const char* const Charsets[] = {"CP437", "UTF-8", "ASCII", "ISO-8859-1"};

// get_string on keys that are only printable characters, 8, 127 and 13.
std::string plain_line(const std::string& keys, size_t length) {
    std::string line;
    for (unsigned char c : keys) {
        if (line.size() >= length || c == 13)
            break;
        if (c == 8 || c == 127) {
            if (!line.empty())
                line.pop_back();
        } else {
            line += static_cast<char>(c);
        }
    }
    return line;
}

struct Sequence {
    const char* bytes;
    int key;
};

// What today's terminals and Doorway send for the keys without a character, and a few
// sequences that mean no key of the table (0).
const Sequence Sequences[] = {
    {"\x1b[A", KeyUp},
    {"\x1bOA", KeyUp},
    {"\x1b[B", KeyDown},
    {"\x1bOB", KeyDown},
    {"\x1b[C", KeyRight},
    {"\x1b[1;5C", KeyRight},
    {"\x1b[D", KeyLeft},
    {"\x1bOD", KeyLeft},
    {"\x1b[H", KeyHome},
    {"\x1b[1~", KeyHome},
    {"\x1b[7~", KeyHome},
    {"\x1bOH", KeyHome},
    {"\x1b[F", KeyEnd},
    {"\x1b[K", KeyEnd},
    {"\x1b[4~", KeyEnd},
    {"\x1b[8~", KeyEnd},
    {"\x1b[2~", KeyInsert},
    {"\x1b[3~", KeyDelete},
    {"\x1b[3;2~", KeyDelete},
    {"\x1b[5~", KeyPgUp},
    {"\x1b[6~", KeyPgDn},
    {"\x1b[15~", 0},
    {"\x1bOP", 0},
    {"\x1b[Z", 0},
    {"\x1bq", 0},
    {"\x00H", KeyUp},
    {"\x00P", KeyDown},
    {"\x00S", KeyDelete},
    {"\x00G", KeyHome},
    {"\x00k", 0},
};
constexpr size_t SequenceCount = sizeof Sequences / sizeof Sequences[0];

bool table_key(int key) {
    if (key >= 0 && key <= 255)
        return true;
    for (const Sequence& s : Sequences)
        if (s.key == key)
            return true;
    return false;
}

// Reads single keys until the input ends; returns them.
std::vector<int> prompt_keys(const std::string& keys) {
    fuzz::console_keys(keys);
    User.Charset = "CP437";
    Port = PortSettings{};
    port_setup(80, 24, 1, 0);
    std::vector<int> got;
    try {
        for (;;)
            got.push_back(get_prompt_key(0));
    } catch (const fuzz::ProgramExit&) {
    }
    return got;
}

void check_prompt_keys(const std::string& bytes) {
    for (int key : prompt_keys(bytes))
        fuzz::check(table_key(key), "a prompt key is a character or a code of the key table");

    // Each byte picks a sequence or, for the upper half, a plain character.
    std::string typed;
    std::vector<int> expected;
    for (unsigned char pick : bytes) {
        if (pick < 128) {
            const Sequence& s = Sequences[pick % SequenceCount];
            typed += s.bytes[0] == 0 ? std::string(1, '\0') + (s.bytes + 1) : std::string(s.bytes);
            expected.push_back(s.key);
        } else {
            char c = static_cast<char>(0x20 + pick % 0x5F);
            typed += c;
            expected.push_back(c);
        }
    }
    fuzz::check(prompt_keys(typed.substr(0, 4096)).size() <= expected.size(),
                "no byte of a sequence is left over as a key");
    if (typed.size() <= 4096)
        fuzz::check(prompt_keys(typed) == expected, "each sequence gives its key");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setup_process();
    if (size < 2)
        return 0;
    if (data[0] & 0x80) {
        check_prompt_keys(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
        return 0;
    }
    const int length = data[0] % 80 + 1;
    const std::string keys(reinterpret_cast<const char*>(data) + 1, size - 1);
    // The caller's set: picked by the low bits of the first key.
    const std::string charset = Charsets[data[1] & 3];
    bool plain = true;
    for (unsigned char c : keys)
        plain = plain && (c == 8 || c == 127 || c == 13 || (c >= 0x20 && c <= 0x7e));

    fuzz::console_keys(keys);
    User.Charset = charset;
    Port = PortSettings{};
    port_setup(80, 24, 1, 0);
    std::string line = "unchanged";
    bool ended = false;
    try {
        get_string(line, length);
    } catch (const fuzz::ProgramExit&) {
        ended = true;
    }
    if (!ended) {
        fuzz::check(line.size() <= static_cast<size_t>(length), "a line keeps to its length");
        fuzz::check(printable_text(line, charset),
                    "a line holds whole printable characters of the set only");
        if (plain)
            fuzz::check(line == plain_line(keys, static_cast<size_t>(length)),
                        "plain typing gives the plain line");
        // The rest of the keys edit the line read.
        std::string edited = line;
        try {
            edit_line(edited, length, static_cast<int>(edited.size()) / 2, 1);
        } catch (const fuzz::ProgramExit&) {
        }
        fuzz::check(edited.size() <= static_cast<size_t>(length),
                    "an edited line keeps to its room");
        fuzz::check(printable_text(edited, charset),
                    "an edited line holds whole printable characters of the set only");
    }
    return 0;
}
