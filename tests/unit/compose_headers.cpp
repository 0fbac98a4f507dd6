// Header values of posted articles and mail: addresses, encoded words, References.
#include "common/control.h"
#include "common/user.h"
#include "compose/headers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the header values of outgoing messages: user ids made into local parts, eight-bit text
// into encoded words, long References trimmed and folded, and whole fields taken from the caller's
// character set to UTF-8. Short cases compare exact strings. The long subject and the long thread
// are checked by their properties instead: lines_of cuts the output into lines to measure, and
// decode_q_words turns encoded words back into bytes to compare with the input.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1)
        lines.push_back(text.substr(start, at - start));
    // A last line without its newline still counts, but a final newline adds no empty line: "a\nb"
    // and "a\nb\n" both give two lines.
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

// Decodes "=?cs?Q?...?=" words joined by white space, for checking the encoder.
std::string decode_q_words(const std::string& text) {
    std::string out;
    size_t at = 0;
    // Text outside the encoded words is skipped, including the white space between them, so a
    // blank of the subject survives only if the encoder put it inside a word as "_".
    while ((at = text.find("=?", at)) != std::string::npos) {
        size_t q = text.find("?Q?", at);
        // The search starts behind "?Q?" because in "?Q?=C3" the last "?" and the "=" would
        // already look like the end of the word.
        size_t end = text.find("?=", q + 3);
        for (size_t i = q + 3; i < end; ++i) {
            if (text[i] == '_')
                out += ' ';
            else if (text[i] == '=')
                out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)), i += 2;
            else
                out += text[i];
        }
        at = end + 2;
    }
    return out;
}

} // namespace

TEST(Address, LocalPartOfAnyUserId) {
    struct Case {
        const char* id;
        const char* local;
    } cases[] = {
        {"jdoe", "jdoe"},
        {"John Doe", "John_Doe"},
        {"o'neil+news", "o'neil+news"},
        {"a\"b<c>d@e,f;g(h)i", "a_b_c_d_e_f_g_h_i"},
        {".dot..s.", "_dot._s_"},
        {"J\xf6rg", "J_rg"},
    };
    // Each character that is special in an address, and each eight-bit byte, becomes one "_". A
    // dot stays only between other characters: in ".dot..s." the first, the last and the second of
    // the pair are replaced.
    for (const Case& c : cases)
        EXPECT_EQ(address_local_part(c.id), c.local) << c.id;

    Sys.Domain = "bbs.example.org";
    User.UserId = "John Doe";
    EXPECT_EQ(user_address(), "John_Doe@bbs.example.org");
}

TEST(EncodedWords, Subjects) {
    // A literal is split after a hex escape when the next letter is a hex digit too; "\x9fe" would
    // be read as one escape.
    struct Case {
        std::string value;
        const char* charset;
        std::string expected;
    } cases[] = {
        {"Plain ASCII stays", "UTF-8", "Plain ASCII stays"},
        {"Re: Gr\xc3\xbc\xc3\x9f"
         "e",
         "UTF-8", "Re: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?="},
        {"Re: caf\x82 au lait?", "IBM437", "Re: =?IBM437?Q?caf=82?= au lait?"},
        {"\x84rger und \x94l!", "IBM437", "=?IBM437?Q?=84rger_und_=94l!?="},
    };
    // Encoding runs from the first word with an eight-bit byte to the last such word, so "und"
    // between two of them is encoded along, while "au lait?" behind the last stays plain.
    for (const Case& c : cases)
        EXPECT_EQ(encode_header_text(c.value, c.charset), c.expected) << c.value;

    // A long UTF-8 subject: encoded words of at most 75 characters, lines of at most 78, no
    // character cut between two words, and the text decodes back unchanged.
    std::string text;
    // Each round adds a two-byte and a three-byte character and a blank, 16 characters once
    // encoded. The 639 in all cannot fit one word, which has 63 left beside "=?UTF-8?Q?" and "?=".
    for (int i = 0; i < 40; ++i)
        text += "\xc3\xa4\xe2\x82\xac ";
    text.pop_back();
    const std::string subject = "Re: " + text;
    const std::string encoded = encode_header_text(subject, "UTF-8");
    std::vector<std::string> lines = lines_of("Subject: " + encoded);
    ASSERT_GT(lines.size(), 2u);
    for (const std::string& line : lines) {
        EXPECT_LE(line.size(), 78u) << line;
        EXPECT_FALSE(has_eight_bit(line));
    }
    for (const std::string& word : encoded_words(text, "UTF-8")) {
        EXPECT_LE(word.size(), 75u);
        std::string decoded = decode_q_words(word);
        // UTF-8 continuation bytes have the top bits 10. A word starting with one, such as 0xA4,
        // would mean that the word before it ended inside a character.
        EXPECT_NE(static_cast<unsigned char>(decoded[0]) & 0xC0, 0x80) << word;
    }
    EXPECT_EQ(decode_q_words(encoded), text);
    EXPECT_EQ(encoded.substr(0, 4), "Re: ");
}

TEST(References, TrimmedByWholeIdsAndFolded) {
    std::vector<std::string> ids;
    for (int i = 0; i < 60; ++i)
        ids.push_back("<thread-article-" + std::to_string(i) + "@news.example.com>");
    std::vector<std::string> kept = trim_references(ids);
    size_t length = std::string("References:").size();
    for (const std::string& id : kept)
        length += 1 + id.size();
    EXPECT_LE(length, 998u);
    // An ID takes at most 37 characters with its blank, so ending within 40 of the limit shows
    // that hardly more was dropped than needed.
    EXPECT_GT(length, 998u - 40);
    // An ASSERT, since kept.end() - 3 below is valid only with enough elements.
    ASSERT_GE(kept.size(), 4u);
    EXPECT_EQ(kept.front(), ids.front());
    EXPECT_EQ(std::vector<std::string>(kept.end() - 3, kept.end()),
              std::vector<std::string>(ids.end() - 3, ids.end()));
    // What is left is the tail of the thread after the first: whole IDs, in order.
    EXPECT_EQ(std::vector<std::string>(kept.begin() + 1, kept.end()),
              std::vector<std::string>(ids.end() - (kept.size() - 1), ids.end()));

    // Four IDs too long together are all kept: the first and the last three are never dropped.
    std::vector<std::string> huge(4, "<" + std::string(300, 'x') + "@y>");
    // Each ID has 304 characters, which makes 1231 with the field name and blanks, well over 998.
    EXPECT_EQ(trim_references(huge).size(), 4u);
    EXPECT_EQ(trim_references({"<a@b>", "<c@d>"}), (std::vector<std::string>{"<a@b>", "<c@d>"}));

    const std::string folded = folded_header_line("References", kept);
    ASSERT_EQ(folded.back(), '\n');
    std::vector<std::string> lines = lines_of(folded);
    EXPECT_EQ(lines[0].rfind("References: <thread-article-0@", 0), 0u);
    std::string unfolded;
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), 78u);
        if (i > 0) {
            EXPECT_EQ(lines[i][0], ' ');
        }
        // Unfolding only drops the newline; the blank that starts a continuation line stays and
        // separates the IDs for header_words.
        unfolded += lines[i];
    }
    EXPECT_EQ(header_words(unfolded.substr(std::string("References:").size())), kept);
    EXPECT_EQ(folded_header_line("References", {"<a@b>", "<c@d>"}), "References: <a@b> <c@d>\n");
}

TEST(OutgoingText, TheCallersTextLeavesInUtf8WithEncodedHeaderWords) {
    const std::string saved = User.Charset;
    struct Case {
        const char* charset;
        std::string field;
        std::string expected;
    } cases[] = {
        {"CP437", "Subject: Caf\x82\n", "Subject: =?UTF-8?Q?Caf=C3=A9?=\n"},
        {"ISO-8859-1",
         "Subject: \xfc"
         "ber\n",
         "Subject: =?UTF-8?Q?=C3=BCber?=\n"},
        {"UTF-8", "Subject: broken \xc3(\n", "Subject: broken ?(\n"},
        {"UTF-8", "Subject: a\n b\xc3\xa9\n", "Subject: a =?UTF-8?Q?b=C3=A9?=\n"},
        {"CP437", "Keywords: K\x84se, Brot\n", "Keywords: =?UTF-8?Q?K=C3=A4se=2C?= Brot\n"},
        // A set the system does not know: its bytes were taken as CP437 bytes.
        {"NO-SUCH-SET", "Subject: \x82\n", "Subject: =?UTF-8?Q?=C3=A9?=\n"},
        // Address fields: the names are encoded, the addresses left alone.
        {"UTF-8", "From: jm@x.de (J\xc3\xbcrgen M\xc3\xbcller)\n",
         "From: jm@x.de (=?UTF-8?Q?J=C3=BCrgen_M=C3=BCller?=)\n"},
        {"UTF-8", "To: \"M\xc3\xbcller, J\" <jm@x.de>, a@b.c (plain)\n",
         "To: =?UTF-8?Q?M=C3=BCller=2C_J?= <jm@x.de>, a@b.c (plain)\n"},
        {"CP437", "cc: J\x81rgen <jm@x.de>\n", "cc: =?UTF-8?Q?J=C3=BCrgen?= <jm@x.de>\n"},
        // ASCII stays exactly as it is, line end and all.
        {"CP437", "X-A: plain (text)\r\n", "X-A: plain (text)\r\n"},
    };
    // The charset must be set before caller_text_in_utf8 runs, as it says how the bytes are read:
    // 0x82 in CP437 becomes C3 A9. The encoder then sees UTF-8, so its words carry that name
    // whatever the caller uses.
    for (const Case& c : cases) {
        User.Charset = c.charset;
        EXPECT_EQ(encoded_header_field(caller_text_in_utf8(c.field)), c.expected) << c.field;
    }
    // EXPECT_EQ carries on after a mismatch, so this restore is still reached; an ASSERT in the
    // loop would return before it.
    User.Charset = saved;
}
