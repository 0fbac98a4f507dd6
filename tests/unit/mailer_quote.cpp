// The mail reply template: the answered header taken apart and the text quoted.
#include "common/control.h"
#include "common/log.h"
#include "common/user.h"
#include "mailer/mail.h"

#include "unit/unit_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Binary mode keeps CR and control bytes as they are; a file that cannot be opened gives an empty
// string.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_all(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Our own From line, as every template begins.
const std::string OwnFrom = "From:    sysop@example.org (Sys Op)\n";

// Runs quote_mail on a message written to a scratch folder and hands back the template as one
// string, to be compared byte for byte. The user and domain set here are the ones that OwnFrom
// spells out.
class QuoteMail : public ::testing::Test {
  protected:
    void SetUp() override {
        unit::reset_records(0);
        dir = scratch_.path();
        Sys.Domain = "example.org";
        User.UserId = "sysop";
        User.FullName = "Sys Op";
    }
    // The template written for the message at offset in a file holding `answered`.
    std::string quote(const std::string& answered, long offset = 0, bool verbose = false) {
        // Each call uses the same two file names, so a test with several cases also needs
        // quote_mail to replace what m held before.
        write_all(dir / "answered", answered);
        EXPECT_TRUE(quote_mail((dir / "answered").string(), (dir / "m").string(), offset, verbose));
        return read_all(dir / "m");
    }

    unit::ScratchDir scratch_{"vek-quote"};

    fs::path dir;
};

struct Case {
    const char* what;
    std::string answered;
    std::string expected;
};

TEST_F(QuoteMail, TemplatesFromAnsweredHeaders) {
    const std::string body = "\nHello.\n";
    const Case cases[] = {
        {"address with the name in parentheses, Cc lines in order, CR LF line ends",
         "Path: a!b\r\nFrom: joe@example.com (Joe Bloggs)\r\nCc: ann@example.com\r\n"
         "Subject: Lunch\r\nCc: Bob <bob@example.com>\r\n\r\nLine one\r\n\r\nLine two\r\n",
         OwnFrom + "To:      joe@example.com (Joe Bloggs)\nCc:      ann@example.com\n"
                   "Cc:      Bob <bob@example.com>\nSubject: Re: Lunch\n\n"
                   "joe@example.com (Joe Bloggs) writes:\n\n>Line one\n>\n>Line two\n\n\n"},
        {"quoted name before the address; the last From and Subject lines count",
         "Path: p\nFrom: someone@else\nSubject: first\nFrom: \"Joe Bloggs\" <joe@example.com>\n"
         "Subject: second\n" +
             body,
         OwnFrom + "To:      joe@example.com (Joe Bloggs)\nSubject: Re: second\n\n"
                   "joe@example.com (Joe Bloggs) writes:\n\n>Hello.\n\n\n"},
        {"address in angle brackets alone gives empty parentheses",
         "Path: p\nFrom: <joe@example.com>\nSubject: x\n" + body,
         OwnFrom + "To:      joe@example.com ()\nSubject: Re: x\n\n"
                   "joe@example.com () writes:\n\n>Hello.\n\n\n"},
        {"no From line: an empty To and attribution", "Path: p\nSubject: x\n" + body,
         OwnFrom + "To:      \nSubject: Re: x\n\n writes:\n\n>Hello.\n\n\n"},
        {"the first line at the offset is never a header line",
         "From: first@example.com (First)\nSubject: x\n" + body,
         OwnFrom + "To:      \nSubject: Re: x\n\n writes:\n\n>Hello.\n\n\n"},
        {"keywords match in letter case only; lines without a value or word are passed over",
         "Path: p\nfrom: a@b (A)\nSUBJECT: loud\nCC: c@d\nSubject:\nFrom: \n"
         " From: folded@x (F)\nCc:\t \n" +
             body,
         OwnFrom + "To:      \nSubject: Re: \n\n writes:\n\n>Hello.\n\n\n"},
        {"a last body line without a newline still ends with two empty lines",
         "Path: p\nFrom: a@b (A)\nSubject: s\n\nfirst\nlast",
         OwnFrom + "To:      a@b (A)\nSubject: Re: s\n\na@b (A) writes:\n\n>first\n>last\n\n"},
        {"a message ending inside its header still gets the reply header",
         "Path: p\nFrom: a@b (A)\nSubject: s\n",
         OwnFrom + "To:      a@b (A)\nSubject: Re: s\n\na@b (A) writes:\n\n\n\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quote(c.answered), c.expected) << c.what;
}

TEST_F(QuoteMail, ReGoesInFrontUnlessTheSubjectBeginsWithReAndAColon) {
    // Letter case does not matter, but the colon must follow Re at once and only the start of the
    // subject counts. Reply therefore gets a Re: in front, and so does Fwd: Re: x.
    const std::pair<std::string, std::string> cases[] = {
        {"Re: x", "Re: x"},       {"RE:x", "RE:x"},       {"re:  spaced", "re:  spaced"},
        {"Re:", "Re:"},           {"Reply", "Re: Reply"}, {"Fwd: Re: x", "Re: Fwd: Re: x"},
        {"R e: x", "Re: R e: x"},
    };
    for (const auto& [subject, expected] : cases) {
        std::string t = quote("Path: p\nSubject: " + subject + "\n\n");
        // The newline in front and the two behind tie the match to the whole Subject line, so a
        // doubled Re: would not pass as a single one.
        EXPECT_NE(t.find("\nSubject: " + expected + "\n\n"), std::string::npos) << subject << "\n"
                                                                                << t;
    }
}

TEST_F(QuoteMail, VerboseQuotesFromTheFirstLine) {
    // The header is still read for To and Subject, but its lines are quoted too, and the empty
    // line after it shows as a bare >.
    EXPECT_EQ(quote("Path: a!b\nFrom: a@b (A)\nSubject: s\n\nbody\n", 0, true),
              OwnFrom + "To:      a@b (A)\nSubject: Re: s\n\na@b (A) writes:\n\n"
                        ">Path: a!b\n>From: a@b (A)\n>Subject: s\n>\n>body\n\n\n");
    // A message without an empty line after its header is quoted whole as well.
    EXPECT_EQ(quote("Path: a!b\nSubject: s\n", 0, true),
              OwnFrom + "To:      \nSubject: Re: s\n\n writes:\n\n>Path: a!b\n>Subject: s\n\n\n");
}

TEST_F(QuoteMail, OneMessageOfAMailFile) {
    // A line of four 0x01 bytes separates the messages; the last one has none after it. The
    // opening From line without a colon is the message's first line and gives no address: the To
    // value comes from the From: line below it.
    const std::string first = "From a@b Mon Dec 14 10:00:00 2026\nFrom: A <a@b>\nSubject: one\n\n"
                              "first body\n\x01\x01\x01\x01\n";
    const std::string second = "From c@d Tue Dec 15 11:00:00 2026\nFrom: C <c@d>\nSubject: two\n"
                               "\nsecond body\n\x01\x01\x01\x01\n";
    const std::string third = "From e@f Wed\nFrom: E <e@f>\nSubject: three\n\nthird body\n";
    const std::string box = first + second + third;
    // The length of the first message includes its separator line, so the offset is the first byte
    // of the second message.
    const long offset = static_cast<long>(first.size());

    EXPECT_EQ(quote(box), OwnFrom + "To:      a@b (A)\nSubject: Re: one\n\n"
                                    "a@b (A) writes:\n\n>first body\n\n\n");
    EXPECT_EQ(quote(box, offset), OwnFrom + "To:      c@d (C)\nSubject: Re: two\n\n"
                                            "c@d (C) writes:\n\n>second body\n\n\n");
    EXPECT_EQ(quote(box, offset, true),
              OwnFrom + "To:      c@d (C)\nSubject: Re: two\n\nc@d (C) writes:\n\n"
                        ">From c@d Tue Dec 15 11:00:00 2026\n>From: C <c@d>\n>Subject: two\n"
                        ">\n>second body\n\n\n");
    // A separator inside the header ends the message too.
    EXPECT_EQ(quote("From x\nFrom: A <a@b>\n\x01\x01\x01\x01\nFrom: B <b@c>\n\nnext\n"),
              OwnFrom + "To:      a@b (A)\nSubject: Re: \n\na@b (A) writes:\n\n\n\n");
}

TEST_F(QuoteMail, LongToAndManyCcLinesAreKeptWhole) {
    // With 150 letters in the name the To line is 177 characters long and the attribution 176, and
    // neither may be cut.
    const std::string name(150, 'N');
    std::string header = "Path: p\nFrom: joe@example.com (" + name + ")\nSubject: s\n";
    std::string cc_lines;
    for (int i = 1; i <= 33; ++i) {
        // The Cc lines stand after Subject here but come before it in the template, in their old
        // order.
        header += "Cc: cc" + std::to_string(i) + "@example.com\n";
        cc_lines += "Cc:      cc" + std::to_string(i) + "@example.com\n";
    }
    const std::string to = "joe@example.com (" + name + ")";
    EXPECT_EQ(quote(header + "\nbody\n"), OwnFrom + "To:      " + to + "\n" + cc_lines +
                                              "Subject: Re: s\n\n" + to +
                                              " writes:\n\n>body\n\n\n");
}

TEST_F(QuoteMail, FilesThatCannotBeOpened) {
    // The input exists for the second call, so its false comes from the output path, whose folders
    // do not exist.
    write_all(dir / "answered", "Path: p\n\nbody\n");
    EXPECT_FALSE(quote_mail((dir / "missing").string(), (dir / "m").string(), 0, false));
    EXPECT_FALSE(
        quote_mail((dir / "answered").string(), (dir / "no" / "such" / "m").string(), 0, false));
}

} // namespace
