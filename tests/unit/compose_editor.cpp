// The editor command and the signature.
#include "common/control.h"
#include "common/log.h"
#include "common/user.h"
#include "compose/editor.h"

#include "unit/unit_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Checks how an editor command is put together and how signature text ends up behind a composed
// message. Most cases run on a fixture that lays out a scratch system directory and one user's
// directory, points the globals Sys and User at them and writes a message file holding Text. The
// signature cases put signature files there, run append_signature and compare what the message
// gained. An append changes the message, so a case asking for another signature writes the message
// afresh first.
class EditorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        set_log_level(0);
        root = unit::make_scratch_dir("vek-editor");
        fs::create_directories(root / "users" / "jdoe");
        fs::create_directories(root / "vek");
        // Sys and User outlive a single test, so both are replaced whole before the fields needed
        // here are set; nothing from an earlier test can decide which signature is found.
        Sys = SystemControl{};
        Sys.SystemDir = (root / "vek").string();
        Sys.UserBase = (root / "users").string();
        Sys.Domain = "example.org";
        User = UserRecord{};
        User.UserId = "jdoe";
        message = (root / "users" / "jdoe" / "mABCDEF").string();
        write(message, Text);
    }
    void TearDown() override { fs::remove_all(root); }

    static void write(const fs::path& path, const std::string& text) {
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before the next call opens it. Old content is dropped, which lets a test reset the
        // message.
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // What append_signature added behind the text.
    std::string signature(const std::string& mailbox = "news",
                          const SignatureFiles& files = NewsSignatures) {
        append_signature(message, mailbox, files);
        return read(message).substr(Text.size());
    }

    fs::path root;
    std::string message;
    // A composed text: a header, the empty line and a body.
    const std::string Text = "Subject: s\n\ntext\n";
};

} // namespace

TEST(EditorCommand, BuiltInCommandQuotesThePath) {
    EXPECT_EQ(builtin_editor_command(0, "/srv/users/jdoe/mAbC123"),
              "veked 0 /srv/users/jdoe/mAbC123");
    EXPECT_EQ(builtin_editor_command(7, "/srv/my users/j;rm -rf x/m1"),
              "veked 7 '/srv/my users/j;rm -rf x/m1'");
    // A single quote cannot stand inside single quotes, so it becomes '\'': close the quotes, add
    // an escaped quote, open them again.
    EXPECT_EQ(builtin_editor_command(0, "/u/o'neil/m1"), "veked 0 '/u/o'\\''neil/m1'");
    EXPECT_EQ(shell_quote("$(x)"), "'$(x)'");
    // Without the quotes an empty value would vanish from the command line instead of being an
    // empty argument.
    EXPECT_EQ(shell_quote(""), "''");
}

TEST(EditorCommand, BareFileName) {
    EXPECT_EQ(bare_file_name("/srv/users/jdoe/mAbC123"), "mAbC123");
    EXPECT_EQ(bare_file_name("D:\\USERS\\jdoe\\m1"), "m1");
    EXPECT_EQ(bare_file_name("D:m1"), "m1");
    EXPECT_EQ(bare_file_name("m1"), "m1");
}

TEST_F(EditorTest, EditorTemplateCodes) {
    using Words = std::vector<std::string>;
    struct Case {
        const char* editor;
        Words expected;
    } cases[] = {
        {"myed %F", {"myed", message}},
        {"myed  -p%P\t%f", {"myed", "-p3", "mABCDEF"}},
        {"myed %N %U", {"myed", "jdoe", *Sys.UserBase}},
        {"myed %x%%y %", {"myed", "y"}},
        {"myed %x -", {"myed", "-"}},
    };
    // Runs of blanks and tabs separate words. An unknown code, "%%" and a lone "%" at the end give
    // nothing, and a word left empty is dropped: "%x%%y %" leaves just "y".
    for (const Case& c : cases)
        EXPECT_EQ(expand_editor_template(c.editor, message, 3), c.expected) << c.editor;

    // A blank in a value never splits its word: the editor gets the whole path.
    User.UserId = "John Doe";
    Sys.UserBase = "/srv/bbs users";
    const std::string path = "/srv/bbs users/John Doe/mABCDEF";
    EXPECT_EQ(expand_editor_template("myed --file=%F %N", path, 0),
              (Words{"myed", "--file=" + path, "John Doe"}));
    EXPECT_EQ(expand_editor_template("myed %U/%f", path, 0),
              (Words{"myed", "/srv/bbs users/mABCDEF"}));
}

TEST_F(EditorTest, SignatureLineCodes) {
    EXPECT_EQ(expand_signature_line("%U@%D\n"), "jdoe@example.org\n");
    // Unlike in the editor template, "%%" gives one "%" here, and an unknown code or a "%" before
    // the line end stays as written.
    EXPECT_EQ(expand_signature_line("%n %u %N 100%% %X %\n"), "jdoe jdoe jdoe 100% %X %\n");
    EXPECT_EQ(expand_signature_line("%%D stays"), "%D stays");
    Sys.Domain.reset();
    EXPECT_EQ(expand_signature_line("%U@%D."), "jdoe@.");
}

TEST_F(EditorTest, SignatureFilesInOrder) {
    const fs::path user = root / "users" / "jdoe";
    write(root / "vek" / "default.sig", "system\n");
    EXPECT_EQ(signature(), "system\n\n");

    write(message, Text);
    write(user / "news.sig", "user default\n\n");
    // The file already ends with an empty line, so no newline is added, while "system\n" above
    // gained one.
    EXPECT_EQ(signature(), "user default\n\n");

    write(message, Text);
    write(user / "comp.os.sig", "-- \n%U@%D");
    EXPECT_EQ(signature("comp.os"), "-- \njdoe@example.org\n");
    write(message, Text);
    // comp.os.sig still exists but belongs to another mailbox, so the search falls back to the
    // user's news.sig, which wins over default.sig.
    EXPECT_EQ(signature("alt.other"), "user default\n\n");
}

TEST_F(EditorTest, MailSignatureNames) {
    const fs::path user = root / "users" / "jdoe";
    write(user / "news.sig", "news\n");
    write(root / "vek" / "default.sig", "news system\n");
    write(root / "vek" / "mailsig.def", "mail system\n");
    EXPECT_EQ(signature("inbox", MailSignatures), "mail system\n\n");
    write(message, Text);
    write(user / "mail.sig", "mail user\n\n");
    EXPECT_EQ(signature("inbox", MailSignatures), "mail user\n\n");
}

TEST_F(EditorTest, EmptySignatureFileStillEndsWithNewline) {
    write(root / "vek" / "default.sig", "");
    EXPECT_EQ(signature(), "\n");
}

TEST_F(EditorTest, BuiltInSignature) {
    EXPECT_EQ(signature(), "\n----------------------------\njdoe@example.org\n\n");
}

TEST_F(EditorTest, SignatureNeverJoinsTheHeader) {
    // A text without the empty line after its header, or without a newline at its end, gets
    // them first: the signature is body text.
    struct Case {
        const char* text;
        const char* lead;
    } cases[] = {
        {"Subject: s", "\n\n"},
        {"Subject: s\n", "\n"},
        {"Subject: s\n\ntext", "\n"},
        {"Subject: s\r\n\r\ntext\r\n", ""},
    };
    write(root / "vek" / "default.sig", "-- \nsig\n");
    // "Subject: s" needs two newlines, one to end the header line and one for the empty line. With
    // "\n\ntext" the empty line is there and only the last line needs its end. The "\r\n" row
    // shows that such line ends count as well.
    for (const Case& c : cases) {
        write(message, c.text);
        append_signature(message, "news", NewsSignatures);
        EXPECT_EQ(read(message), std::string(c.text) + c.lead + "-- \nsig\n\n") << c.text;
    }
}

TEST_F(EditorTest, UnwritableMessageFileIsLeftAlone) {
    fs::remove(message);
    fs::create_directory(message); // cannot be opened for appending
    append_signature(message, "news", NewsSignatures);
    EXPECT_TRUE(fs::is_directory(message));
}

TEST_F(EditorTest, ScreenSizeHandedOnToTheEditor) {
    // The caller's own size; a size below 1 goes as 80 by 24, not as whatever the console had.
    const struct {
        int rows, cols;
        const char *lines, *columns;
    } cases[] = {{30, 100, "30", "100"}, {0, -1, "24", "80"}};
    // The first row leaves 30 and 100 in the environment, so the second also shows that values
    // already set are overwritten.
    for (const auto& c : cases) {
        User.Rows = c.rows;
        User.Cols = c.cols;
        hand_on_screen_size();
        EXPECT_STREQ(std::getenv("LINES"), c.lines);
        EXPECT_STREQ(std::getenv("COLUMNS"), c.columns);
    }
}
