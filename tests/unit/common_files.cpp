// Files and directories through the operating-system layer.
#include "common/textfile.h"
#include "posix/os.h"

#include "unit/unit_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// GoogleTest builds a new Files object for each test, so scratch_ and dir are not shared between
// tests. The helpers take a name relative to dir, while the os:: functions are given the full
// path.
class Files : public ::testing::Test {
  protected:
    void SetUp() override { dir = scratch_.path(); }
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the next line of a test looks at it. Binary mode and the string's own length
    // keep NULs and CR LF as given.
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
    }
    // A file that cannot be opened reads as an empty string, so a missing file and an empty one
    // look alike here; where the difference matters, fs::exists is asked as well.
    std::string read(const std::string& name) {
        std::ifstream in(dir + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    unit::ScratchDir scratch_{"vek-files"};
    std::string dir;
};

} // namespace

TEST_F(Files, ListingShowsRegularFilesOnly) {
    write("1", "a");
    write("20", "b");
    write(".hidden", "c");
    fs::create_directory(dir + "/3");
    fs::create_directory(dir + "/.git");
    // Links are judged by what they point to: "4" leads to a regular file and is listed, "5" leads
    // to a directory and "6" to nothing, so both are left out.
    fs::create_symlink(dir + "/1", dir + "/4");
    fs::create_symlink(dir + "/3", dir + "/5");
    fs::create_symlink(dir + "/gone", dir + "/6");
    bool ok = false;
    auto names = os::list_regular_files(dir, &ok);
    // The test relies on no directory order. The names sort as text, which is why "20" comes
    // before "4" in the expected list.
    std::sort(names.begin(), names.end());
    EXPECT_TRUE(ok);
    EXPECT_EQ(names, (std::vector<std::string>{"1", "20", "4"}));

    // ok still holds true from the first call, so the check below also shows that a failed listing
    // sets it to false.
    names = os::list_regular_files(dir + "/missing", &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(names.empty());
}

TEST_F(Files, CopyNeverReplacesATarget) {
    // The length has to be given, because a string built from the literal alone would end at the
    // NUL: 4 letters, CR, LF, 0x1A, NUL and 3 letters make 11 bytes.
    std::string bytes("line\r\n\x1a\0end", 11);
    write("from", bytes);
    EXPECT_EQ(os::copy_file_no_replace(dir + "/from", dir + "/to"), 0);
    EXPECT_EQ(read("to"), bytes);

    write("kept", "old");
    EXPECT_EQ(os::copy_file_no_replace(dir + "/from", dir + "/kept"), EEXIST);
    EXPECT_EQ(read("kept"), "old");
    // The failure is the return value itself, an errno number. A missing source must also not
    // leave an empty target behind, which the next check covers.
    EXPECT_EQ(os::copy_file_no_replace(dir + "/none", dir + "/new"), ENOENT);
    EXPECT_FALSE(fs::exists(dir + "/new"));
    EXPECT_EQ(os::error_text(ENOENT), "No such file or directory");
}

TEST_F(Files, DirectoriesOneLevelAtATime) {
    EXPECT_EQ(os::make_directory(dir + "/a"), 0);
    EXPECT_TRUE(os::is_directory(dir + "/a"));
    EXPECT_EQ(os::make_directory(dir + "/a"), EEXIST);
    // The parent x does not exist and is not made on the way, hence ENOENT and not success.
    EXPECT_EQ(os::make_directory(dir + "/x/y"), ENOENT);
    write("file", "");
    EXPECT_FALSE(os::is_directory(dir + "/file"));
    EXPECT_FALSE(os::is_directory(dir + "/none"));
}

TEST_F(Files, UniqueAndExclusiveCreation) {
    std::string first = os::create_unique_file(dir, "msg");
    std::string second = os::create_unique_file(dir, "msg");
    // An assertion that stops the test, since the checks below use first as a path.
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.starts_with(dir + "/msg"));
    // The name is the directory, a slash, the prefix and exactly six more characters, so "msg"
    // gives a nine-character file name.
    EXPECT_EQ(first.size(), (dir + "/msg").size() + 6);
    struct stat st;
    ASSERT_EQ(::stat(first.c_str(), &st), 0);
    // The mask drops the file type bits from st_mode; what remains says that only the owner may
    // read and write.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(os::create_unique_file(dir + "/missing", "msg"), "");

    // Unlike create_unique_file, this returns an open descriptor, which the caller has to close.
    int fd = os::create_exclusive(dir + "/17");
    ASSERT_GE(fd, 0);
    ::close(fd);
    // Here failure is -1 with the reason in errno, so errno must be read before another call can
    // change it.
    EXPECT_EQ(os::create_exclusive(dir + "/17"), -1);
    EXPECT_EQ(errno, EEXIST);
}

TEST_F(Files, ReplaceRenamesOverTheTarget) {
    write("new", "new content");
    write("target", "old content");
    EXPECT_EQ(os::replace_file(dir + "/new", dir + "/target"), 0);
    EXPECT_EQ(read("target"), "new content");
    EXPECT_FALSE(fs::exists(dir + "/new"));
    // The first rename used up "new", so the same call now fails with ENOENT and must leave the
    // target as it is.
    EXPECT_EQ(os::replace_file(dir + "/new", dir + "/target"), ENOENT);
    EXPECT_EQ(read("target"), "new content");
}

TEST_F(Files, RewriteReplacesWholeOrNotAtAll) {
    const std::string target = dir + "/User.Vek";
    // Comparing the whole sorted list, and not just the target, makes an extra listed file beside
    // it show up.
    auto names = [&] {
        std::vector<std::string> list = os::list_regular_files(dir);
        std::sort(list.begin(), list.end());
        return list;
    };
    // A file that is not there yet is made when asked for.
    EXPECT_EQ(os::write_file_beside(target, "old content\n", true), 0);
    EXPECT_EQ(read("User.Vek"), "old content\n");
    // Without the third argument an existing file is still replaced. The 12 bytes are 3 letters, a
    // NUL, 7 letters and a line feed, so the text must not be cut at the NUL.
    EXPECT_EQ(os::write_file_beside(target, std::string("new\0content\n", 12)), 0);
    EXPECT_EQ(read("User.Vek"), std::string("new\0content\n", 12));
    EXPECT_EQ(names(), std::vector<std::string>{"User.Vek"});

    // A write that fails half way (a file size limit stands in for a full disk) leaves the
    // old file exactly as it was and no new file beside it.
    auto write_beyond_limit = [&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write beyond the limit fails with EFBIG instead of killing the
        // process. Of the 4096 bytes only the first 8 can fit.
        struct rlimit limit = {8, 8};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The exit status carries the result back to the parent: 0 only if the call reported
        // EFBIG.
        std::exit(os::write_file_beside(target, std::string(4096, 'x')) == EFBIG ? 0 : 1);
    };
    // The lambda runs in a child process, so the size limit and the ignored signal end with it and
    // cannot disturb later tests. The parent then inspects the directory the child worked in.
    EXPECT_EXIT(write_beyond_limit(), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(read("User.Vek"), std::string("new\0content\n", 12));
    EXPECT_EQ(names(), std::vector<std::string>{"User.Vek"});

    // Asking for creation makes the file only, not a missing directory above it.
    EXPECT_EQ(os::write_file_beside(dir + "/missing/User.Vek", "x", true), ENOENT);
}

TEST_F(Files, WholeRegularFileOrNothing) {
    write("m", std::string("a\0b\r\n", 5));
    fs::create_symlink(dir + "/m", dir + "/link");
    // Opening a FIFO for reading normally blocks until a writer appears, so a reader that opened
    // it the plain way would hang here.
    ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
    std::string bytes = "old";
    // The limit is inclusive: the file has 5 bytes, so 5 is enough and 4 gives FileTooLarge. That
    // failure also empties the buffer, so no earlier content is mistaken for the file's.
    EXPECT_EQ(os::read_regular_file(dir + "/m", bytes, 5), 0);
    EXPECT_EQ(bytes, std::string("a\0b\r\n", 5));
    EXPECT_EQ(os::read_regular_file(dir + "/m", bytes, 4), os::FileTooLarge);
    EXPECT_EQ(bytes, "");
    // The link is refused although it points to a regular file, unlike in list_regular_files. The
    // empty name leaves dir plus a slash, which is the directory itself.
    for (const char* name : {"link", "fifo", ""})
        EXPECT_EQ(os::read_regular_file(dir + "/" + name, bytes, 100), os::NotRegularFile) << name;
    EXPECT_EQ(os::read_regular_file(dir + "/missing", bytes, 100), ENOENT);
}

TEST_F(Files, WrittenBesideAndRenamedIntoPlace) {
    write("m", "old\n");
    // The mode is set explicitly so that the check after the rewrite can tell whether the new file
    // took it over from the old one.
    ASSERT_EQ(::chmod((dir + "/m").c_str(), 0640), 0);
    struct stat before;
    ASSERT_EQ(::stat((dir + "/m").c_str(), &before), 0);
    EXPECT_EQ(os::write_file_beside(dir + "/m", "new text\n"), 0);
    EXPECT_EQ(read("m"), "new text\n");
    struct stat after;
    ASSERT_EQ(::stat((dir + "/m").c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_NE(after.st_ino, before.st_ino); // a new file took the old one's place
    // A file that is not there is not made; nothing is left beside it.
    EXPECT_EQ(os::write_file_beside(dir + "/gone", "x"), ENOENT);
    EXPECT_EQ(os::list_regular_files(dir), std::vector<std::string>{"m"});
}

// The descriptor reader gives the same pieces as the stream reader, whatever the file holds:
// long lines in pieces, NULs, CR LF, lines across its 4 KiB blocks, no final newline.
TEST_F(Files, TextReaderReadsAsTheStreamReaderDoes) {
    std::string across_blocks;
    for (int i = 0; i < 300; ++i)
        across_blocks += "line " + std::to_string(i) +
                         std::string(static_cast<size_t>(i % 40), 'x') + (i % 3 ? "\n" : "\r\n");
    // Lengths are chosen around the limits: 254 characters just fill the larger max_chars, and
    // after 4095 y's the CR is the last byte of the first 4 KiB block and its LF the first of the
    // next.
    const std::string cases[] = {
        "",
        "Subject: one\nFrom: two\n\nbody",
        std::string(600, 's') + "\n" + std::string(254, 't') + "\n" + std::string(253, 'u') +
            "\r\n",
        std::string("a\0b\nc\r\0\n\r\r\n\0\n", 14),
        across_blocks,
        std::string(4095, 'y') + "\r\n" + std::string(5000, 'z'),
    };
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes.substr(0, 40));
        write("t", bytes);
        // 254 lets ordinary lines through whole, while 5 cuts nearly everything into pieces.
        for (size_t max_chars : {size_t{254}, size_t{5}}) {
            FilePtr stream = open_text_file(dir + "/t", "r");
            TextReader reader(dir + "/t");
            ASSERT_TRUE(stream && reader);
            std::string expected, got;
            for (;;) {
                bool more = read_text_line(stream.get(), expected, max_chars);
                // Both readers advance in step, and their return values must agree before the
                // texts are compared. A mismatch ends the test, since after it the two would be at
                // different places.
                ASSERT_EQ(reader.read_line(got, max_chars), more);
                if (!more)
                    break;
                ASSERT_EQ(got, expected);
            }
        }
    }
    EXPECT_FALSE(TextReader(dir + "/missing"));
}
