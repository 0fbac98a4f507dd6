// Reply templates: header reading, From splitting, the template and the quoting rules.
#include "common/control.h"
#include "common/log.h"
#include "common/textfile.h"
#include "common/user.h"
#include "compose/reply.h"

#include "unit/unit_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// A stream holding the text, positioned at its start.
FilePtr text_stream(const std::string& text) {
    // tmpfile opens a binary update stream, so CR, LF and \x01 bytes reach the code under test
    // just as they stand in the literals.
    FilePtr f(std::tmpfile());
    std::fwrite(text.data(), 1, text.size(), f.get());
    // Besides going back to the start, the rewind is the positioning call C requires between
    // writing to an update stream and reading from it.
    std::rewind(f.get());
    return f;
}

// Reads from the current position, not from the start, so after read_article_header the result
// shows exactly where the header reader stopped.
std::string rest_of(std::FILE* f) {
    std::string out;
    // An int, because a char could not tell the byte 0xFF from EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF)
        out += static_cast<char>(c);
    return out;
}

// Runs quote_text from one temporary stream into another and returns all it wrote. The output must
// be rewound first, as its position is then at the end.
std::string quoted(const std::string& input) {
    FilePtr in = text_stream(input);
    FilePtr out(std::tmpfile());
    quote_text(in.get(), out.get());
    std::rewind(out.get());
    return rest_of(out.get());
}

// Gives every test a scratch directory and known values in the globals Sys and User, from which
// the expected From line and the fallback group come. A test may change User freely, since SetUp
// assigns both globals anew.
class ReplyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        set_log_level(0);
        dir = unit::make_scratch_dir("vek-reply");
        // Assigning a fresh object drops whatever an earlier test left in the fields not set here.
        Sys = SystemControl{};
        Sys.Domain = "example.org";
        User = UserRecord{};
        User.UserId = "jdoe";
        User.FullName = "Jane Doe";
        // The group the template falls back on when the article has neither Followup-To nor
        // Newsgroups.
        User.NewsGroup = "local.test";
    }
    void TearDown() override { fs::remove_all(dir); }

    // Writes the article to a file, composes the answer into a second file and returns that file's
    // bytes; the header that was answered goes to the member answered. The offset counts bytes in
    // the article file. If no message was created the result is an empty string.
    std::string followup(const std::string& article, bool verbose = false, long offset = 0) {
        std::string reply = (dir / "reply").string();
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before compose_followup opens it. Binary mode keeps byte offsets equal to
        // string positions.
        std::ofstream(reply, std::ios::binary) << article;
        std::string message = (dir / "mABCDEF").string();
        answered = compose_followup(reply, message, offset, verbose);
        std::ifstream in(message, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path dir;
    // Result of the latest followup call; empty when composing failed, so test it before
    // dereferencing.
    std::optional<ArticleHeader> answered;
};

} // namespace

TEST(ReadArticleHeader, KeywordsValuesAndWhereTheHeaderEnds) {
    // Repeated fields differ: Newsgroups are joined with a comma, References with a blank, and for
    // Subject and Followup-To the last one wins. Subject must match in case, while Message-ID,
    // References and Followup-To need not. The indented line continues the Followup-To above it,
    // so its text is not taken as a subject. A bare CR LF counts as the empty line.
    FilePtr f = text_stream("Path: a!b\n"
                            "Newsgroups: comp.a\n"
                            "subject: lower-case keyword is not the Subject\n"
                            "Subject: First\n"
                            "Subject: Second\n"
                            "MESSAGE-id: <1@x>\n"
                            "references: <0@x>\n"
                            "References: <00@x>\n"
                            "Newsgroups: comp.b\n"
                            "From: a@b.c (A B)\n"
                            "Followup-To:\n"
                            " Subject: folded continuation\n"
                            "followup-to: comp.c\n"
                            "\r\n"
                            "body\n");
    ArticleHeader h = read_article_header(f.get(), false);
    EXPECT_EQ(h.Newsgroups, "comp.a,comp.b");
    EXPECT_EQ(h.Subject, "Second");
    EXPECT_EQ(h.MessageId, "<1@x>");
    EXPECT_EQ(h.References, "<0@x> <00@x>");
    EXPECT_EQ(h.From, "a@b.c");
    EXPECT_EQ(h.FromName, "A B");
    EXPECT_EQ(h.FollowupTo, "comp.c");
    EXPECT_TRUE(h.Date.empty());
    EXPECT_EQ(rest_of(f.get()), "body\n"); // the empty line was consumed
}

TEST(ReadArticleHeader, LongAndFoldedLinesReadWhole) {
    // Values beyond 254 characters and folded fields are read whole; a line of 8191
    // characters does not end the header early.
    std::string ids;
    for (int i = 0; i < 30; ++i)
        ids +=
            (i ? (i % 4 ? " " : "\n\t") : "") + std::string("<id-") + std::to_string(i) + "@a.b>";
    const std::string subject(300, 's');
    // The keyword with its colon and blank takes 8 characters, the x's 8182 and the newline one,
    // which makes 8191. The Message-ID has its whole value on the continuation line.
    FilePtr f =
        text_stream("X-Long: " + std::string(8191 - 9, 'x') + "\n" + "References: " + ids + "\n" +
                    "Subject: " + subject + "\n" + "Message-ID:\n <m@a.b>\n\nbody\n");
    ArticleHeader h = read_article_header(f.get(), false);
    std::string unfolded = ids; // the line ends go, the tab that folded stays
    for (size_t at; (at = unfolded.find('\n')) != std::string::npos;)
        unfolded.erase(at, 1);
    EXPECT_EQ(h.References, unfolded);
    EXPECT_EQ(h.Subject, subject);
    EXPECT_EQ(h.MessageId, "<m@a.b>");
    EXPECT_EQ(rest_of(f.get()), "body\n");
}

// A prefix counts in either case but needs the blank after the colon: "RE: Hello" stays as it is,
// while "Re:Hello" becomes "Re: Re:Hello".
TEST(ReadArticleHeader, SubjectOfAnAnsweredArticleGetsReOnce) {
    struct Case {
        const char* subject;
        const char* expected;
    } cases[] = {
        {"Hello", "Re: Hello"},     {"Re: Hello", "Re: Hello"},   {"RE: Hello", "RE: Hello"},
        {"re: Hello", "re: Hello"}, {"Re:Hello", "Re: Re:Hello"}, {"Reply", "Re: Reply"},
    };
    for (const Case& c : cases) {
        FilePtr f = text_stream(std::string("Subject: ") + c.subject + "\n\n");
        EXPECT_EQ(read_article_header(f.get(), true).Subject, c.expected) << c.subject;
        // The same stream is read again without the answer flag, which must leave the subject
        // untouched.
        std::rewind(f.get());
        EXPECT_EQ(read_article_header(f.get(), false).Subject, c.subject);
    }
}

TEST(ReadArticleHeader, MailSeparatorEndsTheHeader) {
    // The line of four \x01 bytes is consumed like an empty line. Had reading gone on, the second
    // Subject would have replaced the first.
    FilePtr f = text_stream("Subject: one\n\x01\x01\x01\x01\nSubject: two\n\n");
    EXPECT_EQ(read_article_header(f.get(), false).Subject, "one");
    EXPECT_EQ(rest_of(f.get()), "Subject: two\n\n");
}

// The name may come from a trailing comment or from the text before the angle brackets, without
// its quotes and outer blanks. A missing part gives an empty string, as in "(Only a comment)",
// which has no address.
TEST(ParseFromAddress, UsualForms) {
    struct Case {
        const char* value;
        const char* address;
        const char* name;
    } cases[] = {
        {"jdoe@x.org (John Doe)", "jdoe@x.org", "John Doe"},
        {"\"John Doe\" <jdoe@x.org>", "jdoe@x.org", "John Doe"},
        {"John Doe   <jdoe@x.org>", "jdoe@x.org", "John Doe"},
        {"'John Doe' <jdoe@x.org>", "jdoe@x.org", "John Doe"},
        {"<jdoe@x.org>", "jdoe@x.org", ""},
        {"jdoe@x.org", "jdoe@x.org", ""},
        {"  jdoe@x.org   ", "jdoe@x.org", ""},
        {"(Only a comment)", "", "Only a comment"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        FromAddress from = parse_from_address(c.value);
        EXPECT_EQ(from.Address, c.address) << c.value;
        EXPECT_EQ(from.Name, c.name) << c.value;
    }
}

TEST(QuoteText, QuotingAndRewrapping) {
    const std::string x80(80, 'x');
    // With "xy" added the line has 81 characters, one too many. It is cut at the blank in column
    // 75, which is dropped, leaving 74 a's and then "bcdexy".
    const std::string blank75 = std::string(74, 'a') + " bcde"; // 79 characters, blank at 75
    // Lines of up to 80 characters stay whole. Longer ones break at a blank from column 73 on, or
    // else after 89 characters, so 200 z's give pieces of 89, 89 and 22. In the row with blanks in
    // columns 50 and 90, the first is too early and the second falls at the cut and is dropped.
    struct Case {
        const char* what;
        std::string input;
        std::string expected;
    } cases[] = {
        {"plain lines", "one\n\ntwo\n", ">one\n>\n>two\n"},
        {"80 characters kept whole", x80 + "\n", ">" + x80 + "\n"},
        {"81 characters cut at a blank from column 73", blank75 + "xy\n",
         ">" + std::string(74, 'a') + "\n>bcdexy\n"},
        {"cut at column 73 exactly", std::string(72, 'w') + " next words go on past the limit\n",
         ">" + std::string(72, 'w') + "\n>next words go on past the limit\n"},
        {"blank only before column 73: cut after 89",
         std::string(49, 'a') + " " + std::string(39, 'b') + " " + std::string(10, 'c') + "\n",
         ">" + std::string(49, 'a') + " " + std::string(39, 'b') + "\n>" + std::string(10, 'c') +
             "\n"},
        {"200 characters without a blank", std::string(200, 'z') + "\n",
         ">" + std::string(89, 'z') + "\n>" + std::string(89, 'z') + "\n>" + std::string(22, 'z') +
             "\n"},
        {"last line without newline", "a\nend", ">a\n>end"},
        {"mail separator stops", "a\n\x01\x01\x01\x01\nb\n", ">a\n"},
        {"CR LF line ends", "a\r\nb\r\n", ">a\n>b\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quoted(c.input), c.expected) << c.what;
}

TEST_F(ReplyTest, FollowupTemplateWithAttribution) {
    std::string t = followup("Newsgroups: comp.os\n"
                             "Subject: Question\n"
                             "From: \"Ann Other\" <ann@site.org>\n"
                             "Message-ID: <42@site.org>\n"
                             "\n"
                             "Body line\n"
                             "\n"
                             "Last\n");
    EXPECT_EQ(t, "Newsgroups: comp.os\n"
                 "Subject: Re: Question\n"
                 "From: jdoe@example.org (Jane Doe)\n"
                 "\n"
                 "In article <42@site.org>, ann@site.org (Ann Other) wrote:\n"
                 ">Body line\n"
                 ">\n"
                 ">Last\n"
                 "\n");
    // ASSERT rather than EXPECT, because the next line dereferences the optional and must not run
    // when it is empty.
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->MessageId, "<42@site.org>");
}

TEST_F(ReplyTest, FollowupTemplateLines) {
    // The expected text is compared as a prefix, so a row can check just the lines it is about. A
    // full name of "(null)" is treated like a missing one, and the attribution needs a Message-ID.
    struct Case {
        const char* what;
        const char* header;
        std::optional<std::string> full_name;
        std::optional<std::string> user_group;
        std::string expected_start;
    } cases[] = {
        {"Followup-To wins", "Newsgroups: a.b\nFollowup-To: c.d\nSubject: S\n", "Jane Doe",
         "local.test", "Newsgroups: c.d\nSubject: Re: S\n"},
        {"Newsgroups over the user's group", "Newsgroups: a.b\nSubject: S\n", "Jane Doe",
         "local.test", "Newsgroups: a.b\n"},
        {"the user's group", "Subject: S\n", "Jane Doe", "local.test", "Newsgroups: local.test\n"},
        {"no group at all", "Subject: S\n", "Jane Doe", std::nullopt, "Newsgroups: \n"},
        {"no full name", "Subject: S\n", std::nullopt, "g",
         "Newsgroups: g\nSubject: Re: S\nFrom: jdoe@example.org\n\n>body\n"},
        {"(NULL) full name", "Subject: S\n", "(null)", "g",
         "Newsgroups: g\nSubject: Re: S\nFrom: jdoe@example.org\n\n>body\n"},
        {"no Message-ID: no attribution", "Subject: S\nFrom: a@b\n", "Jane Doe", "g",
         "Newsgroups: g\nSubject: Re: S\nFrom: jdoe@example.org (Jane Doe)\n\n>body\n\n"},
        {"attribution without a personal name", "Subject: S\nFrom: <a@b>\nMessage-ID: <m@b>\n",
         "Jane Doe", "g",
         "Newsgroups: g\nSubject: Re: S\nFrom: jdoe@example.org (Jane Doe)\n\n"
         "In article <m@b>, a@b wrote:\n>body\n\n"},
    };
    for (const Case& c : cases) {
        // Replaces what SetUp stored; std::nullopt stands for a user without that setting.
        User.FullName = c.full_name;
        User.NewsGroup = c.user_group;
        // The newline put before "body" forms the empty line that ends the header.
        std::string t = followup(std::string(c.header) + "\nbody\n");
        EXPECT_EQ(t.substr(0, c.expected_start.size()), c.expected_start) << c.what << "\n" << t;
    }
}

TEST_F(ReplyTest, VerboseQuoteAndMailOffset) {
    const std::string first = "From: one@x\nSubject: First\n\nfirst body\n\x01\x01\x01\x01\n";
    const std::string second = "From: two@x\nSubject: Second\nMessage-ID: <2@x>\n\n"
                               "second body\n\x01\x01\x01\x01\nnext message\n";
    // The size of the first message, separator line included, is the byte offset at which the
    // second begins. Nothing of the first may show up in the answer.
    std::string t = followup(first + second, false, static_cast<long>(first.size()));
    EXPECT_EQ(t, "Newsgroups: local.test\nSubject: Re: Second\nFrom: jdoe@example.org (Jane Doe)"
                 "\n\nIn article <2@x>, two@x wrote:\n>second body\n\n");

    // Verbose quotes the answered article's header lines too, with a lone ">" for the empty line
    // after them. Both files are written anew by this call.
    t = followup(first + second, true, static_cast<long>(first.size()));
    EXPECT_NE(t.find("wrote:\n>From: two@x\n>Subject: Second\n>Message-ID: <2@x>\n>\n"
                     ">second body\n\n"),
              std::string::npos)
        << t;
    // Quoting ends at the separator in verbose mode as well.
    EXPECT_EQ(t.find("next message"), std::string::npos);
}

TEST_F(ReplyTest, MissingFilesGiveNone) {
    EXPECT_FALSE(compose_followup((dir / "absent").string(), (dir / "m1").string(), 0, false));
    // With the article now in place, the next call can fail only on the message path, whose
    // directory "no" was never created.
    std::ofstream((dir / "reply").string()) << "Subject: x\n\nb\n";
    EXPECT_FALSE(
        compose_followup((dir / "reply").string(), (dir / "no" / "m1").string(), 0, false));
}
