// Texts a caller wrote that did not go out, kept in dead.article and dead.letter.
#include "compose/deadtext.h"

#include "common/colours.h"
#include "common/log.h"
#include "common/user.h"
#include "compose/headers.h"
#include "line/port.h"
#include "posix/os.h"

#include <cstdio>

namespace {

// The message file's text is in the dead file already.
bool MessageKept = false;

// The largest text kept: far more than the editor holds.
constexpr size_t MostKept = 16 * 1024 * 1024;

// A line that a mailbox reader would take for the start of the next message, behind any
// number of ">" (those are added back when the quoting is taken off).
bool needs_quote(const std::string& text, size_t at) {
    while (at < text.size() && text[at] == '>')
        ++at;
    return text.compare(at, 5, "From ") == 0;
}

} // namespace

std::string mailbox_entry(const std::string& sender, std::time_t when, const std::string& text) {
    std::string entry = "From " + (sender.empty() ? std::string("unknown") : sender) + " " +
                        os::format_time("%a %b %e %H:%M:%S %Y", when) + "\n";
    entry.reserve(entry.size() + text.size() + 16);
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        if (needs_quote(text, at))
            entry += '>';
        entry.append(text, at, end - at);
        at = end;
    }
    if (!text.empty() && text.back() != '\n')
        entry += '\n';
    entry += '\n';
    return entry;
}

namespace {

// What keeping a message file came to.
enum class Kept { Nothing, Kept, Failed };

Kept keep_file(const std::string& message_file, const char* dead_name, std::string& path) {
    std::string text;
    if (message_file.empty() || os::read_regular_file(message_file, text, MostKept) != 0 ||
        text.empty())
        return Kept::Nothing;
    path = user_directory() + "/" + dead_name;
    int err = os::append_to_file(path, mailbox_entry(user_address(), os::now(), text));
    if (err != 0) {
        log_message(0, "Couldn't keep the message in %s: %s", path.c_str(),
                    os::error_text(err).c_str());
        return Kept::Failed;
    }
    log_message(2, "Message kept in %s", path.c_str());
    return Kept::Kept;
}

} // namespace

std::string keep_dead_text(const std::string& message_file, const char* dead_name) {
    std::string path;
    return keep_file(message_file, dead_name, path) == Kept::Kept ? path : std::string();
}

void tell_text_kept(const std::string& dead_path) {
    std::string text = std::string("\n") + colour::Cyan + "Your text is kept in " +
                       colour::BrightCyan + dead_path + colour::Cyan;
    put(text.c_str(), static_cast<int>(text.size()));
}

void mark_message_kept(bool kept) {
    MessageKept = kept;
}

void keep_unfinished_message(const std::string& message_file, const char* dead_name) {
    if (message_file.empty() || !os::path_exists(message_file))
        return;
    std::string path;
    Kept kept = MessageKept ? Kept::Nothing : keep_file(message_file, dead_name, path);
    // Not kept: the message file stays where it is rather than be lost.
    if (kept == Kept::Failed)
        return;
    // Removed before the caller is told: telling may find the line gone, and that ends the
    // run through here once more.
    std::remove(message_file.c_str());
    if (kept == Kept::Kept) {
        tell_text_kept(path);
        port_flush();
    }
}
