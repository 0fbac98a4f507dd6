// A remote caller inside vek answers an article with the real vekpost, vekmail and veked,
// writing the text entirely over the line; 8-bit text leaves in UTF-8 whatever the caller's set.
#include "e2e/reader_session.h"

#include <sys/stat.h>

namespace reader_e2e {
namespace {

const std::string SavePrompt = "\x1b[1;40;33mS\x1b[0;40;36mave [aEs] ? ";
const std::string EditorStatus = "\x1b[0;47;34m veked  m";

class EditorReplies : public Session {
  protected:
    void SetUp() override {
        harness::write_file(inst.vekdir + "/Groups", "local.test\n");
        harness::write_file(inst.vekdir + "/Feeds", "hub /batch=hubq local.test\n");
        article(1, "Question", "Does it work?\n");
        stubs = inst.root + "/stubs";
        // rmail keeps the message it was handed.
        harness::write_file(stubs + "/rmail",
                            "#!/bin/sh\ncp \"${1#-otf}\" '" + stubs + "/rmail.seen'\n");
        ::chmod((stubs + "/rmail").c_str(), 0755);
        settings();
        user_vek += charset_setting();
        inst.add_user(Installation::DefaultUser, user_vek, "local.test 1 \n");
        // No Editor line: vekpost and vekmail run the built-in veked command.
        caller = std::make_unique<harness::RemoteCaller>(
            inst, "vek", std::vector<std::string>{"-usysop"},
            harness::Environment{
                {"PATH", stubs + ":" + harness::bin_dir() + ":/usr/local/bin:/usr/bin:/bin"}});
        wait_for(prompt("local.test", 1));
    }

    // Answers with the command key: the reply is written below the quoted text in veked,
    // saved, and saved again at the program's own prompt; then vek's prompt is back.
    std::string answer(const std::string& command, const std::string& reply) {
        caller->send(command);
        wait_for(EditorStatus);
        std::string editor = wait_for(">Does it work?");
        // The cursor on the first line below the header (the fifth of the text, below the
        // status line).
        wait_for("\x1b[6;1H");
        caller->send("\x1b[6~\x1b[6~\x1b[F\r" + reply + "\x1a");
        wait_for(SavePrompt);
        caller->send("s");
        wait_for(prompt("local.test", 1));
        return editor;
    }

    // A line for User.Vek that chooses the caller's set; none: the default, CP437.
    virtual std::string charset_setting() const { return ""; }

    // Quits and starts vek again, at the article after the one answered: the reader's list
    // of articles is made when it enters the group.
    void restart() {
        EXPECT_EQ(quit(), 0);
        mark = 0;
        start("local.test 1 \n");
        wait_for(prompt("local.test", 1));
    }

    std::string stubs;
};

const std::string Utf8Mime = "MIME-Version: 1.0\nContent-Type: text/plain; charset=UTF-8\n"
                             "Content-Transfer-Encoding: 8bit\n";

class Utf8EditorReplies : public EditorReplies {
  protected:
    std::string charset_setting() const override { return "Charset: UTF-8\n"; }
};

TEST_F(EditorReplies, FollowUpWrittenOverTheLineIsStoredAndQueued) {
    std::string screen = answer("r", "My answer, typed over the line.");
    EXPECT_EQ(quit(), 0);
    // The editor drew the quoted text in the quote colour.
    EXPECT_TRUE(screen.ends_with("\x1b[0;40;32m>Does it work?")) << screen;
    const std::string stored = harness::read_file(inst.group_dir("local.test") + "/2");
    EXPECT_NE(stored.find("Subject: Re: Question\n"), std::string::npos) << stored;
    EXPECT_NE(stored.find(">Does it work?\n"), std::string::npos) << stored;
    EXPECT_NE(stored.find("\nMy answer, typed over the line.\n"), std::string::npos) << stored;
    EXPECT_EQ(harness::read_file(inst.spool_dir + "/hubq/hub"),
              inst.group_dir("local.test") + "/2\n");
    // The message file is gone from the caller's folder.
    for (const std::string& name : harness::list_files(inst.user_dir()))
        EXPECT_FALSE(name.size() == 7 && name[0] == 'm') << name;
}

TEST_F(EditorReplies, MailReplyWrittenOverTheLineReachesRmail) {
    answer("m", "My answer by mail.");
    EXPECT_EQ(quit(), 0);
    const std::string mail = harness::read_file(stubs + "/rmail.seen");
    EXPECT_NE(mail.find("To:      joe@example.org (Joe)\n"), std::string::npos)
        << testing::PrintToString(mail);
    EXPECT_NE(mail.find(">Does it work?\n"), std::string::npos) << mail;
    EXPECT_NE(mail.find("\nMy answer by mail.\n"), std::string::npos) << mail;
    // ASCII text leaves as it always did.
    EXPECT_EQ(mail.find("MIME-Version"), std::string::npos) << mail;
}

TEST_F(EditorReplies, Cp437CallersTextLeavesInUtf8AndReadsBackInCp437) {
    answer("r", "Caf\x82 au lait");
    const std::string stored = harness::read_file(inst.group_dir("local.test") + "/2");
    EXPECT_NE(stored.find(Utf8Mime), std::string::npos) << stored;
    EXPECT_NE(stored.find("\nCaf\xc3\xa9 au lait\n"), std::string::npos) << stored;
    EXPECT_EQ(stored.find("IBM437"), std::string::npos) << stored;

    // A mail reply with 8-bit text declares it too.
    answer("m", "Gr\x81\xe1"
                "e");
    const std::string mail = harness::read_file(stubs + "/rmail.seen");
    EXPECT_NE(mail.find(Utf8Mime + "\n"), std::string::npos) << mail;
    EXPECT_NE(mail.find("\nGr\xc3\xbc\xc3\x9f"
                        "e\n"),
              std::string::npos)
        << mail;

    // The caller reads the article back in CP437.
    restart();
    EXPECT_NE(press("\r").find("Caf\x82 au lait"), std::string::npos);
    EXPECT_EQ(quit(), 0);
}

TEST_F(Utf8EditorReplies, CharactersTypedInVekedAreStoredWhole) {
    // Backspace takes the whole "\xc3\x9f", and the retyped one is stored whole again.
    answer("r", "Caf\xc3\xa9 \xc3\xbc"
                "ber Stra\xc3\x9f\x7f\xc3\x9f"
                "e");
    const std::string stored = harness::read_file(inst.group_dir("local.test") + "/2");
    EXPECT_NE(stored.find(Utf8Mime), std::string::npos) << stored;
    EXPECT_NE(stored.find("\nCaf\xc3\xa9 \xc3\xbc"
                          "ber Stra\xc3\x9f"
                          "e\n"),
              std::string::npos)
        << testing::PrintToString(stored);
    // A UTF-8 caller reads it back as typed.
    restart();
    EXPECT_NE(press("\r").find("Caf\xc3\xa9 \xc3\xbc"
                               "ber Stra\xc3\x9f"
                               "e"),
              std::string::npos);
    EXPECT_EQ(quit(), 0);
}

// What the caller types as soon as the editor shows goes below the header: a new article's
// body line, the first line after the header of a follow-up and of a mail reply.
TEST_F(EditorReplies, TypingStartsBelowTheHeader) {
    caller->send("p");
    wait_for("Subject:");
    caller->send("Typed at once\r");
    wait_for(EditorStatus);
    wait_for("Line 5/5 Col 1");
    caller->send("Cafe uber Strasse ok\x1a");
    wait_for(SavePrompt);
    caller->send("s");
    wait_for(prompt("local.test", 1));
    for (const char* command : {"r", "m"}) {
        caller->send(command);
        wait_for(EditorStatus);
        wait_for(">Does it work?");
        caller->send("First: \x1a");
        wait_for(SavePrompt);
        caller->send("s");
        wait_for(prompt("local.test", 1));
    }
    EXPECT_EQ(quit(), 0);
    const std::string article = harness::read_file(inst.group_dir("local.test") + "/2");
    // The text is the body's first line, not a header line.
    EXPECT_NE(article.find("\n\nCafe uber Strasse ok\n"), std::string::npos) << article;
    const std::string followup = harness::read_file(inst.group_dir("local.test") + "/3");
    EXPECT_NE(followup.find("\n\nFirst: In article <"), std::string::npos) << followup;
    const std::string mail = harness::read_file(stubs + "/rmail.seen");
    EXPECT_NE(mail.find("\n\nFirst: "), std::string::npos) << mail;
}

} // namespace
} // namespace reader_e2e
