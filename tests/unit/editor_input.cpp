// Key decoding: ANSI/VT sequences, Doorway pairs and the line ends of telnet clients.
#include "editor/input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every key the bytes decode to.
std::vector<int> decode(const std::string& bytes) {
    size_t at = 0;
    KeyDecoder keys(
        [&] { return at < bytes.size() ? static_cast<unsigned char>(bytes[at++]) : -2; });
    std::vector<int> out;
    while (at < bytes.size())
        out.push_back(keys.read());
    return out;
}

} // namespace

TEST(EditorInput, CursorKeysInAnsiVtAndDoorwayForms) {
    const struct {
        std::string bytes;
        int key;
    } cases[] = {
        {"\x1b[A", edkey::Up},
        {"\x1b[B", edkey::Down},
        {"\x1b[C", edkey::Right},
        {"\x1b[D", edkey::Left},
        {"\x1bOA", edkey::Up},
        {"\x1b[H", edkey::Home},
        {"\x1b[F", edkey::End},
        {"\x1b[K", edkey::End},
        {"\x1b[1~", edkey::Home},
        {"\x1b[4~", edkey::End},
        {"\x1b[2~", edkey::Insert},
        {"\x1b[3~", edkey::Delete},
        {"\x1b[5~", edkey::PageUp},
        {"\x1b[6~", edkey::PageDown},
        {"\x1b[1;5A", edkey::Up},
        {std::string("\0H", 2), edkey::Up},
        {std::string("\0P", 2), edkey::Down},
        {std::string("\0K", 2), edkey::Left},
        {std::string("\0M", 2), edkey::Right},
        {std::string("\0G", 2), edkey::Home},
        {std::string("\0O", 2), edkey::End},
        {std::string("\0I", 2), edkey::PageUp},
        {std::string("\0Q", 2), edkey::PageDown},
        {std::string("\0R", 2), edkey::Insert},
        {std::string("\0S", 2), edkey::Delete},
        {"\x1bx", edkey::None},
        {"\x1b[9~", edkey::None},
        {std::string("\0;", 2), edkey::None},
        {"\x08", edkey::Backspace},
        {"\x7f", edkey::Backspace},
        {"a", 'a'},
        {"\xe9", 0xe9},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode(c.bytes), std::vector<int>{c.key}) << testing::PrintToString(c.bytes);
}

TEST(EditorInput, EnterIsOneKeyWhateverLineEndTheTerminalSends) {
    EXPECT_EQ(decode("a\rb"), (std::vector<int>{'a', 13, 'b'}));
    EXPECT_EQ(decode("a\nb"), (std::vector<int>{'a', 13, 'b'}));
    // The LF of CR LF is taken in by the key after the Enter; a NUL after a CR is a Doorway
    // key pressed after Enter.
    EXPECT_EQ(decode("\r\nb\r\r"), (std::vector<int>{13, 'b', 13, 13}));
    EXPECT_EQ(decode(std::string("\r\0H", 3)), (std::vector<int>{13, edkey::Up}));
}

TEST(EditorInput, Utf8CharactersAreOneKeyAndBrokenSequencesAreDropped) {
    const struct {
        std::string bytes;
        std::vector<std::string> keys; // a character's bytes, or "<n>" for another key code
    } cases[] = {
        {"Caf\xc3\xa9", {"C", "a", "f", "\xc3\xa9"}},
        {"\xe6\x97\xa5\xf0\x9f\x98\x80", {"\xe6\x97\xa5", "\xf0\x9f\x98\x80"}},
        // The byte that breaks a sequence begins the next key.
        {"\xc3(", {"("}},
        {"\xe2\x82\x1b[A", {"<" + std::to_string(edkey::Up) + ">"}},
        {"\xe2\x82\r", {"<13>"}},
        {"\xc3\xc3\xa9", {"\xc3\xa9"}},
        // Bytes that begin no character, overlong forms and surrogates are no keys.
        {"\x80\xbf"
         "a",
         {"a"}},
        {"\xc0\xaf"
         "a",
         {"a"}},
        {"\xed\xa0\x80"
         "b",
         {"b"}},
        {"\xf4\x90\x80\x80"
         "c",
         {"c"}},
    };
    for (const auto& c : cases) {
        size_t at = 0;
        KeyDecoder keys(
            [&] { return at < c.bytes.size() ? static_cast<unsigned char>(c.bytes[at++]) : -2; },
            true);
        std::vector<std::string> got;
        while (at < c.bytes.size()) {
            int key = keys.read();
            if (key == edkey::Character)
                got.push_back(keys.text());
            else if (key >= 0x20 && key < 0x7F)
                got.emplace_back(1, static_cast<char>(key));
            else if (key != -2)
                got.push_back("<" + std::to_string(key) + ">");
        }
        EXPECT_EQ(got, c.keys) << testing::PrintToString(c.bytes);
    }
}
