// The article display and the subject listing: whatever an article holds (raw, or through
// MIME decoding, encoded words, quoted-printable, base64 and HTML), the bytes that reach a
// CP437 and a UTF-8 caller, with and without ArticleColours, hold no control character of
// the article: no ESC but the program's own sequences (and, with ArticleColours, colour
// sequences), no C0 control but TAB, CR and LF, and for the UTF-8 caller no C1 control and no
// broken UTF-8. The output stays within a small multiple of the input. All header lines and
// ROT13 decoding are on or off as the input's size says.
#include "common/control.h"
#include "common/user.h"
#include "fuzz_support.h"
#include "line/keys.h"
#include "line/port.h"
#include "reader/display.h"
#include "reader/msglist.h"
#include "reader/screen.h"
#include "reader/search.h"

#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The sequences the reader itself sends around article text.
const char* const OwnSequences[] = {
    "\x1b[0;40;36m", "\x1b[1;40;36m", "\x1b[1;40;32m", "\x1b[1;40;33m", "\x1b[1;40;31m",
    "\x1b[0;40;32m", "\x1b[0;40;37m", "\x1b[1;40;35m", "\x1b[1;40;34m", "\x1b[0;47;34m",
    "\x1b[2J",       "\x1b[H",        "\x1b[K",
};

size_t own_sequence(const std::string& out, size_t at) {
    for (const char* sequence : OwnSequences)
        if (out.compare(at, std::char_traits<char>::length(sequence), sequence) == 0)
            return std::char_traits<char>::length(sequence);
    return 0;
}

size_t colour_sequence(const std::string& out, size_t at) {
    if (at + 2 >= out.size() || out[at + 1] != '[')
        return 0;
    for (size_t k = at + 2; k < out.size(); ++k) {
        if (out[k] == 'm')
            return k + 1 - at;
        if (!(out[k] >= '0' && out[k] <= '9') && out[k] != ';')
            return 0;
    }
    return 0;
}

// The length of a valid UTF-8 character at `at` that is no C1 control; 0 otherwise.
size_t utf8_letter(const std::string& out, size_t at) {
    const unsigned char c = static_cast<unsigned char>(out[at]);
    size_t length = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (length == 0 || at + length > out.size())
        return 0;
    uint32_t code = c & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(out[at + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (next & 0x3F);
    }
    if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) ||
        (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF || code <= 0x9F)
        return 0;
    return length;
}

void check_output(const std::string& out, bool utf8, bool colours) {
    size_t at = 0;
    while (at < out.size()) {
        const unsigned char c = static_cast<unsigned char>(out[at]);
        if (c == 0x1B) {
            size_t length = own_sequence(out, at);
            if (length == 0 && colours)
                length = colour_sequence(out, at);
            fuzz::check(length > 0, "no ESC reaches the caller but the reader's own sequences "
                                    "and, with ArticleColours, colour sequences");
            at += length;
        } else if (c < 0x20 || c == 0x7F) {
            fuzz::check(c == '\t' || c == '\r' || c == '\n',
                        "no control character but TAB and the line ends reaches the caller");
            ++at;
        } else if (c >= 0x80 && utf8) {
            const size_t length = utf8_letter(out, at);
            fuzz::check(length > 0, "a UTF-8 caller gets valid UTF-8 without C1 controls");
            at += length;
        } else {
            ++at;
        }
    }
}

// The caller's screen: standard output, written to a file of the scratch directory.
// The caller's screen: standard output, written to a file in memory (outside the scratch
// directory, whose files are closed after a run that ended the program).
int screen_file() {
    static const int fd = [] {
        int file = ::memfd_create("screen", 0);
        fuzz::check(file >= 0, "the screen file can be made");
        return file;
    }();
    return fd;
}

std::string run(const char* charset, bool colours, bool all_headers, bool rot13) {
    const int screen = screen_file();
    if (::ftruncate(screen, 0) != 0 || ::dup2(screen, 1) < 0)
        std::abort();
    ::lseek(1, 0, SEEK_SET);
    // Keys enough for every page of a long article, then the end of input.
    fuzz::console_keys(std::string(600, ' '));

    Sys = SystemControl{};
    Sys.ArticleColours = colours ? 1 : 0;
    Sys.ShowAllHeaders = all_headers ? 1 : 0;
    Sys.DecodeRot13 = rot13 ? 1 : 0;
    Port = PortSettings{};
    port_setup(80, 24, 1, 0);
    User = UserRecord{};
    User.Rows = 24;
    User.Cols = 80;
    User.Prompt = "<%n %p%%>";
    User.Charset = charset;
    User.CurrentDir = fuzz::scratch() + "/group";
    User.CurrentMessage = 1;
    ContinuousMode = 0;
    LineCount = 1;

    MessageList list;
    list.number = {1, 0, 0};
    list.subject.resize(3);
    list.count = 1;
    try {
        display_message(&list, 0);
        list.subject[0].reset();
        list_messages(&list, 0, "Subject: *");
    } catch (const fuzz::ProgramExit& e) {
        fuzz::check(e.errorlevel == 2, "the display ends the run only when the keys run out");
        fuzz::close_files_in_scratch();
    }
    port_flush();
    const off_t size = ::lseek(screen, 0, SEEK_END);
    std::string out(static_cast<size_t>(size), '\0');
    if (size > 0 && ::pread(screen, out.data(), out.size(), 0) != size)
        std::abort();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setup_process();
    if (size > 64 * 1024)
        return 0;
    const std::string article(reinterpret_cast<const char*>(data), size);
    fuzz::write_file(fuzz::scratch() + "/group/1", article);
    // All header lines and ROT13 decoding are chosen by the input's size, so that every
    // input is shown in the four designed ways without costing more runs.
    const bool all_headers = size % 2 == 1;
    const bool rot13 = size / 2 % 2 == 1;
    for (const char* charset : {"CP437", "UTF-8"}) {
        for (bool colours : {false, true}) {
            const std::string out = run(charset, colours, all_headers, rot13);
            check_output(out, std::string(charset) == "UTF-8", colours);
            fuzz::check(out.size() <= 24 * article.size() + 4096,
                        "the output stays within a small multiple of the article");
        }
    }
    return 0;
}
