// Search patterns, header tests on articles, and the parts of the display that can be seen
// without a caller: hidden headers, colours, cutting and quoted lines.
#include "common/control.h"
#include "common/user.h"
#include "line/keys.h"
#include "reader/display.h"
#include "reader/msglist.h"
#include "reader/screen.h"
#include "reader/search.h"
#include "unit/reader_terminal.h"

#include <gtest/gtest.h>

namespace {

// Checks searching through a list of articles and the way headers, bodies and quoted lines are
// shown. The fixture makes a scratch folder the caller's current directory and writes each article
// there under its number, so a list index leads to a number and from there to a file. The list's
// `subject` entries are a cache that both the searches and show_header() fill, and several tests
// compare it with what the file holds. Where a Terminal captures the screen, results are kept in
// variables and asserted only after screen() has given the real output back.
class GroupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        unit::reset_records();
        User.CurrentDir = dir.path;
        User.NewsGroup = "comp.test";
        // unit::reset_records() leaves this global alone, and a search test below sets it to 1.
        ContinuousMode = 0;
    }

    // Articles 10, 20, 30 ... with these header texts.
    MessageList articles(const std::vector<std::string>& headers) {
        MessageList list;
        list.count = static_cast<int32_t>(headers.size());
        for (size_t i = 0; i < headers.size(); ++i) {
            // Index 0 becomes article 10, index 1 article 20, so a mix-up of index and number
            // can't go unnoticed.
            uint32_t number = static_cast<uint32_t>(10 * (i + 1));
            list.number.push_back(number);
            // The first line feed ends the last header line and the second makes the empty line
            // before the body, so callers pass headers without a final line feed unless they want
            // a further empty line.
            dir.file(std::to_string(number), headers[i] + "\n\nbody\n");
        }
        // Two zero entries follow the last number without being part of `count`. `subject` gets
        // the same size, with no entry cached yet.
        list.number.push_back(0);
        list.number.push_back(0);
        list.subject.resize(list.number.size());
        return list;
    }

    TempDir dir;
};

// The offer keeps 20 characters of the subject between two stars. A reply mark in either case
// takes four characters with it, so "RE:xyz" leaves "yz", and a line with nothing behind the name
// gives "**".
TEST(PatternDefault, SubjectTextCutAndReplyDropped) {
    const std::pair<const char*, const char*> cases[] = {
        {"Subject: Re: Problems with the new serial driver\n", "Subject: *Problems with the ne*"},
        {"Subject: RE:xyz\n", "Subject: *yz*"},
        {"Subject: short\r\n", "Subject: *short*"},
        {"Subject: \n", "Subject: **"},
        {"Subject:\n", "Subject: **"},
        {"Subject: re:\n", "Subject: **"},
        {"Subject", "Subject: **"},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(pattern_default(line), expected) << line;
}

// For a UTF-8 caller the offer is cut by columns between whole characters, and within the
// pattern field's 50 bytes; controls of the article are shown as "?".
TEST(PatternDefault, CutByColumnsAndWithoutControls) {
    // This test has no fixture, so it resets the caller itself, here and again at its end, or the
    // UTF-8 setting would reach later tests.
    User = UserRecord{};
    User.Charset = "UTF-8";
    const std::string wide = "\xe6\xbc\xa2", umlaut = "\xc3\xbc";
    auto times = [](const std::string& text, int n) {
        std::string result;
        for (int i = 0; i < n; ++i)
            result += text;
        return result;
    };
    // Ten wide characters fill the 20 columns in 30 bytes. Twenty umlauts would also be 20
    // columns, but 40 bytes plus the 11 of "Subject: *" and "*" make 51, so 19 remain. The two
    // bytes c2 9b are one control character and give one "?". That literal is split because the
    // "2" would otherwise be read as part of the hex escape.
    const std::pair<std::string, std::string> cases[] = {
        {"Subject: " + times(wide, 15) + "\n", "Subject: *" + times(wide, 10) + "*"},
        {"Subject: " + times(umlaut, 30) + "\n", "Subject: *" + times(umlaut, 19) + "*"},
        {"Subject: \x1b]0;x\x07\xc2\x9b"
         "2J\n",
         "Subject: *?]0;x??2J*"},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(pattern_default(line), expected) << line;
    User = UserRecord{};
}

TEST_F(GroupTest, CachedSubjectAnswersWithoutTheFile) {
    MessageList list = articles({"From: a@b\nSubject: OS/2 news"});
    // The cached text differs from the one in the file, so a match on "all about" words can come
    // from the cache alone.
    list.subject[0] = std::string("Subject: all about OS/2 today\n");
    std::remove((dir.path + "/10").c_str());
    EXPECT_TRUE(message_matches(&list, 0, "Subject: *os/2*"));
    EXPECT_FALSE(message_matches(&list, 0, "Subject: os/2")); // the line end is tested too
    EXPECT_FALSE(message_matches(&list, 0, "From: *"));       // needs the file, which is gone
    // Index 1 exists in the arrays as a closing zero, but `count` is 1, and that is what bounds
    // the search.
    EXPECT_FALSE(message_matches(&list, 1, "*"));             // outside the list
    EXPECT_FALSE(message_matches(&list, -1, "*"));
}

TEST_F(GroupTest, HeaderSearchCachesSubjectsMet) {
    MessageList list = articles({
        "Subject: first\nFrom: jones@x",
        "Subject: second\nFrom: Smith@x",
        "From: smith@y\nSubject: third",
    });
    // The Subject line comes before From here, so it is read on the way and cached even though the
    // match fails.
    EXPECT_FALSE(message_matches(&list, 0, "From: *smith*"));
    EXPECT_TRUE(message_matches(&list, 1, "From: *smith*"));
    EXPECT_TRUE(message_matches(&list, 2, "From: *smith*"));
    EXPECT_EQ(list.subject[0].value_or(""), "Subject: first\n");
    EXPECT_EQ(list.subject[1].value_or(""), "Subject: second\n");
    // The match stopped reading before the third article's Subject line.
    EXPECT_FALSE(list.subject[2].has_value());
    // A body line is never tested.
    EXPECT_FALSE(message_matches(&list, 0, "body*"));
}

TEST_F(GroupTest, SearchesWithAndWithoutPattern) {
    MessageList list = articles({"Subject: a", "Subject: b", "Subject: a", "Subject: b"});
    Terminal terminal;
    // Without a pattern a search moves one article on, and at either end it stays where it is
    // without a message.
    int plain_next = search_forward(&list, 1);
    int plain_last = search_forward(&list, 3);
    int plain_prev = search_backward(&list, 0);
    User.SearchPattern = "*";
    int star_next = search_forward(&list, 0);
    // Articles 0 and 2 match. The closing star is needed because the tested line still has its
    // line feed. A search begins beside the given index, so from 0 it finds 2 and not 0 itself.
    User.SearchPattern = "Subject: a*";
    int next = search_forward(&list, 0);
    int prev = search_backward(&list, 2);
    int from_second_last = search_forward(&list, 1);
    int first_from_1 = search_backward(&list, 1);
    ContinuousMode = 1;
    int none_after = search_forward(&list, 2);
    // Taken at once, because the next line sets the mode again for the backward search.
    int continuous_after_none = ContinuousMode;
    ContinuousMode = 1;
    int none_before = search_backward(&list, 0);
    std::string screen = terminal.screen();

    EXPECT_EQ(plain_next, 2);
    EXPECT_EQ(plain_last, 3);
    EXPECT_EQ(plain_prev, 0);
    EXPECT_EQ(star_next, 1);
    EXPECT_EQ(next, 2);
    EXPECT_EQ(prev, 0);
    EXPECT_EQ(from_second_last, 2);
    EXPECT_EQ(first_from_1, 0);
    EXPECT_EQ(none_after, 2);
    EXPECT_EQ(continuous_after_none, 0);
    EXPECT_EQ(none_before, 0);
    EXPECT_EQ(ContinuousMode, 1); // a backward search leaves it alone
    // Just the two failed pattern searches write anything; running into the end of the list
    // without a pattern stays silent.
    EXPECT_EQ(screen, "\r\n\x1b[1;40;31mNo more matching messages\x1b[0;40;36m"
                      "\r\n\x1b[1;40;31mNo prior matching messages\x1b[0;40;36m");
}

// A ">" counts up to the fifth character, so "abcd>" is quoted and "abcde>" is not. A "<" before
// it rules the line out, as in "<a> tag".
TEST(QuotedLines, GreaterSignWithinFiveCharacters) {
    const std::pair<const char*, bool> cases[] = {
        {"> quoted\n", true}, {"  >> deep\n", true},  {"bob> said\n", true},
        {"abcd>\n", true},    {"abcde> no\n", false}, {"<a> tag\n", false},
        {"a <b> c\n", false}, {"plain\n", false},     {"", false},
        {">\n", true},
    };
    for (const auto& [line, quoted] : cases)
        EXPECT_EQ(is_quoted_line(line), quoted) << line;
}

TEST_F(GroupTest, HeaderShowsOnlyUsefulLinesColoured) {
    // Case matters for some names: "path:" is shown although "Path:" is hidden, while
    // "message-id:" is hidden in both spellings. A continuation line is hidden even when the line
    // it belongs to is shown.
    const std::string header = "Path: a!b\n"
                               "From: joe@example.org\n"
                               "Newsgroups: comp.test\n"
                               "Subject: Hello\n"
                               "\tcontinued subject\n"
                               "Message-ID: <1@x>\n"
                               "message-id: <2@x>\n"
                               "path: shown\n"
                               "Date: today\n"
                               "References: <0@x>\n"
                               "Xref: x comp.test:10\n"
                               "X-Newsreader: y\n"
                               "NNTP-Posting-Host: z\n"
                               "nntp-posting-date: z\n"
                               "Sender: s\n"
                               "Expires: e\n";
    MessageList list = articles({header});
    std::string name = dir.path + "/10";
    std::FILE* f = std::fopen(name.c_str(), "rb");
    Terminal terminal;
    show_header(f, &list, 0);
    // The offset and line count are taken before the second call, which reads the header again
    // from the top and would change them.
    long offset = std::ftell(f);
    int lines_counted = LineCount;
    // Turns the filter off, so the second showing must hold the continuation line and Expires,
    // which the first left out.
    Sys.ShowAllHeaders = 1;
    show_header(f, &list, 0);
    std::string screen = terminal.screen();
    std::fclose(f);

    const std::string shown = "\x1b[2J\x1b[H"
                              "\x1b[1;40;33mFrom: joe@example.org\r\n\r"
                              "\x1b[0;40;36mNewsgroups: comp.test\r\n\r"
                              "\x1b[1;40;36mSubject: Hello\r\n\r"
                              "\x1b[0;40;36mpath: shown\r\n\r"
                              "\x1b[0;40;36mDate: today\r\n\r";
    // Both showings are in one capture, so the first is compared as its front part and the
    // searches below start behind it.
    ASSERT_GE(screen.size(), shown.size());
    EXPECT_EQ(screen.substr(0, shown.size()), shown);
    // One line for the start of the screen and one for each of the five header lines shown.
    EXPECT_EQ(lines_counted, 1 + 5);
    EXPECT_EQ(offset, static_cast<long>(header.size())); // at the empty line
    EXPECT_NE(screen.find("\tcontinued subject", shown.size()), std::string::npos);
    EXPECT_NE(screen.find("Expires: e", shown.size()), std::string::npos);
    // The cached subject keeps its line feed but not the continuation line.
    EXPECT_EQ(list.subject[0].value_or(""), "Subject: Hello\n");
}

TEST_F(GroupTest, LongHeaderLinesAreCutAtCols) {
    // With 80 columns a line may have 79 characters: 6 + 73 just fits, while 14 + 66 loses its
    // last one.
    const std::string fits = "Date: " + std::string(73, 'x');             // 79 characters
    const std::string too_long = "Organization: " + std::string(66, 'y'); // 80 characters
    MessageList list = articles({fits + "\n" + too_long + "\nSubject: " + std::string(200, 's')});
    // Cached before the header is shown, with a text unlike the file's, so that overwriting it
    // would be noticed.
    list.subject[0] = std::string("Subject: cached first\n");
    User.Cols = 0; // counts as 80
    std::string name = dir.path + "/10";
    std::FILE* f = std::fopen(name.c_str(), "rb");
    Terminal terminal;
    show_header(f, &list, 0);
    int lines_counted = LineCount;
    std::string screen = terminal.screen();
    std::fclose(f);

    EXPECT_NE(screen.find(fits + "\r\n\r"), std::string::npos);
    EXPECT_NE(screen.find(too_long.substr(0, 79) + "\r\r\n\r"), std::string::npos);
    EXPECT_EQ(screen.find(too_long), std::string::npos);
    // Each of these three lines counts as two, even the one of 79 characters that isn't cut, on
    // top of the one for the start.
    EXPECT_EQ(lines_counted, 1 + 2 + 2 + 2);
    EXPECT_EQ(list.subject[0].value_or(""), "Subject: cached first\n"); // kept once cached
}

TEST_F(GroupTest, ScreenSizeBelowOneCountsAs80By24) {
    std::string body;
    // Ten short lines and the header fit on 24 rows, so the sole prompt expected is the one at the
    // end.
    for (int i = 1; i <= 10; ++i)
        body += "line " + std::to_string(i) + "\n";
    MessageList list = articles({"Subject: small screen\n\n" + body});
    User.Rows = 0;
    User.Cols = -5;
    std::string name = dir.path + "/10";
    std::FILE* f = std::fopen(name.c_str(), "rb");
    // One key is all the input there is; it answers the prompt at the end and comes back as the
    // result of show_body().
    Terminal terminal("q");
    show_header(f, &list, 0);
    // Goes on from the file position where show_header() stopped, so the header has to be shown
    // first.
    int key = show_body(f, &list);
    std::string screen = terminal.screen();
    std::fclose(f);

    EXPECT_EQ(key, 'q');
    // These colour codes open the prompt line, so counting them counts the pauses.
    const std::string prompt = "\r\x1b[0;40;36m\x1b[1;40;32m";
    size_t first = screen.find(prompt);
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(screen.find(prompt, first + 1), std::string::npos); // no pause on the way
    EXPECT_NE(screen.find("line 10"), std::string::npos);
}

} // namespace
