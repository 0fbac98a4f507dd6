// vekpost end to end: options, the edit loop, templates, the editor call and signatures.
#include "vekpost_fixture.h"

#include <csignal>
#include <regex>

using namespace poster_e2e;

namespace {

// The \xE1 escape ends at "]", which is not a hex digit, so this is one raw byte and not UTF-8.
// Tests match the string from position 0, so nothing may be printed before it.
const std::string Banner = "VEKPOST [1.00\xE1]\n";

// The subject has no "Re:", so a follow-up has to add one. The Path line serves as a marker in the
// port test, where it is quoted only in a verbose follow-up.
const std::string Answered = "Path: far!away\n"
                             "Newsgroups: comp.os\n"
                             "Subject: Question\n"
                             "From: \"Ann Other\" <ann@site.org>\n"
                             "Message-ID: <42@site.org>\n"
                             "\n"
                             "Body line\n";

} // namespace

// The second case gets past a bare "-" and "/" and finds V behind v in one cluster. A value has to
// be glued to its letter: "-u sysop" as two words ends in the usage text, as does the stray "word"
// after a valid -usysop.
TEST_F(Poster, OptionsThatEndAtOnce) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* shown;
    } cases[] = {
        {{"-V"}, 0, "Compiled on "},
        {{"-", "/", "-vV"}, 0, "Compiled on "},
        {{"-q"}, 1, "USAGE: vekpost"},
        {{"-usysop", "word"}, 1, "USAGE: vekpost"},
        {{"-u", "sysop"}, 1, "USAGE: vekpost"},
        {{"-p7", "-vz"}, 1, "USAGE: vekpost"},
    };
    for (const Case& c : cases) {
        harness::RunResult r = inst.run("vekpost", c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0];
        // rfind with start 0 can match only at position 0, so this is a starts-with test that does
        // not scan the rest of the output.
        EXPECT_EQ(r.out.rfind(Banner, 0), 0u) << c.args[0];
        EXPECT_NE(r.out.find(c.shown), std::string::npos) << c.args[0] << "\n" << r.out;
    }
    harness::RunResult r = inst.run("vekpost", {"-V"});
    // The pattern follows the layout of __DATE__ and __TIME__, where a day below 10 is padded with
    // a blank; hence the class "[ 0-9]" for its first character.
    EXPECT_TRUE(std::regex_search(
        r.out, std::regex("\nCompiled on [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} at [0-9:]{8}$")))
        << r.out;
    // Nothing of these runs reached the log: they ended before it was opened.
    EXPECT_FALSE(harness::file_exists(inst.log_path()));
}

TEST_F(Poster, GluedValuesAndTheLogLevel) {
    PostRun run = follow_up(Answered, "a", {"-x12", "-scomp.a"});
    // Ending the article with "a" is a normal end: the status stays 0, and the log check below
    // expects errorlevel 0 too.
    EXPECT_EQ(run.result.status, 0);
    EXPECT_EQ(run.result.out.rfind(Banner, 0), 0u);
    ASSERT_EQ(edits(), 1);
    EXPECT_NE(seen(1).find("Subject: Re: Question\n"), std::string::npos);
    std::string log = inst.read_log();
    EXPECT_NE(log.find("VEKPOST [1.00\xE1]\n"), std::string::npos);
    EXPECT_NE(log.find("Log level set to 12\n"), std::string::npos);
    EXPECT_EQ(log.find("Found \"Subject: "), std::string::npos); // level 14 is off
    EXPECT_NE(log.find("VEKPOST Exiting with errorlevel 0"), std::string::npos);
}

TEST_F(Poster, PortAndVerboseFlags) {
    // The order of the codes fixes the indexes used below: the message file is args(n)[0] and the
    // port is args(n)[1].
    inst.set_control("Editor", editor() + " %F %P");
    const std::string path = inst.write_article("src.articles", 1, Answered);
    // v is a toggle, not a plain switch: "-vv" and "-v -v" both end with it off. It may also share
    // a cluster with an option that takes a value, as in "-vp5".
    struct Case {
        std::vector<std::string> args;
        bool verbose;
    } cases[] = {
        {{"/p5"}, false},        {{"-vp5"}, true},
        {{"-vv", "-p5"}, false}, {{"-v", "-v", "-p5"}, false},
        {{"-v", "/p5"}, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::vector<std::string> argv = c.args;
        // The common options go in front and only into the copy, so c.args[0] still names the case
        // in failure messages.
        argv.insert(argv.begin(), {"-usysop", "-f" + path});
        PortCaller caller(inst, argv, 5);
        caller.send("a");
        harness::RunResult r = caller.finish();
        ++n;
        EXPECT_EQ(r.status, 0) << c.args[0];
        // The edit count runs on over the cases, so case n must have made edit n. This is an
        // ASSERT because args(n) and seen(n) below read the record of that edit.
        ASSERT_EQ(edits(), n) << c.args[0];
        EXPECT_EQ(args(n).at(1), "5") << c.args[0];
        EXPECT_NE(caller.received().find(SavePrompt), std::string::npos) << c.args[0];
        const bool quoted_header = seen(n).find(">Path: far!away\n") != std::string::npos;
        EXPECT_EQ(quoted_header, c.verbose) << c.args[0] << "\n" << seen(n);
    }
}

TEST_F(Poster, EditLoopKeys) {
    // e, E, Enter and x edit again; A aborts and removes the message file.
    PostRun run = follow_up(Answered, "eE\rxA");
    EXPECT_EQ(run.result.status, 0);
    // The editor runs once before the first question, then once for each of e, E, Enter and x: 1 +
    // 4 = 5. The A answers the fifth question, so there are five prompts as well.
    EXPECT_EQ(edits(), 5);
    EXPECT_EQ(count(run.screen, SavePrompt), 5u);
    EXPECT_NE(run.screen.find("\r\n" + SavePrompt), std::string::npos);
    EXPECT_TRUE(message_files().empty());
    EXPECT_EQ(run.screen.find("Posting message"), std::string::npos);

    run = follow_up(Answered, "a");
    // The five edits of the first run still count, so a single new one makes 6: "a" aborts at the
    // first question, just as "A" does.
    EXPECT_EQ(edits(), 6);
    EXPECT_TRUE(message_files().empty());
    // comp.os is the group the follow-up would have gone to, so an empty directory shows that
    // neither abort stored an article.
    EXPECT_TRUE(harness::list_files(inst.group_dir("comp.os")).empty());
}

// A cursor key at the Abort, Edit or Save question is one key, which edits again: its last
// byte "A" must not abort the article.
TEST_F(Poster, CursorKeyAtTheQuestionEditsAgain) {
    // The two sequences are cursor up in its normal (ESC [ A) and application (ESC O A) forms.
    // Each must count as one key, giving 1 + 2 = 3 edits before "s" stores the article.
    PostRun run = post({}, "Keys\r\x1b[A\x1bOAs");
    EXPECT_EQ(run.result.status, 0);
    EXPECT_EQ(edits(), 3);
    EXPECT_EQ(harness::list_files(inst.group_dir("local.test")).size(), 1u);
}

TEST_F(Poster, NewArticleIsStoredOnSave) {
    PostRun run = post({}, "My subject\rs");
    EXPECT_EQ(run.result.status, 0);
    EXPECT_NE(run.screen.find("\r\n\x1b[1;40;33mSubject:\x1b[1;40;32m "), std::string::npos);
    EXPECT_NE(run.screen.find("\r\n\x1b[1;40;36mPosting message...\x1b[0;40;36m"),
              std::string::npos);
    ASSERT_EQ(edits(), 1);
    EXPECT_EQ(mode(1), "600"); // created exclusively, for the caller alone
    // This is the text as the editor got it, before any change: the headers, then the blank line
    // that ends them, with an empty body.
    EXPECT_EQ(seen(1), "Newsgroups: local.test\n"
                       "Subject: My subject\n"
                       "From: sysop@example.org (Sys Op)\n"
                       "\n");
    // Articles are files named by number, and the group starts empty, so the first one stored is
    // "1".
    std::string stored = harness::read_file(inst.group_dir("local.test") + "/1");
    EXPECT_NE(stored.find("Subject: My subject\n"), std::string::npos);
    EXPECT_TRUE(message_files().empty());
}

TEST_F(Poster, WithoutLogFileNothingIsLogged) {
    inst.remove_control("LogFile");
    PostRun run = post({"-x12"}, "S\ra");
    EXPECT_EQ(run.result.status, 0);
    EXPECT_EQ(edits(), 1);
    // The whole listing is compared, not just the usual log path, so a log written under some
    // other name in this directory would fail the test too. The comparison also depends on the
    // order in which list_files returns the names.
    EXPECT_TRUE(harness::list_files(inst.vekdir) ==
                (std::vector<std::string>{"Groups", "Vek.Ctl", "help"}))
        << harness::list_files(inst.vekdir).size();
}

TEST_F(Poster, MissingAnsweredFileEndsQuietly) {
    // No keys are supplied, because the run has to end before it asks anything. The status is
    // still 0, so the log line is what tells this apart from a normal end.
    PostRun run = post({"-f" + inst.root + "/no/such/article"}, "");
    EXPECT_EQ(run.result.status, 0);
    EXPECT_EQ(edits(), 0);
    EXPECT_TRUE(message_files().empty());
    EXPECT_NE(inst.read_log().find("Couldn't open original message file " + inst.root +
                                   "/no/such/article"),
              std::string::npos);
}

TEST_F(Poster, FollowupTemplates) {
    // Exactly 80 characters, which are quoted on one line. The next line of that article has 74 +
    // 7 = 81 and is broken at its blank; the 200 z have no blank and are cut into 89 + 89 + 22.
    const std::string x80(80, 'x');
    // A subject counts as a reply only with "Re:" plus a blank, in upper or lower case: "RE: x"
    // and "re: y" stay, while "Re:nospace" gets another "Re: ". Followup-To wins over Newsgroups,
    // and without a Message-ID the "In article" line is left out.
    struct Case {
        const char* what;
        std::string user_vek_full_name; // the FullName line, or "" for none
        std::string article;
        // In the last case -o24 is the byte offset of the second message: 12 for the From line, 1
        // for the blank line, 6 for "first" and 5 for the separator. The quote stops at the next
        // separator, so "third" must not appear.
        std::vector<std::string> more;
        std::string expected;
    } cases[] = {
        {"Followup-To, RE:, attribution with name, re-wrapping",
         "FullName: Sys Op\n",
         "Newsgroups: a.b\nFollowup-To: c.d\nSubject: RE: x\nFrom: Ann <ann@x>\n"
         "Message-ID: <1@x>\n\n" +
             x80 + "\n" + std::string(74, 'a') + " tail12\n" + std::string(200, 'z') + "\n",
         {},
         "Newsgroups: c.d\nSubject: RE: x\nFrom: sysop@example.org (Sys Op)\n\n"
         "In article <1@x>, ann@x (Ann) wrote:\n>" +
             x80 + "\n>" + std::string(74, 'a') + "\n>tail12\n>" + std::string(89, 'z') + "\n>" +
             std::string(89, 'z') + "\n>" + std::string(22, 'z') + "\n\n"},
        {"no Message-ID, no Newsgroups, Re without blank, (NULL) name",
         "FullName: (NULL)\n",
         "Subject: Re:nospace\nFrom: bare@x\n\nbody\n",
         {},
         "Newsgroups: local.test\nSubject: Re: Re:nospace\nFrom: sysop@example.org\n\n"
         ">body\n\n"},
        {"no FullName, attribution without a name",
         "",
         "Newsgroups: a.b\nSubject: re: y\nFrom: <ann@x>\nMessage-ID: <2@x>\n\nb\n",
         {},
         "Newsgroups: a.b\nSubject: re: y\nFrom: sysop@example.org\n\n"
         "In article <2@x>, ann@x wrote:\n>b\n\n"},
        {"verbose quote of a mail message at an offset, up to the separator",
         "FullName: Sys Op\n",
         "From: one@x\n\nfirst\n\x01\x01\x01\x01\nFrom: two@x\nSubject: Two\n\nsecond\n"
         "\x01\x01\x01\x01\nthird\n",
         {"-o24", "-v"},
         "Newsgroups: local.test\nSubject: Re: Two\nFrom: sysop@example.org (Sys Op)\n\n"
         ">From: two@x\n>Subject: Two\n>\n>second\n\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The file is rewritten for each case so that a FullName from the case before cannot leak
        // in. Articles without a Newsgroups line are expected to go to local.test, the group named
        // here.
        harness::write_file(inst.user_dir() + "/User.Vek", "ShortName: sysop\n" +
                                                               c.user_vek_full_name +
                                                               "NewsGroup: local.test\n");
        follow_up(c.article, "a", c.more);
        ++n;
        ASSERT_EQ(edits(), n) << c.what;
        EXPECT_EQ(seen(n), c.expected) << c.what;
    }
}

TEST_F(Poster, BuiltInEditorThroughTheCommandProcessor) {
    // A user base whose path would break an unquoted shell command.
    const std::string base = inst.root + "/user base;touch pwned;$(touch pwned2)'x";
    harness::write_file(base + "/sysop/User.Vek", harness::Installation::default_user_vek());
    inst.set_control("UserBase", base);
    inst.remove_control("Editor");
    // The bin directory under the test root comes first in PATH, so a veked found there is run in
    // preference to one in the later directories.
    harness::Environment env = {
        {"PATH", inst.root + "/bin:" + harness::bin_dir() + ":/usr/bin:/bin"}};
    PostRun run = post({}, "Subject\ra", env);
    EXPECT_EQ(run.result.status, 0);
    ASSERT_EQ(edits(), 1);
    std::vector<std::string> words = args(1);
    // Two words show that the path reached the editor as one argument, despite its blank,
    // semicolon, "$(" and single quote.
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0], "7");
    // "/sysop/m" has 8 characters, and the next check wants 14 after the base, so the file name is
    // "m" plus 6 more.
    EXPECT_EQ(words[1].substr(0, base.size() + 8), base + "/sysop/m");
    EXPECT_EQ(words[1].size(), base.size() + 14);
    // These files would be the result of a shell running the touch commands inside the path, one
    // for the ";" form and one for "$(".
    EXPECT_FALSE(harness::file_exists(inst.root + "/pwned"));
    EXPECT_FALSE(harness::file_exists(inst.root + "/pwned2"));
    // Only the first 10 characters of the base are compared, so the check does not depend on how
    // the quote near its end is written in the log.
    EXPECT_NE(inst.read_log().find("Calling editor: \"veked 7 '" + base.substr(0, 10)),
              std::string::npos);

    // Without a command processor the editor is not run; the caller can still abort.
    run = post({}, "Subject\ra", {{"PATH", env["PATH"]}, {"COMSPEC", std::nullopt}});
    EXPECT_EQ(run.result.status, 0);
    // Still the one edit of the first run: the second run went straight on to take the "a".
    EXPECT_EQ(edits(), 1);
}

TEST_F(Poster, EditorTemplateCodes) {
    inst.set_control("Editor", editor() + " %F %f %N %P %U %x %% end%");
    post({}, "S\ra");
    ASSERT_EQ(edits(), 1);
    std::vector<std::string> words = args(1);
    // The six words are the five known codes and "end". The unknown %x, the %% and the lone "%" at
    // the end leave nothing behind, unlike in signature files, where %X is kept and %% gives "%".
    ASSERT_EQ(words.size(), 6u);
    EXPECT_EQ(words[0].substr(0, inst.user_dir().size() + 2), inst.user_dir() + "/m");
    // %f is the file name without its directory; the + 1 skips the slash.
    EXPECT_EQ(words[1], words[0].substr(inst.user_dir().size() + 1));
    EXPECT_EQ(words[2], "sysop");
    EXPECT_EQ(words[3], "7");
    EXPECT_EQ(words[4], inst.user_base);
    EXPECT_EQ(words[5], "end");
    EXPECT_NE(inst.read_log().find("Spawning editor: \"" + editor() + " " + words[0]),
              std::string::npos);
}

TEST_F(Poster, SignatureFiles) {
    // The cases climb the search order from the bottom: built-in text, vek/default.sig, the user's
    // news.sig, then the user's file named after the mailbox. A newline is added after the file's
    // text unless it already ends in a blank line: "-- system" gets its first one, "100%%\n" a
    // second, and "-- user\n\n" none.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files; // path below root, text
        std::string mailbox;
        std::string expected_tail;
    } cases[] = {
        {"built-in", {}, "news", "text\n\n----------------------------\nsysop@example.org\n\n"},
        {"system default", {{"vek/default.sig", "-- system"}}, "news", "text\n-- system\n"},
        {"user default before system",
         {{"vek/default.sig", "-- system\n"}, {"users/sysop/news.sig", "-- user\n\n"}},
         "comp.a",
         "text\n-- user\n\n"},
        {"mailbox file with codes",
         {{"users/sysop/news.sig", "-- user\n"},
          {"users/sysop/comp.a.sig", "-- \n%U@%D %X 100%%\n"}},
         "comp.a",
         "text\n-- \nsysop@example.org %X 100%\n\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Files left from the case before could win the search, so each candidate is removed
        // first. std::filesystem::remove just returns false for a file that is not there.
        for (const char* old :
             {"vek/default.sig", "users/sysop/news.sig", "users/sysop/comp.a.sig"})
            std::filesystem::remove(inst.root + "/" + old);
        for (const auto& [path, text] : c.files)
            harness::write_file(inst.root + "/" + path, text);
        ++n;
        // The edited text names comp.a, so the article lands there whatever mailbox -s gives; the
        // mailbox only steers the choice of signature.
        edit_to(n, "Newsgroups: comp.a\nSubject: sig\n\ntext\n");
        PostRun run = post({"-s" + c.mailbox}, "x\rs");
        EXPECT_EQ(run.result.status, 0) << c.what;
        // Each case stores one article in comp.a, so case n finds its own under number n.
        std::string stored = harness::read_file(inst.group_dir("comp.a") + "/" + std::to_string(n));
        // The first blank line ends the headers, so the part compared is the body with its
        // signature.
        EXPECT_EQ(stored.substr(stored.find("\n\n") + 2), c.expected_tail) << c.what;
    }
}

// The caller goes while writing: the text is kept in dead.article (each text after its own
// From line, appended), and no message file stays behind.
TEST_F(Poster, CallerGoneWhileWritingKeepsTheText) {
    const std::string dead = inst.user_dir() + "/dead.article";
    // A hang-up in veked keeps what was typed, unsaved.
    inst.remove_control("Editor");
    const std::string answered = inst.write_article("src.articles", 1, Answered);
    {
        harness::RemoteCaller caller(inst, "vekpost", {"-usysop", "-f" + answered});
        // Waiting for veked's screen makes sure the keys go to the editor and the hang-up comes
        // while it is running.
        ASSERT_TRUE(caller.read_until(" Line "));
        caller.send("typed, never saved#");
        ASSERT_TRUE(caller.read_until("#")); // drawn after the other keys
        caller.hang_up();
        // Status 2 marks a caller who went away; an abort or a save ends with 0.
        EXPECT_EQ(caller.finish().status, 2);
    }
    const std::string first = harness::read_file(dead);
    EXPECT_TRUE(first.starts_with("From sysop@example.org ")) << first;
    EXPECT_NE(first.find("typed, never saved#"), std::string::npos) << first;
    EXPECT_NE(first.find("Subject: Re: Question\n"), std::string::npos) << first;
    EXPECT_TRUE(message_files().empty());

    // A termination signal at the question keeps the edited text, after the first one.
    inst.set_control("Editor", editor() + " %F");
    // This is edit 1 although an editor has already run: the veked session above is not counted.
    // The body line starting with "From " is there to show that it is kept as ">From ", so it
    // cannot be taken for the start of another text.
    edit_to(1, "Newsgroups: local.test\nSubject: second\n\nFrom the second text\n");
    harness::RemoteCaller caller(inst, "vekpost", {"-usysop"});
    caller.send("second\r");
    // The question appears only after the editor has returned, so the signal finds the edited text
    // already in place.
    ASSERT_TRUE(caller.read_until(SavePrompt));
    caller.signal(SIGTERM);
    EXPECT_EQ(caller.finish().status, 2);
    const std::string both = harness::read_file(dead);
    // The file must begin with the first text unchanged, which shows appending; cutting off that
    // length leaves just the second entry.
    ASSERT_TRUE(both.starts_with(first)) << both;
    const std::string second = both.substr(first.size());
    // regex_match has to cover the whole entry, so extra text before or after it fails. The
    // pattern ends with the blank line that closes the entry.
    EXPECT_TRUE(std::regex_match(
        second,
        std::regex("From sysop@example\\.org [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]{2} "
                   "[0-9:]{8} [0-9]{4}\n"
                   "Newsgroups: local\\.test\nSubject: second\n\n>From the second text\n\n")))
        << second;
    EXPECT_TRUE(message_files().empty());
    EXPECT_NE(inst.read_log().find(" Message kept in " + dead + "\n"), std::string::npos);

    // A hang-up signal to vekpost while veked runs below the command processor: veked gets it
    // too, hands back what was typed, and vekpost waits for that before it keeps the text.
    inst.remove_control("Editor");
    // The old file goes first, so the text found at the end can only come from this run.
    std::remove(dead.c_str());
    harness::RemoteCaller signalled(inst, "vekpost", {"-usysop", "-f" + answered});
    ASSERT_TRUE(signalled.read_until(" Line "));
    signalled.send("typed before the signal#");
    // As above, the "#" on the screen shows that veked has taken in the typed text before the
    // signal is sent.
    ASSERT_TRUE(signalled.read_until("#"));
    signalled.signal(SIGHUP);
    EXPECT_EQ(signalled.finish().status, 2);
    EXPECT_NE(harness::read_file(dead).find("typed before the signal#"), std::string::npos)
        << harness::read_file(dead);
    EXPECT_TRUE(message_files().empty());
}
