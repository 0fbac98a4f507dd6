// The article store: header completion, the article format, numbering, expiry, posting.
#include "common/control.h"
#include "common/log.h"
#include "common/textfile.h"
#include "common/user.h"
#include "compose/headers.h"
#include "news/groups.h"
#include "posix/os.h"
#include "poster/feeds.h"
#include "poster/store.h"

#include "unit/unit_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Sets up a complete small system in a scratch directory: settings in vek, articles in news, the
// caller's files in users and queues in spool. Sys, User, Groups and FeedTable are globals, so a
// test that changes them relies on SetUp to start the next one afresh.
class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        unit::reset_records(0);
        root = scratch_.path();
        fs::create_directories(root / "vek");
        fs::create_directories(root / "news");
        fs::create_directories(root / "users" / "jdoe");
        Sys.SystemDir = (root / "vek").string();
        Sys.NewsBase = (root / "news").string();
        Sys.UserBase = (root / "users").string();
        Sys.SpoolDir = (root / "spool").string();
        Sys.NewsList = "Groups";
        Sys.ListFormat = 2;
        Sys.Domain = "example.org";
        Sys.SiteName = "mysite";
        User.UserId = "jdoe";
        User.FullName = "Jane Doe";
        // Expiry looks into the queues of the feeds in this table, so feeds from an earlier test
        // would change which articles are removed.
        FeedTable.clear();
        // These six characters begin the Message-ID that complete_header makes. The message file
        // has the same ones after its "m".
        MessageIdUnique = "ABCDEF";
        message = (root / "users" / "jdoe" / "mABCDEF").string();
    }
    void TearDown() override {
        close_article_queues();
        close_log();
        // The clock offset is global and would otherwise shift the time seen by the tests that
        // follow.
        os::set_clock_offset(0);
    }

    static void write(const fs::path& path, const std::string& text) {
        // Parents are made as needed, so a test can name a deep path at once. The last part always
        // becomes a file, which some tests use to block a directory.
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The file position is left at the end of the text. write_messgae has to go to the start by
    // itself, while a direct read_article_header needs a rewind first.
    static FilePtr stream(const std::string& text) {
        FilePtr f(std::tmpfile());
        std::fwrite(text.data(), 1, text.size(), f.get());
        return f;
    }
    // One group of the given name with the given Keep, as the table's only entry.
    static int one_group(const std::string& name, int keep = 200) {
        // Low, High and Next keep their defaults, so the first write takes the range from the
        // files in the group's directory. No Groups file exists in the plain StoreTest, hence the
        // table is filled here and marked as loaded.
        GroupEntry g;
        g.Name = name;
        g.Keep = keep;
        Groups.Entries = {g};
        Groups.Loaded = true;
        return 0;
    }
    // Fixed values for ID and date let a stored article be compared character by character.
    static ArticleHeader article(const std::string& groups) {
        ArticleHeader a;
        a.Newsgroups = groups;
        a.Subject = "S";
        a.MessageId = "<id>";
        a.Date = "D";
        return a;
    }
    std::vector<std::string> files(const fs::path& dir) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        // directory_iterator gives no fixed order. The names are sorted as text, so "12" would
        // come before "7".
        std::sort(names.begin(), names.end());
        return names;
    }

    unit::ScratchDir scratch_{"vek-store"};

    fs::path root;
    std::string message;
};

} // namespace

TEST_F(StoreTest, CompleteHeaderDateMessageIdReferences) {
    // In a POSIX TZ string the sign counts westward, so "VEK-3" lies three hours east of UTC and
    // must appear as +0300.
    setenv("TZ", "VEK-3", 1);
    std::tm when{};
    when.tm_year = 126; // 2026-03-05 10:20:30 UTC, a Thursday, day 64 of the year
    when.tm_mon = 2;
    when.tm_mday = 5;
    when.tm_hour = 10;
    when.tm_min = 20;
    when.tm_sec = 30;
    // timegm takes the fields as UTC whatever TZ says. The offset then moves the clock from the
    // present to this moment, and local time reads 13:20:30.
    const std::time_t target = timegm(&when);
    os::set_clock_offset(target - std::time(nullptr));
    ArticleHeader a, answered;
    complete_header(a, answered);
    unsetenv("TZ");
    // The clock may tick between setting the offset and reading it.
    const bool on_time = a.Date == "Thu, 05 Mar 2026 13:20:30 +0300 (VEK)";
    EXPECT_TRUE(on_time || a.Date == "Thu, 05 Mar 2026 13:20:31 +0300 (VEK)") << a.Date;
    // The ID is the six unique characters, year 26, day 064 (31 + 28 + 5), local time 132030 and
    // the user ID. Date and ID must show the same second, so the accepted ID depends on which Date
    // was seen.
    EXPECT_EQ(a.MessageId, on_time ? "<ABCDEF26064132030jdoe@example.org>"
                                   : "<ABCDEF26064132031jdoe@example.org>");
    EXPECT_TRUE(a.References.empty());

    struct Case {
        const char* answered_id;
        const char* answered_refs;
        const char* composed_refs;
        const char* expected;
    } cases[] = {
        {"<2@x>", "<0@x> <1@x>", "<c@x>", "<0@x> <1@x> <2@x>"},
        {"<2@x>", "", "<c@x>", "<2@x>"},
        {"", "<0@x>", "<c@x>", "<c@x>"},
        {"", "", "", ""},
    };
    // An answered article with an ID replaces the composed References by its own list plus that
    // ID: "<0@x> <1@x>" and "<2@x>" give all three. Without an ID its list is ignored and the
    // composed one stays.
    for (const Case& c : cases) {
        ArticleHeader composed, ans;
        composed.References = c.composed_refs;
        ans.MessageId = c.answered_id;
        ans.References = c.answered_refs;
        complete_header(composed, ans);
        EXPECT_EQ(composed.References, c.expected);
    }
}

TEST_F(StoreTest, MessageIdUniquePartWithoutMessageFile) {
    // With no unique part set, complete_header has to find six characters itself, and they must
    // differ between two calls even within the same second.
    MessageIdUnique.clear();
    ArticleHeader a, b, answered;
    complete_header(a, answered);
    complete_header(b, answered);
    // Equal lengths confirm that the part made up here has a constant width, so characters 1 to 6
    // can be compared on their own.
    ASSERT_EQ(a.MessageId.size(), b.MessageId.size());
    EXPECT_EQ(a.MessageId[0], '<');
    EXPECT_NE(a.MessageId.substr(1, 6), b.MessageId.substr(1, 6));
}

TEST_F(StoreTest, FindMessageRange) {
    const fs::path dir = root / "news" / "comp" / "a";
    for (const char* name : {"5", "7", "12", "index", ".99", "3rd"})
        write(dir / name, "x");
    // A directory with a numeric name is no article: 50 must not become High. Neither may ".99",
    // so the highest number stays 12 and Next is 13.
    fs::create_directories(dir / "50");
    GroupEntry g;
    find_message_range(dir.string(), g);
    EXPECT_EQ(g.Low, 0); // "index" has no number: 0
    EXPECT_EQ(g.High, 12);
    EXPECT_EQ(g.Next, 13);

    GroupEntry empty;
    // A missing directory is made along with its parents. An empty one gives Low 0 and High 0, so
    // the first article becomes number 1.
    find_message_range((root / "news" / "new" / "group").string(), empty); // created
    EXPECT_TRUE(fs::is_directory(root / "news" / "new" / "group"));
    EXPECT_EQ(empty.Low, 0);
    EXPECT_EQ(empty.High, 0);
    EXPECT_EQ(empty.Next, 1);
}

TEST_F(StoreTest, UncreatableGroupDirectoryEndsWithErrorlevel4) {
    GroupEntry g;
    // EXPECT_EXIT runs the call in a child process, so the exit with code 4 ends only that child.
    EXPECT_EXIT(find_message_range("/vek_below_root_never_created", g),
                ::testing::ExitedWithCode(4), "");
}

// The stored header starts with the lines the store writes itself. Composed lines for those fields
// are dropped whatever their case or spacing, and the others follow in their order and spelling.
// The composed ORGANIZATION keeps the system's organization from being added.
TEST_F(StoreTest, ArticleFormat) {
    Sys.Organization = "Not used: the text has its own";
    const int group = one_group("comp.a");
    FilePtr composed = stream("Newsgroups: comp.a\n"
                              "Subject: Hello there\n"
                              "Path:nospace\n"
                              "path: dropped\n"
                              "X-Extra: one\n"
                              "Approved: moderator@x\n"
                              "From: forged@x\n"
                              "date: whenever\n"
                              "ORGANIZATION: Mine\n"
                              "Message-id: <forged@x>\n"
                              "References: <r@x>\n"
                              "X-Last: two\n"
                              "\n"
                              "Body line 1\r\n"
                              "\n"
                              "tail without newline");
    ArticleHeader a = article("comp.a");
    a.Subject = "Hello there";
    a.References = "<r@x>";
    std::optional<std::string> path = write_messgae(composed.get(), group, a);
    // ASSERT stops the test here when nothing was stored, since the next lines dereference the
    // optional.
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, (root / "news" / "comp" / "a" / "1").string());
    // In the body CR LF becomes a plain newline, and a last line without a newline does not gain
    // one.
    EXPECT_EQ(read(*path), "Path: mysite\n"
                           "Newsgroups: comp.a\n"
                           "Subject: Hello there\n"
                           "Message-ID: <id>\n"
                           "From: jdoe@example.org (Jane Doe)\n"
                           "Date: D\n"
                           "References: <r@x>\n"
                           "X-Extra: one\n"
                           "ORGANIZATION: Mine\n"
                           "X-Last: two\n"
                           "\n"
                           "Body line 1\n"
                           "\n"
                           "tail without newline");
}

// The header lines of a stored copy, each with its field name.
std::vector<std::string> header_lines(const std::string& article) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at; (at = article.find('\n', start)) != std::string::npos; start = at + 1) {
        // An empty line puts the newline right at the start position and ends the header. Thus "A:
        // 1\nB: 2\n\nb\n" gives two lines and never reads the body.
        if (at == start)
            break;
        lines.push_back(article.substr(start, at - start));
    }
    return lines;
}

// Composed lines are judged by field name, ignoring case and allowing a blank before the colon. A
// dropped field takes its continuation lines with it. The first line that is neither a field nor a
// continuation ends the header, so a "From:" after it is only body text.
TEST_F(StoreTest, ForgedHeaderLinesNeverReachTheStoredHeader) {
    // "X-Long: " has 8 characters, followed by 8182 letters and the newline, 8191 in all. The line
    // must be kept whole, and the From line after it must still be recognised as the start of a
    // new line.
    const std::string long_line = "X-Long: " + std::string(8191 - 9, 'L') + "\n";
    // Texts with a NUL give their length explicitly, because a plain literal would end at the NUL.
    // A NUL vanishes from a header line, "a\0b" becoming "ab", but stays in the body.
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> kept; // composed lines in the stored header, in order
        std::string body;
    } cases[] = {
        {"line of 8191 characters",
         long_line + "From: victim@elsewhere\nPath: fake!path\n\nb\n",
         {long_line.substr(0, long_line.size() - 1)},
         "b\n"},
        {"NUL in a line",
         std::string("X-A: a\0b\nApproved: moderator@x\n\nb\0c\n", 36),
         {"X-A: ab"},
         std::string("b\0c\n", 4)},
        {"line that begins with CR",
         "X-A: 1\n\rFrom: victim@elsewhere\n\rPath: fake\n\nb\n",
         {"X-A: 1"},
         "b\n"},
        {"other case, no blank, blank before the colon",
         "FROM:victim@elsewhere\napproved:mod\npAtH :fake!path\nmessage-id:<f@x>\nX-B: 2\n\nb\n",
         {"X-B: 2"},
         "b\n"},
        {"continuation of a dropped line",
         "Path: x\n fake!path\nX-C: 3\n\tfolded\n\nb\n",
         {"X-C: 3", "\tfolded"},
         "b\n"},
        {"continuation before any field",
         " From: victim@elsewhere\nX-D: 4\n\nb\n",
         {"X-D: 4"},
         "b\n"},
        {"CR LF line ends",
         "X-E: 5\r\nSubject: s\r\n\r\nline 1\r\nline 2\r\n",
         {"X-E: 5"},
         "line 1\nline 2\n"},
        {"last header line without newline", "X-F: 6\nX-G: 7", {"X-F: 6", "X-G: 7"}, ""},
        {"lines only a news server writes",
         "Xref: up a:1\nnntp-posting-host: h\n x.y\nNNTP-Posting-Date:Mon\nX-TRACE : t\n"
         "X-Complaints-To: abuse@up\nInjection-Info: up;\n\tlogging-data=1\n"
         "injection-date: now\nX-Kept: 9\n\nb\n",
         {"X-Kept: 9"},
         "b\n"},
        // Its 8-bit bytes are the body's: the article declares them.
        {"a line that is no field ends the header",
         "X-I: 10\nCaf\xc3\xa9 \xc3\xbc"
         "ber Stra\xc3\x9f"
         "e ok\nFrom: victim@elsewhere\n\nb\n",
         {"MIME-Version: 1.0", "Content-Type: text/plain; charset=UTF-8",
          "Content-Transfer-Encoding: 8bit", "X-I: 10"},
         "Caf\xc3\xa9 \xc3\xbc"
         "ber Stra\xc3\x9f"
         "e ok\nFrom: victim@elsewhere\n\nb\n"},
        {"no name before the colon",
         "X-J: 11\n: no name\nX-K: 12\n",
         {"X-J: 11"},
         ": no name\nX-K: 12\n"},
        {"a blank in the name", "X-L: 13\nMy name: is\n", {"X-L: 13"}, "My name: is\n"},
        {"8-bit in the name",
         "X-M: 14\nGr\xc3\xbc\xc3\x9f: e\n",
         {"MIME-Version: 1.0", "Content-Type: text/plain; charset=UTF-8",
          "Content-Transfer-Encoding: 8bit", "X-M: 14"},
         "Gr\xc3\xbc\xc3\x9f: e\n"},
        {"a field with an empty value stays",
         "X-Empty:\nX-N: 15\n\nb\n",
         {"X-Empty:", "X-N: 15"},
         "b\n"},
        {"only a header, newline at the end", "X-H: 8\n", {"X-H: 8"}, ""},
    };
    // The 8-bit texts above are a UTF-8 caller's: they leave as typed.
    User.Charset = "UTF-8";
    // The stored articles are not removed between cases, so each case must get the next number: 1,
    // 2, 3 and so on.
    int n = 0;
    for (const Case& c : cases) {
        // A fresh table entry knows no range, so the number comes from the files that earlier
        // cases left.
        const int group = one_group("comp.a");
        FilePtr composed = stream(c.text);
        std::optional<std::string> path = write_messgae(composed.get(), group, article("comp.a"));
        ASSERT_TRUE(path) << c.name;
        EXPECT_EQ(*path, (root / "news" / "comp" / "a" / std::to_string(++n)).string());
        const std::string stored = read(*path);
        const std::vector<std::string> own = {"Path: mysite",
                                              "Newsgroups: comp.a",
                                              "Subject: S",
                                              "Message-ID: <id>",
                                              "From: jdoe@example.org (Jane Doe)",
                                              "Date: D"};
        std::vector<std::string> expected = own;
        // Kept lines come after all of the store's own lines. In the 8-bit cases the expected list
        // begins with the three MIME lines, which stand before the caller's fields.
        expected.insert(expected.end(), c.kept.begin(), c.kept.end());
        EXPECT_EQ(header_lines(stored), expected) << c.name;
        // The first empty line must exist even if the composed text had no body. Adding 2 skips
        // both newlines, which leaves an empty string for a text that is only a header.
        size_t end = stored.find("\n\n");
        ASSERT_NE(end, std::string::npos) << c.name;
        EXPECT_EQ(stored.substr(end + 2), c.body) << c.name;
        Groups = GroupTable{};
    }
}

TEST_F(StoreTest, MimeHeadersForEightBitText) {
    // A CP437 caller's text leaves in UTF-8.
    const std::string mime = "MIME-Version: 1.0\nContent-Type: text/plain; charset=UTF-8\n"
                             "Content-Transfer-Encoding: 8bit\n";
    // 8-bit characters in the Subject or the body bring in the three MIME lines and displace the
    // composed ones. With ASCII in both, the caller's Content-Type passes through unchanged. In
    // CP437 0x84 is a-umlaut and 0xe1 sharp s, which become the UTF-8 pairs C3 A4 and C3 9F.
    struct Case {
        const char* name;
        std::string subject;
        std::string text;
        std::string expected_header_end; // from the Subject line's end to the empty line
        std::string subject_line;
        std::string body;
    } cases[] = {
        {"8-bit body, own MIME lines replaced", "S",
         "Mime-Version: 1.0\ncontent-type: text/html\nX-A: 1\n\nK\x84se \xe1 la carte\r\n",
         "Message-ID: <id>\nFrom: jdoe@example.org (Jane Doe)\nDate: D\n" + mime + "X-A: 1\n",
         "Subject: S\n", "K\xc3\xa4se \xc3\x9f la carte\n"},
        {"8-bit Subject only", "K\x84se", "X-A: 1\n\nplain\n",
         "Message-ID: <id>\nFrom: jdoe@example.org (Jane Doe)\nDate: D\n" + mime + "X-A: 1\n",
         "Subject: =?UTF-8?Q?K=C3=A4se?=\n", "plain\n"},
        {"ASCII keeps the text's own lines", "S", "Content-Type: text/plain\n\nplain\n",
         "Message-ID: <id>\nFrom: jdoe@example.org (Jane Doe)\nDate: D\n"
         "Content-Type: text/plain\n",
         "Subject: S\n", "plain\n"},
    };
    for (const Case& c : cases) {
        const int group = one_group("comp.a");
        FilePtr composed = stream(c.text);
        ArticleHeader a = article("comp.a");
        a.Subject = c.subject;
        std::optional<std::string> path = write_messgae(composed.get(), group, a);
        ASSERT_TRUE(path) << c.name;
        const std::string stored = read(*path);
        // The search matches the newline before "Subject: ", so 1 is added to get onto the line
        // itself. The next newline plus 1 is then the start of the line after it.
        const size_t subject_end = stored.find('\n', stored.find("\nSubject: ") + 1) + 1;
        // This points at the second of the two newlines. The header part therefore keeps its last
        // newline, and the body begins one character later.
        const size_t header_end = stored.find("\n\n") + 1;
        EXPECT_EQ(stored.substr(subject_end, header_end - subject_end), c.expected_header_end)
            << c.name;
        EXPECT_NE(stored.find("\n" + c.subject_line), std::string::npos) << c.name;
        EXPECT_EQ(stored.substr(header_end + 1), c.body) << c.name;
        Groups = GroupTable{};
        // Clearing the news tree starts every case without old articles, and the store has to make
        // the group directory again.
        fs::remove_all(root / "news");
    }
    // The encoded Subject and a name with 8-bit bytes in the From comment.
    User.Charset = "UTF-8";
    User.FullName = "J\xc3\xb6rg";
    const int group = one_group("comp.a");
    FilePtr composed = stream("X: y\n\nb\n");
    ArticleHeader a = article("comp.a");
    a.Subject = "Re: Gr\xc3\xbc\xc3\x9f"
                "e";
    std::optional<std::string> path = write_messgae(composed.get(), group, a);
    ASSERT_TRUE(path);
    const std::string stored = read(*path);
    // Only the word with 8-bit characters is encoded; "Re:" stays readable. In the From line the
    // encoding is limited to the name in parentheses and leaves the address alone.
    EXPECT_NE(stored.find("\nSubject: Re: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?=\n"), std::string::npos);
    EXPECT_NE(stored.find("\nFrom: jdoe@example.org (=?UTF-8?Q?J=C3=B6rg?=)\n"), std::string::npos);
    // The body is plain ASCII here, so 8-bit characters in the header fields alone must be enough
    // for the MIME lines.
    EXPECT_NE(stored.find("Content-Type: text/plain; charset=UTF-8\n"), std::string::npos);
}

TEST_F(StoreTest, FollowupOfALongThreadKeepsWholeReferences) {
    // The answered article: a folded References field and an unfolded one of 400 characters.
    std::string answered_text = "Subject: Thread\nMessage-ID: <last@answered.example>\nReferences:";
    std::vector<std::string> ids;
    for (int i = 0; i < 40; ++i) {
        ids.push_back("<article-number-" + std::to_string(i) + "@thread.example.com>");
        // Every third ID starts a folded line with a tab, the others follow after a blank, so both
        // kinds of separator are read.
        answered_text += (i % 3 == 0 ? "\n\t" : " ") + ids.back();
    }
    answered_text += "\nReferences:";
    for (int i = 40; i < 50; ++i) {
        ids.push_back("<article-number-" + std::to_string(i) + "@thread.example.com>");
        answered_text += " " + ids.back();
    }
    answered_text += "\n\nbody\n";
    // complete_header appends the answered article's own ID, so it is expected last.
    ids.push_back("<last@answered.example>");
    FilePtr answered_file = stream(answered_text);
    // stream leaves the position at the end, and reading from there would find no header.
    std::rewind(answered_file.get());
    const ArticleHeader answered = read_article_header(answered_file.get(), true);

    ArticleHeader a = article("comp.a");
    a.References.clear();
    complete_header(a, answered);
    const int group = one_group("comp.a");
    FilePtr composed = stream("Newsgroups: comp.a\n\nb\n");
    std::optional<std::string> path = write_messgae(composed.get(), group, a);
    ASSERT_TRUE(path);

    // Read back: whole IDs, the first and the last three kept, the field under 998 characters
    // and every line under 78.
    FilePtr stored = open_text_file(*path, "r");
    ArticleHeader back = read_article_header(stored.get(), false);
    std::vector<std::string> refs = header_words(back.References);
    ASSERT_GE(refs.size(), 4u);
    EXPECT_LT(refs.size(), ids.size());
    EXPECT_EQ(refs.front(), ids.front());
    // With n IDs stored, the first is the oldest and the other n - 1 must be the newest in
    // unchanged order. Anything left out therefore comes from one stretch after the first, and a
    // shortened ID would make the comparison fail.
    EXPECT_EQ(std::vector<std::string>(refs.begin() + 1, refs.end()),
              std::vector<std::string>(ids.end() - (refs.size() - 1), ids.end()));
    // The field name, its colon and the blank count towards the 998, which leaves 986 for the IDs.
    EXPECT_LE(std::string("References: ").size() + back.References.size(), 998u);
    // The raw file is used for this check because the header read back no longer shows where the
    // field was folded.
    for (const std::string& line : header_lines(read(*path)))
        EXPECT_LE(line.size(), 78u) << line;
}

// A full name of "(NULL)" counts as no name, so From has the bare address without parentheses. As
// the text has no Organization, the system's is added once, after the caller's own fields.
TEST_F(StoreTest, OrganizationAddedOnceAndPlainFrom) {
    Sys.Organization = "Org Inc";
    User.FullName = "(NULL)";
    const int group = one_group("comp.a");
    FilePtr composed = stream("Newsgroups: comp.a\nX-A: 1\n\nbody\n");
    std::optional<std::string> path = write_messgae(composed.get(), group, article("comp.a"));
    ASSERT_TRUE(path);
    EXPECT_EQ(read(*path), "Path: mysite\nNewsgroups: comp.a\nSubject: S\nMessage-ID: <id>\n"
                           "From: jdoe@example.org\nDate: D\nX-A: 1\nOrganization: Org Inc\n\n"
                           "body\n");
}

// The limit is the highest number before the new article less Keep: 12 - 2 = 10. Numbers below 10
// are removed, the new article becomes 13, and 12 and 13 remain. The log level decides whether
// each deletion is reported on the screen, in the log or nowhere.
TEST_F(StoreTest, NumberingAndExpiryReport) {
    const fs::path dir = root / "news" / "comp" / "a";
    for (const char* name : {"5", "7", "12"})
        write(dir / name, "old");
    struct Case {
        int level;
        bool on_screen;
        bool in_log;
    } cases[] = {{4, false, false}, {5, true, false}, {7, false, true}};
    for (const Case& c : cases) {
        // Every run deletes articles and writes a log, so the directory and the log start again
        // for each level.
        fs::remove_all(dir);
        for (const char* name : {"5", "7", "12"})
            write(dir / name, "old");
        fs::remove(root / "log");
        open_log((root / "log").string().c_str());
        set_log_level(c.level);
        const int group = one_group("comp.a", 2);
        FilePtr composed = stream("Newsgroups: comp.a\n\nbody\n");
        ::testing::internal::CaptureStdout();
        // Output is captured around this one call, so the screen text holds nothing from the
        // setup.
        std::optional<std::string> path = write_messgae(composed.get(), group, article("comp.a"));
        std::string screen = ::testing::internal::GetCapturedStdout();
        close_log();
        std::string log = read(root / "log");
        ASSERT_TRUE(path);
        EXPECT_EQ(*path, (dir / "13").string());
        EXPECT_EQ(files(dir), (std::vector<std::string>{"12", "13"}));
        // The numbers run from the old Low of 5 to the last below the limit. Only 5 and 7 were
        // files; 6, 8 and 9 are reported just the same.
        for (int n = 5; n <= 9; ++n) { // reported whether the file existed or not
            std::string line = "Deleted " + (dir / std::to_string(n)).string();
            EXPECT_EQ(screen.find(line + "\n") != std::string::npos, c.on_screen) << c.level;
            EXPECT_EQ(log.find(line + "\n") != std::string::npos, c.in_log) << c.level;
        }
        // 10 is the limit itself: it must not be reported and becomes the new Low.
        EXPECT_EQ(screen.find("Deleted " + (dir / "10").string()), std::string::npos);
        EXPECT_EQ(Groups.Entries[0].Low, 10);
    }
}

// A queue holds only the paths of the articles, so deleting a file that is still named would leave
// the feed nothing to send. Expiry therefore reads the queue files of the feeds and spares what
// they list.
TEST_F(StoreTest, ExpiryKeepsArticlesThatAQueueStillNames) {
    const fs::path dir = root / "news" / "comp" / "a";
    const fs::path spool = root / "spool" / "out";
    auto path_of = [&](int n) { return (dir / std::to_string(n)).string(); };
    // The feed's Batch and Site lead to spool/out/up; the files with ".sending" and ".refused"
    // beside it count as well.
    FeedTable.emplace_back();
    FeedTable.back().Site = "up";
    FeedTable.back().Batch = "out";
    FeedTable.back().Patterns = {"comp.*"};
    // 1 waits in the queue, 2 in a queue a push renamed and is sending (with a second word on
    // its line), 3 in what the push kept for the operator; 4 and 5 went out.
    for (int n = 1; n <= 6; ++n)
        write(dir / std::to_string(n), "old");
    write(spool / "up", path_of(1) + "\n");
    write(spool / "up.sending", path_of(2) + " <id@x>\n");
    write(spool / "up.refused", path_of(3) + "\t441 refused\n");
    // With Keep 0 the limit is the old highest number, 6, so 1 to 5 are due. The queues hold back
    // 1, 2 and 3, only 4 and 5 go, and the new article is 7.
    const int group = one_group("comp.a", 0);
    FilePtr composed = stream("Newsgroups: comp.a\n\nbody\n");
    ASSERT_TRUE(write_messgae(composed.get(), group, article("comp.a")));
    EXPECT_EQ(files(dir), (std::vector<std::string>{"1", "2", "3", "6", "7"}));

    // Once the queue names nothing, the next expiry removes them.
    fs::remove(spool / "up.sending");
    fs::remove(spool / "up.refused");
    write(spool / "up", "");
    // A High of -1 makes the next write take the range from the directory again, so the numbers
    // held back earlier come under expiry once more.
    Groups.Entries[group].High = -1;
    // The same composed stream serves again, because write_messgae reads it from the beginning on
    // every call. The limit is now 7, so 1, 2, 3 and 6 go.
    ASSERT_TRUE(write_messgae(composed.get(), group, article("comp.a")));
    EXPECT_EQ(files(dir), (std::vector<std::string>{"7", "8"}));

    // A batch folder that cannot be read (here a file in its place): nothing is expired.
    fs::remove_all(spool);
    // With a plain file in place of the folder, it cannot be known which articles are waiting. 7
    // is below the limit of 8 but has to stay.
    write(spool, path_of(8) + "\n");
    Groups.Entries[group].High = -1;
    ASSERT_TRUE(write_messgae(composed.get(), group, article("comp.a")));
    EXPECT_EQ(files(dir), (std::vector<std::string>{"7", "8", "9"}));
}

TEST_F(StoreTest, NumberTakenMeanwhileIsSkipped) {
    const fs::path dir = root / "news" / "comp" / "a";
    write(dir / "1", "first");
    const int group = one_group("comp.a");
    // The range is read while only article 1 exists, so the table holds Next 2 when the two other
    // files appear.
    find_message_range(dir.string(), Groups.Entries[group]);
    write(dir / "2", "another node's article");
    write(dir / "3", "and another");
    FilePtr composed = stream("Newsgroups: comp.a\n\nmine\n");
    std::optional<std::string> path = write_messgae(composed.get(), group, article("comp.a"));
    ASSERT_TRUE(path);
    // 2 and 3 turn out to be taken and the store moves on to 4. Existing files must stay as they
    // are, since another node may have written them, and High follows the number really used.
    EXPECT_EQ(*path, (dir / "4").string());
    EXPECT_EQ(read(dir / "2"), "another node's article");
    EXPECT_EQ(read(dir / "3"), "and another");
    EXPECT_EQ(Groups.Entries[group].High, 4);
}

TEST_F(StoreTest, UnwritableGroupGivesNoCopyAndTheNumberBack) {
    write(root / "news" / "comp" / "a", "a file where the directory should be");
    const int group = one_group("comp.a");
    FilePtr composed = stream("Newsgroups: comp.a\n\nmine\n");
    // The group's path exists as a file, so no article can be created in it. The call returns no
    // path instead of ending the program, and High returns to 0 so that no number is lost.
    EXPECT_FALSE(write_messgae(composed.get(), group, article("comp.a")));
    EXPECT_EQ(Groups.Entries[group].High, 0);
}

namespace {

// Adds the Groups and Feeds files on disk, so that post_article runs the whole way from message
// file to stored copies and queue lines.
class PostTest : public StoreTest {
  protected:
    void SetUp() override {
        // The base SetUp has to run first, because it sets root, which the two writes below need.
        StoreTest::SetUp();
        // The group x.y is missing here but has a pattern in the Feeds file, which lets a test
        // tell the choice of feeds from the choice of groups.
        write(root / "vek" / "Groups", "comp.a /keep=10\ncomp.b\njunk\n");
        write(root / "vek" / "Feeds", "hub comp x.y.\nother alt\n");
    }
    std::string queue(const char* site) {
        // A missing queue file gives "(none)", which keeps it apart from one that exists but is
        // empty.
        return fs::exists(root / "spool" / "comp12" / site) ? read(root / "spool" / "comp12" / site)
                                                            : "(none)";
    }
    std::string post(const std::string& newsgroups, int* stored) {
        write(message, "Newsgroups: " + newsgroups + "\nSubject: Test\n\nbody\n");
        std::optional<ArticleHeader> h = post_article(message, ArticleHeader{}, stored);
        // The queues are closed so that a test can read their files straight after the call.
        close_article_queues();
        return h ? h->Newsgroups : "(none)";
    }
    std::string news(const char* rel) { return (root / "news" / rel).string(); }
};

} // namespace

// Every known group gets its own copy with the full Newsgroups line, but a site is queued once per
// article, here with the copy stored last, comp/b/1. The message file is removed once the article
// is stored.
TEST_F(PostTest, CrossPostToTwoGroups) {
    int stored = 0;
    EXPECT_EQ(post("comp.a, comp.b", &stored), "comp.a, comp.b");
    EXPECT_EQ(stored, 2);
    EXPECT_NE(read(news("comp/a/1")).find("Newsgroups: comp.a, comp.b\n"), std::string::npos);
    EXPECT_EQ(read(news("comp/a/1")).substr(read(news("comp/a/1")).find("\n\n")), "\n\nbody\n");
    EXPECT_TRUE(fs::exists(news("comp/b/1")));
    EXPECT_FALSE(fs::exists(news("junk")));
    EXPECT_EQ(queue("hub"), news("comp/b/1") + "\n");
    EXPECT_EQ(queue("other"), "(none)");
    EXPECT_FALSE(fs::exists(message));
}

// An article without any known group is stored in junk, while feeds are still chosen by the name
// it was posted to. No pattern of hub matches "junk", so its line can only come from x.y.
TEST_F(PostTest, UnknownGroupsGoToJunkAndStillSelectFeeds) {
    int stored = 0;
    post("x.y", &stored);
    EXPECT_EQ(stored, 1);
    EXPECT_TRUE(fs::exists(news("junk/1")));
    EXPECT_EQ(queue("hub"), news("junk/1") + "\n");

    // One known group is enough: the unknown name beside it is passed over, with no copy in junk
    // and a count of 1.
    post("comp.a x.y", &stored);
    EXPECT_EQ(stored, 1);
    EXPECT_TRUE(fs::exists(news("comp/a/1")));
    EXPECT_FALSE(fs::exists(news("junk/2")));
}

TEST_F(PostTest, NoJunkGroupEndsWithErrorlevel4AndKeepsTheText) {
    write(root / "vek" / "Groups", "comp.a\n");
    int stored = 0;
    // post runs in the child process, which also writes the message file. The file outlives the
    // child, so the parent can check that the text was kept.
    EXPECT_EXIT(post("x.y", &stored), ::testing::ExitedWithCode(4), "");
    EXPECT_TRUE(fs::exists(message));
}

TEST_F(PostTest, NothingStoredKeepsTheText) {
    // Files block both the group and junk, so no copy can be stored anywhere.
    write(root / "news" / "comp" / "a", "not a directory");
    write(root / "news" / "junk", "not a directory");
    // Starting from 5 shows that the count is set to 0 even when nothing is stored. The header
    // still comes back, so a caller has to look at the count, not only at the result.
    int stored = 5;
    EXPECT_EQ(post("comp.a", &stored), "comp.a");
    EXPECT_EQ(stored, 0);
    EXPECT_TRUE(fs::exists(message));
    // No copy exists to point to, so the selected site must get no queue line.
    EXPECT_EQ(queue("hub"), "(none)");
}

TEST_F(PostTest, RefusedGroups) {
    write(root / "vek" / "Groups",
          "comp.a\nmod.g /mod\npriv.g /ppriv=Worthy\nkeys.g /pkeys=A\nopen.g /ppriv=Normal "
          "/pkeys=1A\n");
    // The result is the first refused group in the order of the Newsgroups line, or an empty
    // string. Names missing from the list are skipped, and both commas and blanks separate groups.
    auto refused = [&](const std::string& groups) {
        write(message, "Subject: x\nNewsgroups: " + groups + "\n\nbody\n");
        return refused_group(message);
    };
    // Without a Maximus record the rights that load_user settled count: Normal and no keys
    // are refused the group that asks for more, a Sysop with key A is refused none.
    EXPECT_EQ(refused("comp.a, mod.g"), "mod.g");
    // Both keys.g and priv.g would be refused here; the one that stands first is named.
    EXPECT_EQ(refused("keys.g unknown.g priv.g"), "keys.g");
    EXPECT_EQ(refused("unknown.g priv.g"), "priv.g");
    User.Privilege = 10;
    // 0x100 is the bit of key A, which keys.g requires.
    User.Keys = 0x100;
    EXPECT_EQ(refused("priv.g keys.g unknown.g"), "");

    // Once a record is attached, its values count in place of User.Privilege and User.Keys. These
    // still hold 10 and key A from above, yet priv.g and keys.g are refused again.
    LastUserRecord max;
    max.raw[140] = 2;    // privilege Normal
    max.raw[196] = 0x02; // key 1
    User.LastUser = max;
    EXPECT_EQ(refused("comp.a,priv.g"), "priv.g");
    EXPECT_EQ(refused("keys.g"), "keys.g");
    // open.g lists keys 1 and A, and holding one of them is enough. Its Normal privilege is met
    // exactly.
    EXPECT_EQ(refused("open.g comp.a unknown.g"), "");

    max.raw[140] = 0xfe; // privilege Twit, -2: a group without a post privilege takes it
    // The privilege takes two bytes, the low one first: FE and FF make 0xFFFE, which is -2 as a
    // signed 16-bit number.
    max.raw[141] = 0xff;
    User.LastUser = max;
    EXPECT_EQ(refused("comp.a"), "");
    // open.g does set a privilege, Normal, so Twit is refused there although key 1 is still held.
    EXPECT_EQ(refused("open.g"), "open.g");
}
