// Reading the system control file into Sys.
#include "common/control.h"
#include "common/log.h"

#include "unit/unit_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Checks how Vek.Ctl text becomes the fields of the global Sys. A test writes a control file into
// its scratch folder, which VEKDIR names, has it read and compares the fields with expected
// values. load() puts a NewsBase line in front because load_system_control() ends the process
// without one; tests that call write() directly supply their own, or expect the exit. The last
// test uses read_system_control(), which reports through its return value instead. Sys, the
// environment and the working folder belong to the whole process, so each test has to start from a
// known state.
class ControlFile : public ::testing::Test {
  protected:
    void SetUp() override {
        unit::reset_records();
        // This one string goes into VEKDIR, builds the file's path in write() and is what
        // Sys.SystemDir is compared with, so the three agree character by character.
        dir = scratch_.path();
        ::setenv("VEKDIR", dir.c_str(), 1);
    }
    // Runs before the fixture's members are destroyed, so VEKDIR never names a folder that is
    // already gone.
    void TearDown() override { ::unsetenv("VEKDIR"); }
    // Binary mode keeps CR and LF as given, which the line-end tests depend on. Opening truncates,
    // so a test may write several files in turn, and the temporary stream is closed at the end of
    // the statement, before the file is read.
    void write(const std::string& bytes) {
        std::ofstream(dir + "/Vek.Ctl", std::ios::binary) << bytes;
    }
    // Loads a control file made of a NewsBase line and the given text.
    void load(const std::string& text) {
        write("NewsBase: /news\n" + text);
        load_system_control();
    }
    // GoogleTest builds a new fixture object for every test, so no Vek.Ctl is carried over from
    // another one; the missing-file tests need that.
    unit::ScratchDir scratch_{"vek-control"};
    std::string dir;
};

// The quotes keep an unset value (none) apart from an empty one (two quotes) and make spaces at
// either end visible in a failure.
std::string text(const std::optional<std::string>& value) {
    return value ? "\"" + *value + "\"" : "none";
}

} // namespace

// Whatever is not Sendmail reads as rmail, which is also the default. The rows "sendmail -t" and
// "MailTransport:sendmail" therefore show a line that did not select sendmail.
static std::string transport(const SystemControl& s) {
    return s.MailTransport == MailTransportKind::Sendmail ? "sendmail" : "rmail";
}

// The rows fix how a line is matched: the keyword starts in the first column, in either case, and
// is followed by a colon and one space. Further spaces belong to the value, so two spaces before
// D:\USERS leave one in front. Numbers skip such a space and stop at the first character that does
// not fit: 12abc gives 12, x gives 0.
TEST_F(ControlFile, EveryKeywordAtItsPositionWithItsConversion) {
    // TrashJunkMessages is set by the presence of its line, so even "no" gives 1, whereas
    // DetectCharset and ArticleColours read their value.
    struct Case {
        const char* line;
        // Gets the whole record, so a row can look at two fields at once: "none1" is an unset
        // MaxDir followed by TrashJunkMessages at 1.
        std::function<std::string(const SystemControl&)> field;
        // Numbers are compared as decimal text. For keys this is the bit mask: b is bit 9, hence
        // 512, and X, 22 letters further on, is bit 31. The four characters of 18AX give only bits
        // 1, 8 and 31.
        std::string expected;
    } cases[] = {
        {"UserBase: /srv/users", [](auto& s) { return text(s.UserBase); }, "\"/srv/users\""},
        {"userbase: D:\\USERS", [](auto& s) { return text(s.UserBase); }, "\"D:\\USERS\""},
        {"UserBase:D:\\USERS", [](auto& s) { return text(s.UserBase); }, "none"},
        {" UserBase: D:\\USERS", [](auto& s) { return text(s.UserBase); }, "none"},
        {"UserBase:  D:\\USERS ", [](auto& s) { return text(s.UserBase); }, "\" D:\\USERS \""},
        {"NewUsers: 1", [](auto& s) { return std::to_string(s.NewUsers); }, "1"},
        {"NewsList: /vek/Groups", [](auto& s) { return text(s.NewsList); }, "\"/vek/Groups\""},
        {"HelpDir: /vek/help", [](auto& s) { return text(s.HelpDir); }, "\"/vek/help\""},
        {"Editor: veked %d %s", [](auto& s) { return text(s.Editor); }, "\"veked %d %s\""},
        {"Domain: example.org", [](auto& s) { return text(s.Domain); }, "\"example.org\""},
        {"Organisation: Example", [](auto& s) { return text(s.Organization); }, "\"Example\""},
        {"ORGANIZATION: Example Ltd", [](auto& s) { return text(s.Organization); },
         "\"Example Ltd\""},
        {"UUPCPasswdFile: /etc/uupc", [](auto& s) { return text(s.UUPCPasswdFile); },
         "\"/etc/uupc\""},
        {"LogFile: /log/news#.log", [](auto& s) { return text(s.LogFile); }, "\"/log/news#.log\""},
        {"LogLevel: 12abc", [](auto& s) { return std::to_string(s.LogLevel); }, "12"},
        {"LogLevel: x", [](auto& s) { return std::to_string(s.LogLevel); }, "0"},
        {"LogLevel:  -3", [](auto& s) { return std::to_string(s.LogLevel); }, "-3"},
        {"MailBoxSuffix: .MBX", [](auto& s) { return s.MailBoxSuffix; }, "MBX"},
        {"MailBoxSuffix: MBX", [](auto& s) { return s.MailBoxSuffix; }, "MBX"},
        {"ListFormat: trn", [](auto& s) { return std::to_string(s.ListFormat); }, "1"},
        {"ListFormat: Vek", [](auto& s) { return std::to_string(s.ListFormat); }, "2"},
        {"ListFormat: VEK or TRN", [](auto& s) { return std::to_string(s.ListFormat); }, "1"},
        {"ListFormat: none", [](auto& s) { return std::to_string(s.ListFormat); }, "0"},
        {"JoinFormat: TRN", [](auto& s) { return std::to_string(s.JoinFormat); }, "1"},
        {"JoinFormat: TRN or VEK", [](auto& s) { return std::to_string(s.JoinFormat); }, "2"},
        {"TempDir: /tmp", [](auto& s) { return text(s.TempDir); }, "\"/tmp\""},
        {"SiteName: site", [](auto& s) { return text(s.SiteName); }, "\"site\""},
        {"PathSite: path", [](auto& s) { return text(s.PathSite); }, "\"path\""},
        {"Inbound: /in", [](auto& s) { return text(s.Inbound); }, "\"/in\""},
        {"SpoolDir: /spool", [](auto& s) { return text(s.SpoolDir); }, "\"/spool\""},
        {"TrashJunkMessages: no", [](auto& s) { return std::to_string(s.TrashJunkMessages); }, "1"},
        // The flag pattern is tried before MaxDir and takes the line.
        {"MaxDir: /trashjunkmessages",
         [](auto& s) { return text(s.MaxDir) + std::to_string(s.TrashJunkMessages); }, "none1"},
        {"MaxDir: /max", [](auto& s) { return text(s.MaxDir); }, "\"/max\""},
        {"MaxMailPriv: sysop", [](auto& s) { return std::to_string(s.MaxMailPriv); }, "10"},
        {"MaxNewsPriv: Twit", [](auto& s) { return std::to_string(s.MaxNewsPriv); }, "-2"},
        {"MaxMailKeys: 18AX", [](auto& s) { return std::to_string(s.MaxMailKeys); },
         std::to_string((1u << 1) | (1u << 8) | (1u << 31))},
        {"MaxNewsKeys: b", [](auto& s) { return std::to_string(s.MaxNewsKeys); }, "512"},
        {"IdleLimit: 25", [](auto& s) { return std::to_string(s.IdleLimit); }, "25"},
        {"IdleLimit: 0", [](auto& s) { return std::to_string(s.IdleLimit); }, "0"},
        {"DetectCharset: Yes", [](auto& s) { return std::to_string(s.DetectCharset); }, "1"},
        {"detectcharset: on", [](auto& s) { return std::to_string(s.DetectCharset); }, "1"},
        {"DetectCharset: No", [](auto& s) { return std::to_string(s.DetectCharset); }, "0"},
        {"DetectCharset: Off", [](auto& s) { return std::to_string(s.DetectCharset); }, "0"},
        {"ArticleColours: Yes", [](auto& s) { return std::to_string(s.ArticleColours); }, "1"},
        {"ArticleColours: no", [](auto& s) { return std::to_string(s.ArticleColours); }, "0"},
        {"UndeclaredCharset: ibm437", [](auto& s) { return s.UndeclaredCharset; }, "CP437"},
        // A set that cannot be converted keeps the default.
        {"UndeclaredCharset: klingon", [](auto& s) { return s.UndeclaredCharset; }, "WINDOWS-1252"},
        {"MailTransport: sendmail", transport, "sendmail"},
        {"mailtransport: SendMail", transport, "sendmail"},
        {"MailTransport: rmail", transport, "rmail"},
        {"MailTransport: sendmail -t", transport, "rmail"},
        {"MailTransport:sendmail", transport, "rmail"},
    };
    // Every row loads afresh, so a value set by one row cannot satisfy the next; the line is
    // printed because all rows share one expectation.
    for (const auto& c : cases) {
        load(std::string(c.line) + "\n");
        EXPECT_EQ(c.field(Sys), c.expected) << c.line;
    }
}

// An empty text leaves just the NewsBase line, so these are the values a field keeps when no line
// matches it. Privilege 2 is the number that "Normal" gets in the SecurityLevels test.
TEST_F(ControlFile, DefaultsAndSystemDir) {
    load("");
    EXPECT_EQ(Sys.SystemDir, dir);
    EXPECT_EQ(text(Sys.NewsBase), "\"/news\"");
    EXPECT_EQ(Sys.LogLevel, 4);
    EXPECT_EQ(Sys.MailBoxSuffix, "BOX");
    EXPECT_EQ(Sys.MaxMailPriv, 2);
    EXPECT_EQ(Sys.MaxNewsPriv, 2);
    EXPECT_EQ(Sys.MaxMailKeys, 0u);
    EXPECT_EQ(Sys.ListFormat, 0);
    EXPECT_EQ(Sys.TrashJunkMessages, 0);
    EXPECT_EQ(Sys.IdleLimit, 10);
    EXPECT_EQ(Sys.DetectCharset, 0);
    EXPECT_EQ(transport(Sys), "rmail");
    EXPECT_FALSE(Sys.TempDir || Sys.Inbound || Sys.SiteName || Sys.PathSite || Sys.LogFile);
    EXPECT_TRUE(Sys.Replace.empty());

    // A second load starts from the initial values again.
    Sys.DecodeRot13 = 1;
    // These two are set by hand and not by a control line, so their return to 0 shows that loading
    // also resets fields the text never mentions.
    Sys.ShowAllHeaders = 1;
    load("LogLevel: 9\n");
    load("");
    EXPECT_EQ(Sys.LogLevel, 4);
    EXPECT_EQ(Sys.DecodeRot13, 0);
    EXPECT_EQ(Sys.ShowAllHeaders, 0);
}

TEST_F(ControlFile, CommentsLaterLinesAndLineEnds) {
    load("%UserBase: /percent\n"
         ";UserBase: /semicolon\n"
         "UserBase: /first\n"
         "\n"
         "UserBase: /second\n"
         "; NewsList: /commented\n");
    // The later of two lines for one key wins, and the blank line between them does not end the
    // reading.
    EXPECT_EQ(text(Sys.UserBase), "\"/second\"");
    EXPECT_FALSE(Sys.NewsList);

    // CR LF line ends leave no CR in the values.
    write("UserBase: /u\r\nNewsBase: /n\r\nLogLevel: 7\r\n");
    load_system_control();
    EXPECT_EQ(text(Sys.UserBase), "\"/u\"");
    EXPECT_EQ(text(Sys.NewsBase), "\"/n\"");
    EXPECT_EQ(Sys.LogLevel, 7);

    // A last line without a line end keeps its last character.
    write("UserBase: /users\nNewsBase: /news");
    load_system_control();
    EXPECT_EQ(text(Sys.NewsBase), "\"/news\"");
    // A CR is dropped only together with a following LF. Here the file ends in a lone CR, which
    // stays part of the value.
    write("NewsBase: /news\r\nDomain: example.org\r");
    load_system_control();
    EXPECT_EQ(text(Sys.Domain), "\"example.org\r\"");
}

TEST_F(ControlFile, ReplaceKeepsTheFirstTwentyInFileOrder) {
    std::string lines;
    for (int i = 1; i <= 22; ++i)
        lines += "Replace: from" + std::to_string(i) + " to" + std::to_string(i) + "\n";
    testing::internal::CaptureStderr();
    // The empty Replace line in front must not take one of the twenty places: from1 is still the
    // first entry and from20 the last.
    load("Replace: \n" + lines);
    std::string err = testing::internal::GetCapturedStderr();
    // ASSERT stops the test here, since front() and back() on an empty list would be undefined.
    ASSERT_EQ(Sys.Replace.size(), 20u);
    EXPECT_EQ(Sys.Replace.front(), "from1 to1");
    EXPECT_EQ(Sys.Replace.back(), "from20 to20");
    EXPECT_NE(err.find("Only 20 Replace lines are used, ignoring \"from21 to21\""),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("\"from22 to22\""), std::string::npos) << err;
}

TEST_F(ControlFile, UnknownPrivilegeIsLoggedOnStandardError) {
    testing::internal::CaptureStderr();
    load("MaxMailPriv: Guest\n");
    std::string err = testing::internal::GetCapturedStderr();
    // An unknown name gives 0, not the default of 2. The message is matched letter by letter, its
    // spelling included.
    EXPECT_EQ(Sys.MaxMailPriv, 0);
    EXPECT_NE(err.find("00 "), std::string::npos);
    EXPECT_NE(err.find("Wierd privilege level \"Guest\" - using \"Disgrace\"\n"), std::string::npos)
        << err;
}

// The rights of callers without a Maximus record: pairs of a level and a privilege name,
// several lines adding up; a pair that is not one is logged and left out, the others stay.
TEST_F(ControlFile, SecurityLevelsAndDefaultRights) {
    load("");
    EXPECT_TRUE(Sys.SecurityLevels.empty());
    EXPECT_EQ(Sys.DefaultPriv, 2);
    EXPECT_EQ(Sys.DefaultKeys, 0u);

    testing::internal::CaptureStderr();
    // Pairs are split at commas, and empty items vanish without a message. Spaces or a tab may
    // stand between level and name, but something must: 40Clerk is refused, as are a lone name, a
    // lone number and a negative level.
    load("SecurityLevels: 10 Twit, 20 Normal,50  privil ,, 90\tSysop\n"
         "SecurityLevels: 99 Hidden, Sysop, 30, 40Clerk, -5 Normal, 60 Guest\n"
         "DefaultPriv: Limited\nDefaultKeys: 1B\n");
    std::string err = testing::internal::GetCapturedStderr();
    std::vector<std::pair<int, int>> pairs;
    for (const auto& entry : Sys.SecurityLevels)
        pairs.emplace_back(entry.Level, entry.Privilege);
    // Entries keep file order and are not sorted by level: 60 comes after 99. "60 Guest" is a
    // well-formed pair, so it stays with privilege 0 and only its name is logged.
    EXPECT_EQ(pairs, (std::vector<std::pair<int, int>>{
                         {10, -2}, {20, 2}, {50, 4}, {90, 10}, {99, 11}, {60, 0}}));
    EXPECT_EQ(Sys.DefaultPriv, 1);
    // 1 is bit 1 and B is bit 9: 2 + 512 = 0x202.
    EXPECT_EQ(Sys.DefaultKeys, 0x202u);
    for (const char* bad : {"\"Sysop\"", "\"30\"", "\"40Clerk\"", "\"-5 Normal\""})
        EXPECT_NE(err.find(std::string("SecurityLevels pair ") + bad +
                           " is not a level and a privilege - ignored\n"),
                  std::string::npos)
            << bad << " in " << err;
    EXPECT_NE(err.find("Wierd privilege level \"Guest\""), std::string::npos) << err;
}

TEST_F(ControlFile, WithoutVekdirTheCurrentFolderIsUsed) {
    write("NewsBase: /here\n");
    ::unsetenv("VEKDIR");
    // The old folder is restored straight after the load, before any check, so that later tests do
    // not run inside a scratch folder about to be removed.
    auto old = fs::current_path();
    fs::current_path(dir);
    load_system_control();
    fs::current_path(old);
    EXPECT_EQ(Sys.SystemDir, ".");
    EXPECT_EQ(text(Sys.NewsBase), "\"/here\"");
}

TEST_F(ControlFile, MissingNewsBaseEndsWithErrorlevelThree) {
    write("% only comments\n\n; and blank lines\nUserBase: /u\n");
    // EXPECT_EXIT runs the call in a child process, so the exit does not end the test program. The
    // anchors ^ and $ require this message to be all that was written to standard error.
    EXPECT_EXIT(load_system_control(), testing::ExitedWithCode(3),
                "^00 [0-9:]{8} [0-9]{2} [A-Z][a-z]{2} Required parameter \"NewsBase\" not "
                "specified in VEK control file\n$");
}

TEST_F(ControlFile, MissingFileEndsWithErrorlevelOne) {
    // Nothing has been written, so the folder holds no Vek.Ctl. The empty pattern accepts any
    // error text; only the status counts, 1 as against 3 for a missing NewsBase.
    EXPECT_EXIT(load_system_control(), testing::ExitedWithCode(1), "");
}

// The message editor reads the file for the log only: a missing file or NewsBase ends nothing.
TEST_F(ControlFile, QuietReadNeitherNeedsTheFileNorNewsBase) {
    // The folder is still empty here; load_system_control() would end the process with status 1 at
    // this point.
    EXPECT_FALSE(read_system_control());
    EXPECT_FALSE(Sys.LogFile);
    write("LogFile: /log/vek.log\nLogLevel: 7\n");
    // True means the file was read, not that it is complete: the same text would make
    // load_system_control() exit with 3.
    EXPECT_TRUE(read_system_control());
    EXPECT_EQ(text(Sys.LogFile), "\"/log/vek.log\"");
    EXPECT_EQ(Sys.LogLevel, 7);
    EXPECT_FALSE(Sys.NewsBase);
}
