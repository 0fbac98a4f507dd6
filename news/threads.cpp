// Threads of a group from the Message-ID and References lines of its articles.
#include "news/threads.h"

#include "common/strings.h"

#include <algorithm>
#include <numeric>

namespace {

// FNV-1a with a final mix; 0 stands for "no ID", so a text never hashes to it. Two IDs that
// share a hash count as one ID, as two articles with the same Message-ID do: the earlier
// article is the one answered.
uint64_t hash_text(std::string_view text) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h == 0 ? 1 : h;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The root of the set that holds a position (path halving keeps the walks short).
int32_t find_set(std::vector<int32_t>& set, int32_t position) {
    while (set[position] != position) {
        set[position] = set[set[position]];
        position = set[position];
    }
    return position;
}

} // namespace

std::string_view message_id_of(std::string_view value) {
    std::vector<std::string_view> ids = reference_ids(value);
    return ids.empty() ? std::string_view() : ids.front();
}

std::vector<std::string_view> reference_ids(std::string_view value) {
    std::vector<std::string_view> ids;
    size_t open = std::string_view::npos;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '<') {
            open = i; // a "<" inside an unclosed ID starts it anew
        } else if (value[i] == '>' && open != std::string_view::npos) {
            if (i > open + 1)
                ids.push_back(value.substr(open, i - open + 1));
            open = std::string_view::npos;
        }
    }
    return ids;
}

std::string author_name(std::string_view from_value) {
    std::string_view from = trim(from_value);
    size_t angle = from.find('<');
    if (angle != std::string_view::npos) {
        std::string_view phrase = trim(from.substr(0, angle));
        if (phrase.size() >= 2 && phrase.front() == '"' && phrase.back() == '"')
            phrase = trim(phrase.substr(1, phrase.size() - 2));
        if (!phrase.empty())
            return std::string(phrase);
    }
    size_t open = from.find('(');
    if (open != std::string_view::npos) {
        size_t close = from.rfind(')');
        std::string_view comment = close != std::string_view::npos && close > open
                                       ? from.substr(open + 1, close - open - 1)
                                       : from.substr(open + 1);
        comment = trim(comment);
        if (!comment.empty())
            return std::string(comment);
        from = trim(from.substr(0, open));
        angle = from.find('<');
    }
    if (angle != std::string_view::npos) {
        std::string_view address = from.substr(angle + 1);
        size_t close = address.find('>');
        if (close != std::string_view::npos)
            address = address.substr(0, close);
        return std::string(trim(address));
    }
    return std::string(from);
}

std::string_view subject_without_re(std::string_view subject) {
    subject = trim(subject);
    while (subject.size() >= 3 && starts_nocase(subject, "re:"))
        subject = trim(subject.substr(3));
    return subject;
}

ThreadBuilder::ThreadBuilder(size_t count)
    : count_(count), id_(count, 0), refs_begin_(count, 0), refs_end_(count, 0), name_at_(count, 0),
      names_(1, '\0') {}

void ThreadBuilder::add(size_t position, std::string_view message_id, std::string_view references,
                        std::string_view name) {
    if (position >= count_)
        return;
    std::string_view id = message_id_of(message_id);
    id_[position] = id.empty() ? 0 : hash_text(id);
    refs_begin_[position] = static_cast<uint32_t>(refs_.size());
    for (std::string_view ref : reference_ids(references))
        refs_.push_back(hash_text(ref));
    refs_end_[position] = static_cast<uint32_t>(refs_.size());

    name = name.substr(0, name.find('\0')); // names are kept as C strings
    if (name.empty())
        return;
    // Most groups have far fewer authors than articles: each name is kept once.
    const uint64_t h = hash_text(name);
    auto [known, added] = name_index_.try_emplace(h, static_cast<uint32_t>(names_.size()));
    if (!added && std::string_view(names_.c_str() + known->second) == name) {
        name_at_[position] = known->second;
        return;
    }
    // A new name (or one whose hash another name has: it is then kept twice).
    name_at_[position] = static_cast<uint32_t>(names_.size());
    names_.append(name);
    names_ += '\0';
}

ThreadData ThreadBuilder::finish() {
    ThreadData t;
    const auto n = static_cast<int32_t>(count_);
    t.parent.assign(count_, NoParent);
    t.first_answer.assign(count_, -1);
    t.next_answer.assign(count_, -1);

    // Message-ID hash to the lowest position that carries it.
    std::vector<std::pair<uint64_t, int32_t>> index;
    index.reserve(count_);
    for (int32_t p = 0; p < n; ++p)
        if (id_[p] != 0)
            index.emplace_back(id_[p], p);
    std::sort(index.begin(), index.end());
    auto position_of = [&](uint64_t h) -> int32_t {
        auto it = std::lower_bound(index.begin(), index.end(), std::make_pair(h, int32_t{-1}));
        return it != index.end() && it->first == h ? it->second : -1;
    };

    // Each set holds the articles of one tree so far and is named by the tree's start. An
    // article still has no parent when its turn comes, so it names its own set; a candidate
    // parent in that same set is one of its own answers, and taking it would close a loop.
    std::vector<int32_t> set(count_);
    std::iota(set.begin(), set.end(), 0);
    for (int32_t p = 0; p < n; ++p) {
        if (refs_end_[p] == refs_begin_[p])
            continue;
        t.parent[p] = ParentNotHere;
        for (uint32_t r = refs_end_[p]; r-- > refs_begin_[p];) {
            const int32_t q = position_of(refs_[r]);
            if (q < 0 || q == p)
                continue;
            const int32_t root = find_set(set, q);
            if (root == p)
                continue;
            t.parent[p] = q;
            set[p] = root;
            break;
        }
    }
    // Answers in number order: each is put in front of the later ones.
    for (int32_t p = n - 1; p >= 0; --p) {
        const int32_t q = t.parent[p];
        if (q >= 0) {
            t.next_answer[p] = t.first_answer[q];
            t.first_answer[q] = p;
        }
    }
    t.name_at = std::move(name_at_);
    names_.shrink_to_fit();
    t.names = std::move(names_);
    t.Read = true;
    return t;
}

namespace {

bool in_threads(const ThreadData& threads, int32_t position) {
    return position >= 0 && static_cast<size_t>(position) < threads.parent.size();
}

} // namespace

int32_t thread_start(const ThreadData& threads, int32_t position) {
    if (!in_threads(threads, position))
        return -1;
    while (threads.parent[position] >= 0)
        position = threads.parent[position];
    return position;
}

int32_t thread_next(const ThreadData& threads, int32_t position) {
    if (!in_threads(threads, position))
        return -1;
    if (threads.first_answer[position] >= 0)
        return threads.first_answer[position];
    while (position >= 0) {
        if (threads.next_answer[position] >= 0)
            return threads.next_answer[position];
        position = threads.parent[position];
    }
    return -1;
}

int32_t thread_previous(const ThreadData& threads, int32_t position) {
    if (!in_threads(threads, position))
        return -1;
    const int32_t parent = threads.parent[position];
    if (parent < 0)
        return -1;
    int32_t before = threads.first_answer[parent];
    if (before == position)
        return parent;
    while (threads.next_answer[before] != position)
        before = threads.next_answer[before];
    // The last article of the earlier answer's own subthread.
    while (threads.first_answer[before] >= 0) {
        before = threads.first_answer[before];
        while (threads.next_answer[before] >= 0)
            before = threads.next_answer[before];
    }
    return before;
}

std::string_view thread_author(const ThreadData& threads, int32_t position) {
    if (!in_threads(threads, position) || static_cast<size_t>(position) >= threads.name_at.size() ||
        threads.name_at[position] >= threads.names.size())
        return {};
    return threads.names.c_str() + threads.name_at[position];
}

std::vector<ThreadLine> thread_order(const ThreadData& threads, int32_t position) {
    std::vector<ThreadLine> lines;
    const int32_t start = thread_start(threads, position);
    if (start < 0)
        return lines;
    int32_t p = start;
    int32_t depth = 0;
    for (;;) {
        lines.push_back({p, depth});
        if (threads.first_answer[p] >= 0) {
            p = threads.first_answer[p];
            ++depth;
            continue;
        }
        while (p != start && threads.next_answer[p] < 0) {
            p = threads.parent[p];
            --depth;
        }
        if (p == start)
            return lines;
        p = threads.next_answer[p];
    }
}
