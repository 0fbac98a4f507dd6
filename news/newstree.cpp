// The news tree: a group's directory below NewsBase, an article's file in it, and the making
// of directories that are not there yet.
#include "news/newstree.h"

#include "common/control.h"
#include "common/log.h"
#include "posix/os.h"

namespace {

bool is_white(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

std::string group_directory(const std::string& name) {
    size_t end = 0;
    while (end < name.size() && !is_white(name[end]))
        ++end;

    // Each "." starts a new directory level. Short names: at most nine characters in the
    // first level and eight in every later one.
    std::string converted;
    converted.reserve(end);
    bool short_names = Sys.ListFormat == 0;
    size_t limit = 9;
    size_t length = 0;
    for (size_t i = 0; i < end; ++i) {
        if (name[i] == '.') {
            converted += '/';
            limit = 8;
            length = 0;
        } else if (!short_names || length < limit) {
            converted += name[i];
            ++length;
        }
    }

    std::string path = Sys.NewsBase.value_or("") + "/" + converted;

    // Each Replace entry: the text to find, white space, the replacement. The first
    // occurrence is replaced, once, in the path as the entries before left it.
    for (const std::string& entry : Sys.Replace) {
        if (entry.empty())
            break;
        size_t find_end = 0;
        while (find_end < entry.size() && !is_white(entry[find_end]))
            ++find_end;
        size_t start = find_end;
        while (start < entry.size() && is_white(entry[start]))
            ++start;
        size_t stop = start;
        while (stop < entry.size() && !is_white(entry[stop]))
            ++stop;
        if (find_end == 0 || stop == start)
            continue; // no text to find, or no replacement
        size_t at = path.find(entry.data(), 0, find_end);
        if (at != std::string::npos)
            path.replace(at, find_end, entry, start, stop - start);
    }
    return path;
}

std::string article_path(const std::string& directory, long number) {
    return directory + "/" + std::to_string(number);
}

int create_path(const std::string& path) {
    if (os::path_exists(path))
        return 0;
    log_message(20, "Creating path %s", path.c_str());
    size_t at = path.find_last_of("\\/:");
    if (at == std::string::npos || path[at] == ':' || at == 0 || path[at - 1] == ':')
        return -1;
    if (create_path(path.substr(0, at)) == -1)
        return -1;
    if (os::make_directory(path) == 0)
        return 0;
    // Another node may have made it a moment ago.
    return os::is_directory(path) ? 0 : -1;
}
