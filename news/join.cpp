// The join file "Join.Vek": the caller's groups with the article each one is at, and moving
// between them.
#include "news/join.h"

#include "common/colours.h"
#include "common/control.h"
#include "common/log.h"
#include "news/newstree.h"
#include "line/port.h"
#include "common/strings.h"
#include "common/textfile.h"
#include "common/user.h"
#include "posix/os.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

JoinList jl;

namespace {

// A join line holds at most this many characters before its newline, so that it is read
// back in one piece.
constexpr size_t JoinLineLimit = 254;

std::string join_file_path() {
    return user_directory() + "/Join.Vek";
}

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_join_separator(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// Splits one join line: the group, the number after it and whatever follows the number,
// kept verbatim up to the newline.
JoinEntry parse_join_line(const std::string& line) {
    JoinEntry entry;
    size_t i = 0;
    size_t n = line.size();
    while (i < n && !is_join_separator(line[i]))
        ++i;
    entry.Group = line.substr(0, i);
    if (i >= n)
        return entry;
    ++i; // the separator that ended the group
    while (i < n && is_join_separator(line[i]))
        ++i;
    size_t start = i;
    while (i < n && !is_join_separator(line[i]))
        ++i;
    if (i == start)
        return entry; // no second word
    entry.Current = read_decimal(line.substr(start, i - start));
    if (i >= n || line[i] == '\n')
        return entry; // the number ended the line
    ++i;              // the separator that ended the number
    size_t end = line.find('\n', i);
    if (end == std::string::npos)
        end = n;
    // CRs at the end would be taken for part of the line end once the line is written again.
    while (end > i && line[end - 1] == '\r')
        --end;
    if (end > i)
        entry.Rest = line.substr(i, end - i);
    return entry;
}

std::string join_line(const JoinEntry& entry) {
    char number[32];
    std::snprintf(number, sizeof number, " %ld ", entry.Current);
    std::string line = entry.Group + number;
    if (entry.Rest)
        line += *entry.Rest;
    if (line.size() > JoinLineLimit)
        line.resize(JoinLineLimit);
    return line;
}

bool same_group(const std::string& group, const std::optional<std::string>& name) {
    return name && compare_nocase(group.c_str(), name->c_str()) == 0;
}

// Position of the first entry naming the group, or -1.
int find_join_entry(const std::optional<std::string>& name) {
    for (size_t i = 0; i < jl.size(); ++i) {
        if (same_group(jl[i].Group, name))
            return static_cast<int>(i);
    }
    return -1;
}

void use_current_directory() {
    if (!User.NewsGroup)
        User.NewsGroup = "junk";
    User.CurrentDir = group_directory(*User.NewsGroup);
}

} // namespace

void read_join_file() {
    jl.clear();
    jl.shrink_to_fit();
    jl.reserve(50);

    if (FilePtr f = open_text_file(join_file_path(), "r")) {
        std::string line;
        // Whole lines are read and only their first 254 characters (up to a NUL byte) are
        // looked at, so a long line or a NUL never makes the next line part of this one.
        while (read_full_line(f.get(), line)) {
            line.resize(std::min({line.find('\0'), JoinLineLimit, line.size()}));
            // CRs before the line's end belong to the line end (a file edited on DOS): a
            // group never ends in one, or it would change when the line is written again.
            const size_t body = line.size() - (!line.empty() && line.back() == '\n' ? 1 : 0);
            size_t end = body;
            while (end > 0 && line[end - 1] == '\r')
                --end;
            line.erase(end, body - end);
            if (line.empty() || !is_ascii_letter(line[0]))
                continue;
            JoinEntry entry = parse_join_line(line);
            log_message(12, "%s %ld %s", entry.Group.c_str(), entry.Current,
                        entry.Rest.value_or("").c_str());
            jl.push_back(std::move(entry));
        }
        log_message(5, "Read %d joined groups", static_cast<int>(jl.size()));
        f.reset();
        jl.shrink_to_fit();
    }

    if (!User.NewsGroup && !jl.empty())
        User.NewsGroup = jl.front().Group;

    User.CurrentMessage = 0;
    User.JoinText.reset();
    for (const JoinEntry& entry : jl) {
        if (!same_group(entry.Group, User.NewsGroup))
            continue;
        User.CurrentMessage = entry.Current;
        if (entry.Rest)
            User.JoinText = entry.Rest;
        log_message(7, "Current message \"%ld\" for group \"%s\"", User.CurrentMessage,
                    User.NewsGroup->c_str());
    }

    use_current_directory();
    log_message(4, "Current newsgroup is %s, message %ld", User.NewsGroup->c_str(),
                User.CurrentMessage);
    log_message(7, "Using directory \"%s\"", User.CurrentDir->c_str());
}

void update_user_join() {
    for (JoinEntry& entry : jl) {
        if (!same_group(entry.Group, User.NewsGroup))
            continue;
        entry.Current = User.CurrentMessage;
        log_message(12, "update_user_join: Current message \"%ld\" for group \"%s\"",
                    User.CurrentMessage, User.NewsGroup->c_str());
    }

    // The new file is written beside the old one and renamed into place, so the caller's
    // join file is never missing or half written.
    std::string path = join_file_path();
    std::string written;
    for (const JoinEntry& entry : jl) {
        if (entry.Joined != 1)
            continue;
        std::string line = join_line(entry);
        written += line;
        written += '\n';
        log_message(11, "update_user_join: Writing joinfile: %s", line.c_str());
    }
    if (int err = os::write_file_beside(path, written, true); err != 0) {
        log_message(0, "Unable to rewrite join file %s: %s", path.c_str(),
                    os::error_text(err).c_str());
        return;
    }
    log_message(6, "User joinfile rewritten");
}

void step_group(char direction) {
    if (jl.empty())
        return;
    int current = find_join_entry(User.NewsGroup);
    if (current >= 0) {
        jl[current].Current = User.CurrentMessage;
        jl[current].Rest = std::move(User.JoinText);
    }
    User.NewsGroup.reset();
    User.JoinText.reset();

    int count = static_cast<int>(jl.size());
    int next = (current >= 0 ? current : count) + (direction == '-' ? -1 : 1);
    if (next < 0)
        next = count - 1;
    else if (next >= count)
        next = 0;

    const JoinEntry& entry = jl[next];
    User.NewsGroup = entry.Group;
    User.CurrentMessage = entry.Current;
    User.JoinText = entry.Rest;

    use_current_directory();
    update_user_join();
    put_printf("\n%sChanged to newsgroup %s", colour::BrightRed, User.NewsGroup->c_str());
    log_message(3, "Selected %s group: %s, message %ld", direction == '-' ? "previous" : "next",
                User.NewsGroup->c_str(), User.CurrentMessage);
}

void change_group(const std::string& name) {
    int current = find_join_entry(User.NewsGroup);
    size_t insert_at = jl.size();
    if (current >= 0) {
        jl[current].Current = User.CurrentMessage;
        log_message(12, "change_group: Current message \"%ld\" for group \"%s\"",
                    User.CurrentMessage, User.NewsGroup->c_str());
        insert_at = static_cast<size_t>(current) + 1;
    }

    int found = find_join_entry(name);
    if (found >= 0) {
        User.CurrentMessage = jl[found].Current;
        User.NewsGroup = name;
        User.JoinText = jl[found].Rest;
        log_message(12, "change_group: Current message \"%ld\" for group \"%s\"",
                    User.CurrentMessage, User.NewsGroup->c_str());
    } else {
        // The new group follows the one that was current, or ends the list.
        size_t count = jl.size();
        jl.reserve(count + 1);
        log_message(15,
                    "change_group: &jl[i+1]=%p, &jl[i]=%p, sz=%ld... jl=%p, total_sz=%ld... "
                    "j=%d, i=%d\n",
                    static_cast<void*>(jl.data() + insert_at + 1),
                    static_cast<void*>(jl.data() + insert_at),
                    static_cast<long>((count - insert_at) * sizeof(JoinEntry)),
                    static_cast<void*>(jl.data()),
                    static_cast<long>((count + 1) * sizeof(JoinEntry)), static_cast<int>(count),
                    static_cast<int>(insert_at));
        JoinEntry entry;
        entry.Group = name;
        entry.Joined = 0;
        jl.insert(jl.begin() + static_cast<long>(insert_at), std::move(entry));
        User.CurrentMessage = 0;
        User.NewsGroup = name;
        User.JoinText.reset();
    }

    use_current_directory();
    update_user_join();
    log_message(6, "Changed to group is %s, message %ld", User.NewsGroup->c_str(),
                User.CurrentMessage);
    log_message(7, "Using directory \"%s\"", User.CurrentDir->c_str());
}

void join_current_group() {
    int current = find_join_entry(User.NewsGroup);
    if (current < 0)
        return;
    jl[current].Joined = 1;
    log_message(4, "Joined to \"%s\"", jl[current].Group.c_str());
}

void toggle_current_group() {
    int current = find_join_entry(User.NewsGroup);
    if (current < 0)
        return;
    JoinEntry& entry = jl[current];
    entry.Joined = entry.Joined ? 0 : 1;
    if (entry.Joined) {
        log_message(4, "Re-joined to \"%s\"", entry.Group.c_str());
        put_printf("\n%sRe-joined to \"%s\"", colour::Cyan, entry.Group.c_str());
    } else {
        log_message(4, "Unjoined from \"%s\"", entry.Group.c_str());
        put_printf("\n%sUnjoined from \"%s\"", colour::BrightRed, entry.Group.c_str());
    }
}
