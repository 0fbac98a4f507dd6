// Wildcard matching and the small string helpers.
#include "common/log.h"
#include "common/strings.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

// The character after a star is taken literally, even if it is another star. So "a**b" needs a
// real "*" in the text: "ax*b" matches by skipping the x, while "axb" has no star to meet. A "?"
// after a star still stands for one character, so "*?" matches any text but the empty one.
TEST(Wildcard, MatchesTheWholeTextByTheRules) {
    struct Case {
        const char* text;
        const char* pattern;
        int expected;
    } cases[] = {
        // Empty pattern and a lone star.
        {"", "", 1},
        {"a", "", 0},
        {"", "*", 1},
        {"anything at all", "*", 1},
        // No implicit stars; letters folded, other bytes exact.
        {"EXIT", "exit*", 1},
        {"Exit", "exit*", 1},
        {"exitnow", "exit*", 1},
        {"xexit", "exit*", 0},
        {"exi", "exit", 0},
        {"exit ", "exit", 0},
        {"[A]", "[a]", 1},
        {"@", "`", 0}, // only the 26 capitals fold: '@'+32 is '`'
        {"\xC4", "\xE4", 0},
        // '?' is exactly one character.
        {"a", "?", 1},
        {"", "?", 0},
        {"ab", "?", 0},
        {"x", "*?", 1},
        {"some text", "*?", 1},
        {"", "*?", 0},
        // A star followed by a character: that character consumes one text character.
        {"abc", "a*c", 1},
        {"ac", "a*c", 1},
        {"abcbc", "a*c", 1},
        {"abcb", "a*c", 0},
        {"ab", "a**b", 0},
        {"a*b", "a**b", 1},
        {"ax*b", "a**b", 1},
        {"axb", "a**b", 0},
        {"a*", "a**", 1},
        // Keyword lines of the data files.
        {"organisation: Example Ltd", "Organi?ation: *", 1},
        {"ORGANIZATION: x", "Organi?ation: *", 1},
        {"Organization:x", "Organi?ation: *", 0},
        {"Organization: ", "Organi?ation: *", 1},
        {" UserBase: x", "UserBase: *", 0},
        {"no TrashJunkMessages here", "*TrashJunkMessages*", 1},
        {"trashjunkmessages", "*TrashJunkMessages*", 1},
        {"TrashJunk", "*TrashJunkMessages*", 0},
        {"ListFormat: VEK or TRN", "ListFormat:*TRN*", 1},
        {"ListFormat: vek", "ListFormat:*TRN*", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wildcard_match(c.text, c.pattern), c.expected)
            << "'" << c.text << "' against '" << c.pattern << "'";
}

TEST(Wildcard, ManyStarsStayFast) {
    // A caller's search pattern with many stars against a long line: without remembering
    // failed positions this takes longer than anyone would wait. The alarm ends a hang.
    ::alarm(20);
    // With 250 equal letters, each of the 30 "*a" pairs can stop at very many places, which is the
    // worst case for a matcher that retries them all.
    std::string text(250, 'a');
    std::string pattern;
    for (int i = 0; i < 30; ++i)
        pattern += "*a";
    // The text has no "b", so the match must fail, and it can only do so after ruling out the
    // possible placements. The case-sensitive twin has to pass the same test.
    EXPECT_EQ(wildcard_match(text.c_str(), (pattern + "*b").c_str()), 0);
    EXPECT_EQ(wildcard_match_case(text.c_str(), (pattern + "*b").c_str()), 0);
    // A match this time: the pairs need at least 30 letters and the last star takes whatever is
    // left.
    EXPECT_EQ(wildcard_match(text.c_str(), (pattern + "*").c_str()), 1);
    // The final "B" meets the added "b", so folding is tested at the far end of a long search.
    EXPECT_EQ(wildcard_match((text + "b").c_str(), (pattern + "*B").c_str()), 1);
    ::alarm(0);
}

TEST(Wildcard, CaseSensitiveTwinComparesLettersExactly) {
    // Only the treatment of letters differs from wildcard_match; the rows with "a**b" repeat the
    // rule that a star after a star is literal.
    struct Case {
        const char* text;
        const char* pattern;
        int expected;
    } cases[] = {
        {"Path: a!b", "Path: *", 1},
        {"path: x", "Path: *", 0},
        {"X-Mailer: y", "X-*", 1},
        {"x-mailer: y", "X-*", 0},
        {"ab", "a**b", 0},
        {"a*b", "a**b", 1},
        {"", "", 1},
        {"Q", "?", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wildcard_match_case(c.text, c.pattern), c.expected)
            << "'" << c.text << "' against '" << c.pattern << "'";
}

// A UTF-8 caller's pattern against UTF-8 text: "?" and the character after a "*" are whole
// characters; ASCII letters fold, others are compared exactly.
TEST(Wildcard, Utf8TwinMatchesWholeCharacters) {
    struct Case {
        const char* text;
        const char* pattern;
        int expected;
    } cases[] = {
        {"Subject: Gr\xc3\xbc\xc3\x9f"
         "e aus K\xc3\xb6ln\n",
         "*gr\xc3\xbc\xc3\x9f"
         "e*",
         1},
        {"Gr\xc3\xbc\xc3\x9f"
         "e",
         "Gr??e", 1},
        {"Gr\xc3\xbc\xc3\x9f"
         "e",
         "Gr???e", 0},
        {"\xc3\xbc", "??", 0},
        {"\xe6\xbc\xa2", "?", 1},
        {"x\xf0\x9f\x98\x80y", "*?y", 1},
        {"K\xc3\xb6ln", "*\xc3\xb6ln", 1},
        {"K\xc3\xb6ln", "*\xc3\xb6*", 1},
        {"\xc3\x96l", "\xc3\xb6l", 0}, // only ASCII letters fold
        {"EXIT", "exit*", 1},
        {"ab", "a**b", 0},
        {"a\xc3", "a?", 1}, // a cut character is one byte
    };
    for (const auto& c : cases)
        EXPECT_EQ(wildcard_match_utf8(c.text, c.pattern), c.expected)
            << "'" << c.text << "' against '" << c.pattern << "'";
}

TEST(StringHelpers, CompareNocase) {
    EXPECT_EQ(compare_nocase("Comp.OS", "comp.os"), 0);
    EXPECT_EQ(compare_nocase("", ""), 0);
    // When one text is the beginning of the other, the shorter sorts first.
    EXPECT_LT(compare_nocase("comp", "comp.os"), 0);
    EXPECT_GT(compare_nocase("comp.os", "COMP"), 0);
    EXPECT_LT(compare_nocase("alt.b", "ALT.C"), 0);
    // The result is the difference of the first two folded characters that differ, here -1, and
    // not merely a sign.
    EXPECT_EQ(compare_nocase("a", "B"), 'a' - 'b');
    // Bytes above 0x7F count as unsigned and are not folded.
    EXPECT_GT(compare_nocase("\xE4", "a"), 0);
    EXPECT_NE(compare_nocase("\xC4", "\xE4"), 0);
}

TEST(StringHelpers, ParseKeys) {
    // Digits stand for the bit of their own number and letters count on from A at bit 8, so X is
    // bit 31. "18AX" therefore sets bits 1, 8 and 31.
    EXPECT_EQ(parse_keys("18AX"), (1u << 1) | (1u << 8) | (1u << 31));
    // 0, 9, Y, Z, blanks and punctuation set no bit and are passed over without an error.
    EXPECT_EQ(parse_keys("09YZyz !-"), 0u);
    EXPECT_EQ(parse_keys(""), 0u);
    // 8 and A together give just bit 8.
    EXPECT_EQ(parse_keys("8A"), 1u << 8);
    EXPECT_EQ(parse_keys("abx"), parse_keys("ABX"));
    // All 32 usable characters set only bits 1 to 31, because of the shared bit 8; bit 0 stays
    // clear.
    EXPECT_EQ(parse_keys("12345678ABCDEFGHIJKLMNOPQRSTUVWX"), 0xFFFFFFFEu);
}

TEST(StringHelpers, ParsePrivilegeByFirstLetter) {
    // The first letter alone decides, in either case, so "t" is as good as "Twit" and a cut-off
    // "privil" still gives 4. The values are not consecutive: nothing here maps to -1 or 9.
    struct Case {
        const char* name;
        int expected;
    } cases[] = {
        {"Twit", -2},  {"disgrace", 0}, {"Limited", 1}, {"normal", 2}, {"Worthy", 3},
        {"privil", 4}, {"Favored", 5},  {"extra", 6},   {"Clerk", 7},  {"asstsysop", 8},
        {"sysop", 10}, {"Hidden", 11},  {"SYSOP", 10},  {"t", -2},
    };
    // With level 10 in force a message up to that level would show, which gives the check for
    // empty output its meaning.
    set_log_level(10);
    testing::internal::CaptureStderr();
    for (const auto& c : cases)
        EXPECT_EQ(parse_privilege(c.name), c.expected) << c.name;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // Leading blanks are not skipped, so " sysop" is as unknown as "Guest". Such names give 0, the
    // value of Disgrace, and one message at level 0, which the log writes with the prefix "00 ".
    for (const char* odd : {"", "Guest", "9", " sysop"}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(parse_privilege(odd), 0) << odd;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(err.starts_with("00 ")) << err;
        EXPECT_TRUE(err.ends_with(" Wierd privilege level \"" + std::string(odd) +
                                  "\" - using \"Disgrace\"\n"))
            << err;
    }
}

TEST(StringHelpers, Rot13) {
    std::string all;
    // Every byte value except NUL, so the round trip also covers bytes above 0x7F.
    for (int c = 1; c < 256; ++c)
        all += static_cast<char>(c);
    std::string line = all;
    rot13(line);
    // Without this check a function that changed nothing would pass the round trip.
    EXPECT_NE(line, all);
    rot13(line);
    EXPECT_EQ(line, all);

    // An array and not a pointer to a literal, because the text is changed in place.
    char text[] = "Hello, World! 123 aMnNzZ";
    // Compares addresses: the call returns the buffer it was given. The content is checked on the
    // next line.
    EXPECT_EQ(rot13(text), text);
    EXPECT_STREQ(text, "Uryyb, Jbeyq! 123 nZaAmM");
    std::string s = "Why did the chicken cross the road?";
    EXPECT_EQ(rot13(s), "Jul qvq gur puvpxra pebff gur ebnq?");
}

TEST(StringHelpers, ConcatAndReadDecimal) {
    EXPECT_EQ(concat_strings("", ""), "");
    EXPECT_EQ(concat_strings("Re: ", "subject"), "Re: subject");
    EXPECT_EQ(concat_strings("", "b"), "b");

    // Leading blanks and tabs are skipped, one sign is accepted and reading stops at the first
    // character that is no digit. In "- 4" the blank after the sign ends the number at once,
    // giving 0. Text without a number also gives 0, so a caller cannot tell it from a real zero.
    struct Case {
        const char* text;
        long expected;
    } cases[] = {
        {"12abc", 12}, {"x", 0}, {"", 0}, {"  -7", -7}, {"+5", 5}, {"\t 30 min", 30}, {"- 4", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_decimal(c.text), c.expected) << "'" << c.text << "'";
}
