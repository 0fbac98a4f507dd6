// The article store: whatever the composed message holds, every stored copy has one header
// that the poster wrote: exactly one Path, From, Message-ID, Date, Newsgroups and Subject line
// and no Approved line nor a line that only a news server writes (names in any letter case,
// blanks allowed before the colon), every line a field of a printable name or a continuation,
// no NUL in the header, and an empty line between the header and the body.
#include "common/control.h"
#include "news/groups.h"
#include "common/user.h"
#include "compose/reply.h"
#include "fuzz_support.h"
#include "poster/store.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>

namespace {

// The lower-case name of a header line, or empty when the line has no "name:" form.
std::string header_name(const std::string& line) {
    size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0)
        return "";
    size_t end = line.find_last_not_of(" \t", colon - 1);
    if (end == std::string::npos)
        return "";
    std::string name = line.substr(0, end + 1);
    if (name.find_first_of(" \t") != std::string::npos)
        return "";
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

void check_article(const std::string& text) {
    size_t end = text.find("\n\n");
    fuzz::check(end != std::string::npos || text.ends_with('\n'),
                "a stored article has an empty line after its header");
    std::string header = text.substr(0, end == std::string::npos ? text.size() : end + 1);
    fuzz::check(header.find('\0') == std::string::npos, "a stored header holds no NUL");
    std::map<std::string, int> count;
    size_t at = 0;
    while (at < header.size()) {
        size_t stop = header.find('\n', at);
        std::string line = header.substr(at, stop - at);
        at = stop + 1;
        std::string name = header_name(line);
        if (!name.empty())
            ++count[name];
        // Every line is a field of a printable name, or continues one.
        bool printable = !name.empty();
        for (char c : name)
            printable = printable && c > ' ' && c < 0x7f;
        fuzz::check(printable || line.starts_with(' ') || line.starts_with('\t'),
                    "every line of a stored header is a field or continues one");
    }
    for (const char* name : {"path", "from", "message-id", "date", "newsgroups", "subject"})
        fuzz::check(count[name] == 1, "a stored header has each line of the poster once");
    fuzz::check(count["approved"] == 0, "a stored header has no Approved line");
    for (const char* name : {"xref", "nntp-posting-host", "nntp-posting-date", "x-trace",
                             "x-complaints-to", "injection-info", "injection-date"})
        fuzz::check(count[name] == 0, "a stored header has no line that only a server writes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setup_process();
    namespace fs = std::filesystem;
    const std::string root = fuzz::scratch();
    fs::remove_all(root + "/news");
    fuzz::write_file(root + "/newsgroups", "junk /keep=5\ncomp.test /keep=5\nalt.test /keep=5\n");
    Sys = SystemControl{};
    Sys.SystemDir = root;
    Sys.NewsBase = root + "/news";
    Sys.NewsList = "newsgroups";
    Sys.SiteName = "site";
    Sys.Domain = "example.org";
    Groups = GroupTable{};
    User = UserRecord{};
    User.UserId = "me";
    User.FullName = "Me";
    const std::string message = root + "/message";
    fuzz::write_file(message, std::string(reinterpret_cast<const char*>(data), size));

    try {
        post_article(message, ArticleHeader{});
    } catch (const fuzz::ProgramExit&) {
    }
    for (const auto& entry : fs::recursive_directory_iterator(root + "/news"))
        if (entry.is_regular_file())
            check_article(fuzz::read_file(entry.path().string()));
    return 0;
}
