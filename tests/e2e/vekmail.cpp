// vekmail run as the real program on a door installation, with a recording stand-in editor
// and a recording stand-in rmail first on PATH.
#include "fixtures/mime_articles.h"
#include "harness/caller.h"
#include "harness/harness.h"

#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>

using harness::Installation;
using harness::RunResult;

namespace {

const std::string Banner = "VEKMAIL [1.00\xE0]\n";
const std::string Usage =
    "\nUSAGE: vekmail {options}\n\n"
    "  Options\n"
    "   -p<handle>    The comm port handle to use for I/O (default stdin/stdout).\n"
    "   -u<user-ID>   The user ID to use for retrieving current settings.\n"
    "   -f<filename>  The name of the file containing the message being replied to\n"
    "   -o<offset>    The start of message offset within the file (for mail files)\n"
    "   -V            Verbose - quote entire header in new message.\n"
    "\n"
    "VEKMAIL allows you to reply via mail to mail or usenet messages.\n"
    "\n";

const std::string Cyan = "\x1b[0;40;36m";
const std::string BrightCyan = "\x1b[1;40;36m";
const std::string BrightGreen = "\x1b[1;40;32m";
const std::string BrightYellow = "\x1b[1;40;33m";
const std::string BrightRed = "\x1b[1;40;31m";
const std::string White = "\x1b[0;40;37m";

const std::string SavePrompt = "\n" + BrightYellow + "A" + Cyan + "bort, " + BrightYellow + "E" +
                               Cyan + "dit, or " + BrightYellow + "S" + Cyan + "ave [aEs] ? ";
const std::string EditPrompt =
    "\n" + BrightYellow + "A" + Cyan + "bort or " + BrightYellow + "E" + Cyan + "dit [aE] ? ";
const std::string Sending = "\n" + BrightCyan + "Sending message..." + Cyan + "\n";
const std::string NotSent = "\n" + BrightRed + "The message could not be sent" + Cyan;

// A warning or error line of the header check.
std::string complaint(const std::string& text) {
    return "\n" + BrightRed + text + Cyan;
}
const std::string NoBlankLine = complaint("Warning: Blank line missing after header");
const std::string NoFrom = complaint("Error:   \"From: \" address missing");
const std::string NoTo = complaint("Error:   \"To: \" address missing");
const std::string BadOrder =
    complaint("Error:   \"To: \" line must come after the \"From: \" line");
const std::string NoSubject = complaint("Warning: \"Subject: \" line missing");

const std::string OwnFrom = "From:    sysop@example.org (Sys Op)\n";
const std::string BuiltinSignature = "\n----------------------------\nsysop@example.org\n\n";

using harness::crlf;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The last line of the log that holds anything.
std::string last_line(const std::string& log) {
    std::vector<std::string> lines = harness::split_lines(log);
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines.empty() ? "" : lines.back();
}

// The level written in front of the log line that holds `text`, or -1 without such a line.
int level_of(const std::string& log, const std::string& text) {
    size_t at = log.find(text);
    if (at == std::string::npos)
        return -1;
    size_t line = log.rfind('\n', at);
    line = line == std::string::npos ? 0 : line + 1;
    return std::stoi(log.substr(line, 2));
}

// The start of every stand-in program NAME in the folder STUBS: counts its calls in NAME.count and
// writes the number of its arguments and the arguments, one a line, to NAME.args.<call>.
const char* const ScriptHead = R"sh(#!/bin/sh
PATH=/usr/bin:/bin
d=STUBS
n=0
if [ -f "$d/NAME.count" ]; then read n < "$d/NAME.count"; fi
n=$((n + 1))
echo $n > "$d/NAME.count"
printf '%s\n' $# "$@" > "$d/NAME.args.$n"
)sh";

// Stand-in message editor: keeps a copy of the file as it found it, then puts the text of
// edit.<call> into the file, or removes the file for remove.<call>, when the test asks.
const char* const EditorScript = R"sh(cp "$1" "$d/editor.seen.$n"
if [ -f "$d/edit.$n" ]; then cat "$d/edit.$n" > "$1"; fi
if [ -f "$d/remove.$n" ]; then rm "$1"; fi
exit 0
)sh";

// Stand-in rmail: keeps copies of the message it was given and of the passwd file at that
// moment; ends with the status in rmail.status.<call> when there is one.
const char* const RmailScript = R"sh(cp "${1#-otf}" "$d/rmail.seen.$n"
cp "$d/../passwd" "$d/rmail.passwd.$n" 2>/dev/null
if [ -f "$d/rmail.status.$n" ]; then exit "$(cat "$d/rmail.status.$n")"; fi
exit 0
)sh";

// Stand-in sendmail: keeps a copy of its standard input; ends with the status in
// sendmail.status.<call> when there is one.
const char* const SendmailScript = R"sh(cat > "$d/sendmail.seen.$n"
if [ -f "$d/sendmail.status.$n" ]; then exit "$(cat "$d/sendmail.status.$n")"; fi
exit 0
)sh";

// The line that tells the caller where the text is kept.
std::string kept_in(const std::string& path) {
    return "\n" + Cyan + "Your text is kept in " + BrightCyan + path + Cyan;
}

class Vekmail : public ::testing::Test {
  protected:
    void SetUp() override {
        stubs = inst.root + "/stubs";
        passwd = inst.root + "/passwd";
        harness::make_dirs(stubs);
        script("editor", EditorScript);
        script("rmail", RmailScript);
        inst.set_control("Editor", stubs + "/editor %F");
        inst.set_control("UUPCPasswdFile", passwd);
        harness::write_file(passwd, "root:*:::Root:/root\n");
        article = inst.write_article(Installation::DefaultGroup, 1,
                                     Installation::article(Installation::DefaultGroup, "Lunch",
                                                           "Joe Bloggs <joe@example.com>",
                                                           "See you at noon.\n"));
    }

    // A stand-in program: counts its calls in <name>.count and writes its arguments to
    // <name>.args.<call>, one a line after their number, before `body` runs.
    void script(const std::string& name, const std::string& body) {
        const std::string path = stubs + "/" + name;
        std::string text = ScriptHead + body;
        for (size_t at = text.find("NAME"); at != std::string::npos; at = text.find("NAME", at))
            text.replace(at, 4, name);
        text.replace(text.find("STUBS"), 5, "'" + stubs + "'");
        harness::write_file(path, text);
        ::chmod(path.c_str(), 0755);
    }

    harness::Environment env(bool with_rmail = true) const {
        std::string path = harness::bin_dir();
        return {{"PATH", with_rmail ? stubs + ":" + path + ":/usr/bin:/bin" : path}};
    }

    // Runs vekmail for the default user on the local console with these keys.
    RunResult run(std::vector<std::string> args, const std::string& keys, bool with_rmail = true) {
        args.insert(args.begin(), "-usysop");
        args.push_back("-p0");
        return inst.run("vekmail", args, keys, env(with_rmail));
    }

    // Text the stand-in editor puts into the message file at its call-th call.
    void edit(int call, const std::string& text) {
        harness::write_file(stubs + "/edit." + std::to_string(call), text);
    }
    std::string record(const std::string& name) const {
        std::string path = stubs + "/" + name;
        return harness::file_exists(path) ? harness::read_file(path) : "";
    }
    int calls(const std::string& program) const {
        std::string n = record(program + ".count");
        return n.empty() ? 0 : std::stoi(n);
    }
    // The message file as the editor found it at its call-th call.
    std::string editor_saw(int call = 1) const {
        return record("editor.seen." + std::to_string(call));
    }
    // The message file the editor was given.
    std::string message_file() const {
        std::vector<std::string> args = harness::split_lines(record("editor.args.1"));
        return args.size() == 2 ? args[1] : "";
    }
    // Forgets the records of earlier runs.
    void forget_runs() {
        for (const std::string& name : harness::list_files(stubs))
            if (name != "editor" && name != "rmail" && name != "sendmail")
                std::remove((stubs + "/" + name).c_str());
    }
    // Files of the caller's directory other than the settings.
    std::vector<std::string> left_in_user_dir() const {
        std::vector<std::string> left;
        for (const std::string& name : harness::list_files(inst.user_dir()))
            if (name != "User.Vek" && name != "User.Bak" && name != "Join.Vek")
                left.push_back(name);
        return left;
    }

    std::string dead_letter() const { return inst.user_dir() + "/dead.letter"; }
    // The texts kept in dead.letter, each without its From line and the empty line after it.
    std::vector<std::string> dead_letters() const {
        std::vector<std::string> texts;
        if (!harness::file_exists(dead_letter()))
            return texts;
        const std::string all = harness::read_file(dead_letter());
        for (size_t at = 0; at < all.size();) {
            EXPECT_EQ(all.compare(at, 5, "From "), 0) << all;
            size_t start = all.find('\n', at) + 1;
            size_t next = all.find("\n\nFrom ", start);
            size_t end = next == std::string::npos ? all.size() - 1 : next + 1;
            texts.push_back(all.substr(start, end - start));
            at = end + 1;
        }
        return texts;
    }

    Installation inst;
    std::string stubs, passwd, article;
    const std::string Template = OwnFrom +
                                 "To:      joe@example.com (Joe Bloggs)\nSubject: Re: Lunch\n\n"
                                 "joe@example.com (Joe Bloggs) writes:\n\n>See you at noon.\n\n\n";
};

TEST_F(Vekmail, BadCommandLinesShowTheUsageAndEndWithErrorlevelOne) {
    const std::vector<std::vector<std::string>> cases = {
        {"-q"}, {"word"}, {"-u", "sysop"}, {"-v5"}, {"-V", "-d"}, {"-p0", "-t30"}, {""},
    };
    for (const auto& args : cases) {
        RunResult r = inst.run("vekmail", args, "a", env());
        EXPECT_EQ(r.status, 1) << args.back();
        EXPECT_EQ(r.out, Banner + Usage) << args.back();
    }
    EXPECT_FALSE(harness::file_exists(inst.log_path()));
    EXPECT_EQ(calls("editor"), 0);
    EXPECT_TRUE(left_in_user_dir().empty());
}

TEST_F(Vekmail, VAndCapitalVBothFlipVerboseQuoting) {
    const std::string quoted_header = "\n\n>Path: ";
    const std::string f = "-f" + article;
    const std::vector<std::pair<std::vector<std::string>, bool>> cases = {
        {{f}, false},
        {{f, "-v"}, true},
        {{f, "-V"}, true},
        {{f, "-vV"}, false},
        {{"-v", f, "-V"}, false},
        {{"-Vf" + article}, true},
        {{"/vvV", "-", "/", f}, true},
    };
    for (const auto& [args, verbose] : cases) {
        forget_runs();
        RunResult r = run(args, "a");
        EXPECT_EQ(r.status, 0) << args.back() << r.out;
        EXPECT_EQ(contains(editor_saw(), quoted_header), verbose) << args.back() << editor_saw();
    }
}

TEST_F(Vekmail, GluedValuesAndAMessageOfAMailFile) {
    const std::string first = "From ann Mon Dec 14 10:00:00 2026\nFrom: Ann <ann@example.com>\n"
                              "Subject: one\n\nfirst\n\x01\x01\x01\x01\n";
    const std::string second = "From bob Tue Dec 15 11:00:00 2026\nFrom: bob@example.com (Bob)\n"
                               "Subject: RE:two\nCc: ann@example.com\n\nsecond\n"
                               "\x01\x01\x01\x01\n";
    harness::write_file(inst.user_dir() + "/mailbox", first + second);
    harness::write_file(inst.user_dir() + "/friends.sig", "-- \n%U@%D, 100%% friendly\n");

    RunResult r = run({"/usysop", "-x12", "-sfriends", "-o" + std::to_string(first.size()),
                       "/f" + inst.user_dir() + "/mailbox"},
                      "s");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.out.starts_with(Banner)) << r.out;
    const std::string mail = OwnFrom + "To:      bob@example.com (Bob)\nCc:      ann@example.com\n"
                                       "Subject: RE:two\n\nbob@example.com (Bob) writes:\n\n"
                                       ">second\n\n\n";
    EXPECT_EQ(editor_saw(), mail);
    EXPECT_EQ(record("rmail.seen.1"), mail + "-- \nsysop@example.org, 100% friendly\n\n");

    std::string log = inst.read_log();
    EXPECT_EQ(level_of(log, " VEKMAIL [1.00\xE0]\n"), 2) << log;
    EXPECT_EQ(level_of(log, " Log level set to 12\n"), 10) << log;
    EXPECT_TRUE(contains(log, " Using signature file for friends mailbox\n")) << log;
    EXPECT_TRUE(contains(log, " Finished writing quoted message to " + message_file() + "\n"))
        << log;
}

TEST_F(Vekmail, AnsweredFileThatCannotBeReadEndsQuietly) {
    RunResult r = run({"-f" + inst.root + "/no/such/article"}, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, Banner + White);
    EXPECT_EQ(calls("editor"), 0);
    EXPECT_TRUE(left_in_user_dir().empty());
    EXPECT_TRUE(contains(inst.read_log(), " Couldn't open original message file " + inst.root +
                                              "/no/such/article\n"));
}

TEST_F(Vekmail, NewMailAsksForAddresseeAndSubject) {
    RunResult r = run({}, "bob@example.com\nHello there\na");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, Banner + crlf("\n" + BrightYellow + "Send to:" + BrightGreen + " ") +
                         "bob@example.com" +
                         crlf("\n" + BrightYellow + "Subject:" + BrightGreen + " ") +
                         "Hello there" + Cyan + crlf(SavePrompt) + "a" + White);
    EXPECT_EQ(editor_saw(), OwnFrom + "To:      bob@example.com\nSubject: Hello there\n\n\n\n");
    EXPECT_TRUE(
        contains(inst.read_log(), " Finished creating message to " + message_file() + "\n"));
}

// In the answers, VT Delete and cursor left erase the last character; other VT keys are
// dropped whole.
TEST_F(Vekmail, VtKeysInTheAnswers) {
    RunResult r = run({}, "bobx\x1b[3~@example.comy\x1bOD\nHi\x1b[1~\x1b[6~ there\na");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(contains(r.out, "bobx\x08 \x08@example.comy\x08 \x08")) << r.out;
    EXPECT_FALSE(contains(r.out, "~")) << r.out;
    EXPECT_EQ(editor_saw(), OwnFrom + "To:      bob@example.com\nSubject: Hi there\n\n\n\n");
}

// A UTF-8 caller's letters reach the message whole; Backspace takes a whole character.
TEST_F(Vekmail, AnswersTakeWholeCharactersOfTheCallersSet) {
    const std::string settings = inst.user_dir() + "/User.Vek";
    harness::write_file(settings, harness::read_file(settings) + "Charset: UTF-8\n");
    RunResult r = run({}, "j\xc3\xbcrgen@example.de\nGr\xc3\xbc\xc3\x9f\x7f\xc3\x9f"
                          "e\na");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(editor_saw(), OwnFrom +
                                "To:      j\xc3\xbcrgen@example.de\nSubject: Gr\xc3\xbc\xc3\x9f"
                                "e\n\n\n\n");
}

TEST_F(Vekmail, NothingTypedEndsWithoutSending) {
    const std::string to_prompt = crlf("\n" + BrightYellow + "Send to:" + BrightGreen + " ");
    const std::string subject_prompt = crlf("\n" + BrightYellow + "Subject:" + BrightGreen + " ");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\n", to_prompt + Cyan + White},
        {"bob\n\n", to_prompt + "bob" + subject_prompt + Cyan + White},
    };
    for (const auto& [keys, screen] : cases) {
        RunResult r = run({}, keys);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, Banner + screen);
    }
    EXPECT_EQ(calls("editor"), 0);
    EXPECT_EQ(calls("rmail"), 0);
    EXPECT_TRUE(left_in_user_dir().empty());
}

TEST_F(Vekmail, HeaderCheckAfterEachEdit) {
    const std::string to = "To:      joe@example.com\n";
    const std::string subject = "Subject: Re: Lunch\n";
    struct Case {
        const char* what;
        std::optional<std::string> edited; // none: the template is left as written
        std::string complaints;
        bool acceptable;
    };
    const Case cases[] = {
        {"the template as written", std::nullopt, "", true},
        {"own address in another letter case and form",
         "From: Sys Op <SYSOP@Example.ORG>\n" + to + subject + "\nbody\n", "", true},
        {"To before From", to + OwnFrom + subject + "\n", BadOrder, false},
        {"From changed to another address",
         "From: boss@example.org (Sys Op)\n" + to + subject + "\n", NoFrom + BadOrder, false},
        {"a foreign From line beside our own",
         OwnFrom + "From: boss@example.org\n" + to + subject + "\n", NoFrom, false},
        {"a foreign From line before our own",
         "From: boss@example.org\n" + OwnFrom + to + subject + "\n", NoFrom, false},
        {"no From line", to + subject + "\n", NoFrom + BadOrder, false},
        {"no To line", OwnFrom + subject + "\n", NoTo + BadOrder, false},
        {"a sender line counts in any letter case, with or without the blank",
         "from: sysop@example.org\nFrom:sysop@example.org\nTO: joe\nTo:joe\nsubject: s\n\n",
         NoTo + BadOrder + NoSubject, false},
        {"a foreign sender line in capitals",
         OwnFrom + "FROM: boss@example.org\n" + to + subject + "\n", NoFrom, false},
        {"a foreign sender line without the blank",
         OwnFrom + "From:boss@example.org\n" + to + subject + "\n", NoFrom, false},
        {"a foreign sender line with a blank before the colon",
         OwnFrom + "from :\tboss@example.org\n" + to + subject + "\n", NoFrom, false},
        {"a long line's last piece is no empty line",
         OwnFrom + to + "Subject: " + std::string(245, 's') + "\nFrom: boss@example.org\n\n",
         NoFrom, false},
        {"lines after the empty line are not header", "\n" + OwnFrom + to + subject,
         NoFrom + NoTo + BadOrder + NoSubject, false},
        {"an empty To line, as from an answered message without From",
         OwnFrom + "To:      \n" + subject + "\n writes:\n", "", true},
        {"no Subject line: a warning only", OwnFrom + to + "\nbody\n", NoSubject, true},
        {"no empty line: a warning only", OwnFrom + to + subject, NoBlankLine, true},
        {"an empty file", "", NoBlankLine + NoFrom + NoTo + BadOrder + NoSubject, false},
    };
    // One run: the editor's n-th call leaves the n-th text, and "e" edits again after each
    // check until the last one is aborted.
    std::string keys;
    for (size_t i = 0; i < std::size(cases); ++i) {
        if (cases[i].edited)
            edit(static_cast<int>(i) + 1, *cases[i].edited);
        keys += i + 1 < std::size(cases) ? "e" : "a";
    }
    RunResult r = run({"-f" + article}, keys);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(calls("editor"), static_cast<int>(std::size(cases)));
    size_t at = Banner.size();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::string shown =
            crlf(c.complaints + (c.acceptable ? SavePrompt : EditPrompt)) + keys[i];
        const std::string seen = at < r.out.size() ? r.out.substr(at, shown.size()) : "";
        ASSERT_EQ(seen, shown) << c.what; // the cases after a wrong one would not line up
        at += shown.size();
    }
    EXPECT_EQ(r.out.substr(at), White);
    // Abort removes the message and sends nothing.
    EXPECT_EQ(calls("rmail"), 0);
    EXPECT_TRUE(left_in_user_dir().empty());
}

TEST_F(Vekmail, SaveAfterARefusedHeaderRunsTheEditorAgain) {
    edit(1, "To: joe@example.com\n" + OwnFrom + "\n");
    edit(2, OwnFrom + "To: joe@example.com\n\n");
    RunResult r = run({"-f" + article}, "sEs");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, Banner + crlf(BadOrder + NoSubject + EditPrompt) + "s" +
                         crlf(NoSubject + SavePrompt) + "E" + crlf(NoSubject + SavePrompt) + "s" +
                         crlf(Sending) + White);
    EXPECT_EQ(calls("editor"), 3);
    EXPECT_EQ(calls("rmail"), 1);
}

TEST_F(Vekmail, MessageRemovedInTheEditorIsLost) {
    harness::write_file(stubs + "/remove.1", "");
    RunResult r = run({"-f" + article}, "a");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              Banner + crlf(BrightRed + "Message lost!" + Cyan + "\n" + EditPrompt) + "a" + White);
}

TEST_F(Vekmail, SendHandsTheSignedMessageToRmailOnce) {
    harness::RemoteCaller caller(inst, "vekmail", {"-usysop", "-f" + article}, env());
    ASSERT_TRUE(caller.read_until(crlf(SavePrompt)));
    const std::string path = message_file();
    EXPECT_TRUE(path.starts_with(inst.user_dir() + "/m")) << path;
    caller.send("s");
    EXPECT_TRUE(caller.read_to_end());
    RunResult r = caller.finish();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(caller.received(), crlf(SavePrompt) + "s" + crlf(Sending) + White);

    EXPECT_EQ(editor_saw(), Template);
    EXPECT_EQ(calls("rmail"), 1);
    // The program found on PATH, one argument: "-otf" glued to the message file's path.
    EXPECT_EQ(record("rmail.args.1"), "1\n-otf" + path + "\n");
    EXPECT_EQ(record("rmail.seen.1"), Template + BuiltinSignature);
    // The caller is in the passwd file before rmail runs.
    const std::string with_caller =
        "root:*:::Root:/root\nsysop:*:::Sys Op:" + inst.user_base + "/sysop\n";
    EXPECT_EQ(record("rmail.passwd.1"), with_caller);
    EXPECT_EQ(harness::read_file(passwd), with_caller);
    EXPECT_FALSE(harness::file_exists(path));
    EXPECT_TRUE(last_line(inst.read_log()).ends_with(" VEKMAIL Exiting with errorlevel 0"))
        << inst.read_log();
}

TEST_F(Vekmail, FailedHandOverKeepsTheTextInDeadLetterAndAsksAgain) {
    harness::write_file(stubs + "/rmail.status.1", "75\n");
    RunResult r = run({"-f" + article}, "ss");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, Banner + crlf(SavePrompt) + "s" +
                         crlf(Sending + NotSent + kept_in(dead_letter()) + SavePrompt) + "s" +
                         crlf(Sending) + White);
    EXPECT_EQ(calls("editor"), 1);
    EXPECT_EQ(calls("rmail"), 2);
    // The same message both times, signed once.
    EXPECT_EQ(record("rmail.seen.1"), Template + BuiltinSignature);
    EXPECT_EQ(record("rmail.seen.2"), Template + BuiltinSignature);
    EXPECT_EQ(level_of(inst.read_log(), " rmail failed with result 75\n"), 0) << inst.read_log();
    // The text stays in dead.letter whatever comes after; the message file is gone.
    EXPECT_EQ(dead_letters(), std::vector<std::string>{Template + BuiltinSignature});
    EXPECT_EQ(left_in_user_dir(), std::vector<std::string>{"dead.letter"});
}

TEST_F(Vekmail, RmailThatCannotBeStartedIsAFailureToo) {
    RunResult r = run({"-f" + article}, "sea", false);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(
        contains(r.out, crlf(Sending + NotSent + kept_in(dead_letter()) + SavePrompt) + "e"))
        << r.out;
    EXPECT_EQ(level_of(inst.read_log(), " rmail failed with result -1\n"), 0) << inst.read_log();
    // The kept message went back to the editor with its signature; the abort removes the
    // message file but not the text kept in dead.letter.
    EXPECT_EQ(calls("editor"), 2);
    EXPECT_EQ(editor_saw(2), Template + BuiltinSignature);
    EXPECT_EQ(left_in_user_dir(), std::vector<std::string>{"dead.letter"});
    EXPECT_EQ(dead_letters(), std::vector<std::string>{Template + BuiltinSignature});
}

TEST_F(Vekmail, EndOfInputEndsWithErrorlevelTwoAndKeepsTheText) {
    harness::write_file(dead_letter(), "From someone Mon Dec 14 10:00:00 2026\nearlier\n\n");
    RunResult r = run({"-f" + article}, "");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, Banner + crlf(SavePrompt));
    EXPECT_FALSE(harness::file_exists(message_file()));
    EXPECT_EQ(left_in_user_dir(), std::vector<std::string>{"dead.letter"});
    // Appended after what was there.
    EXPECT_EQ(dead_letters(), (std::vector<std::string>{"earlier\n", Template}));
    EXPECT_TRUE(last_line(inst.read_log()).ends_with(" VEKMAIL Exiting with errorlevel 2"));
}

// MailTransport: sendmail hands the signed message to "sendmail -t -oi" on its standard input;
// a failure keeps the text as with rmail.
TEST_F(Vekmail, SendmailTransport) {
    script("sendmail", SendmailScript);
    inst.set_control("MailTransport", "sendmail");
    RunResult r = run({"-f" + article}, "s");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, Banner + crlf(SavePrompt) + "s" + crlf(Sending) + White);
    EXPECT_EQ(calls("rmail"), 0);
    EXPECT_EQ(record("sendmail.args.1"), "2\n-t\n-oi\n");
    EXPECT_EQ(record("sendmail.seen.1"), Template + BuiltinSignature);
    EXPECT_TRUE(contains(inst.read_log(), " Sending with \"" + stubs + "/sendmail -t -oi\"\n"))
        << inst.read_log();
    EXPECT_TRUE(left_in_user_dir().empty());

    forget_runs();
    harness::write_file(stubs + "/sendmail.status.1", "75\n");
    r = run({"-f" + article}, "sa");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(
        contains(r.out, crlf(Sending + NotSent + kept_in(dead_letter()) + SavePrompt) + "a"))
        << r.out;
    EXPECT_EQ(level_of(inst.read_log(), " sendmail failed with result 75\n"), 0);
    EXPECT_EQ(dead_letters(), std::vector<std::string>{Template + BuiltinSignature});
    EXPECT_EQ(left_in_user_dir(), std::vector<std::string>{"dead.letter"});
}

// The caller hangs up in veked: what was typed is kept in dead.letter, no message file stays.
TEST_F(Vekmail, HangUpInTheEditorKeepsWhatWasTyped) {
    inst.remove_control("Editor");
    harness::RemoteCaller caller(inst, "vekmail", {"-usysop", "-f" + article}, env());
    ASSERT_TRUE(caller.read_until(" Line ")) << caller.received();
    caller.send("Dear Joe#");
    ASSERT_TRUE(caller.read_until("#")); // drawn after the other keys

    caller.hang_up();
    RunResult r = caller.finish();
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(calls("rmail"), 0);
    const std::vector<std::string> kept = dead_letters();
    ASSERT_EQ(kept.size(), 1u) << harness::read_file(dead_letter());
    EXPECT_TRUE(contains(kept[0], "Dear Joe#")) << kept[0];
    EXPECT_TRUE(contains(kept[0], "Subject: Re: Lunch\n")) << kept[0];
    EXPECT_EQ(left_in_user_dir(), std::vector<std::string>{"dead.letter"});
}

// A mail reply quotes the answered text decoded, in the caller's character set.
TEST_F(Vekmail, QuotesTheDecodedTextInTheCallersSet) {
    harness::write_file(inst.user_dir() + "/User.Vek",
                        "ShortName: sysop\nFullName: Sys Op\nCharset: UTF-8\n");
    const std::string answered = inst.user_dir() + "/answered";
    harness::write_file(answered, "Path: news.example.at!not-for-mail\n" + fixtures::Base64Latin1);
    RunResult r = run({"-f" + answered}, "a");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(editor_saw().ends_with("Subject: Re: K\xc3\xa4se und K\xc3\xb6lner\n\n"
                                       "karl@example.at (Karl) writes:\n\n"
                                       ">Gr\xc3\xbc\xc3\x9f"
                                       "e aus K\xc3\xb6ln\n>Zweite Zeile\n\n\n"))
        << editor_saw();
}

} // namespace
