/*
 * Runs small groups of articles through ThreadBuilder and checks the resulting ThreadData against
 * hand-worked parents and display orders. The position given to add is the index used in every
 * later query, so the expected numbers below are indexes into each case's article list. build
 * makes the data and threads_of flattens it into one string while testing the walking functions on
 * the way. The remaining tests cover a deep chain, author names and subjects.
 */
#include "news/threads.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Article {
    std::string id, refs;
};

// Positions follow the order of the list, so the first article is 0. The author is left empty
// because only the References shape matters here.
ThreadData build(const std::vector<Article>& articles) {
    ThreadBuilder builder(articles.size());
    for (size_t p = 0; p < articles.size(); ++p)
        builder.add(p, articles[p].id, articles[p].refs, "");
    return builder.finish();
}

// Every thread of the group in start order, as "position@depth" words, threads separated
// by " | ". Also checks what must hold for any shape: each article is listed once, and > and
// < walk each thread in that order and stop at its ends.
std::string threads_of(const ThreadData& t) {
    std::string out;
    std::vector<int> seen(t.parent.size(), 0);
    for (int32_t p = 0; p < static_cast<int32_t>(t.parent.size()); ++p) {
        // Both NoParent and ParentNotHere are negative, so an article with either value begins a
        // thread of its own. Articles with a parent must turn up through thread_order instead.
        if (t.parent[p] >= 0)
            continue;
        std::vector<ThreadLine> lines = thread_order(t, p);
        if (!out.empty())
            out += " | ";
        for (size_t i = 0; i < lines.size(); ++i) {
            const int32_t q = lines[i].position;
            ++seen[q];
            out += (i ? " " : "") + std::to_string(q) + "@" + std::to_string(lines[i].depth);
            EXPECT_EQ(thread_start(t, q), p);
            EXPECT_EQ(thread_next(t, q), i + 1 < lines.size() ? lines[i + 1].position : -1) << q;
            EXPECT_EQ(thread_previous(t, q), i > 0 ? lines[i - 1].position : -1) << q;
        }
    }
    // A loop whose members all kept a parent would have no start and never be listed, leaving its
    // counts at 0. An article reached from two threads would count 2.
    for (size_t p = 0; p < seen.size(); ++p)
        EXPECT_EQ(seen[p], 1) << "article at " << p;
    return out;
}

TEST(Threads, ShapesOfThreads) {
    struct Case {
        const char* shape;
        std::vector<Article> articles;
        std::vector<int32_t> parents;
        std::string threads;
    };
    // none is for an article that names no usable ID, gone for one whose references give it no
    // parent in the group. In the two-way loop article 0 keeps parent 1 and article 1 gets gone,
    // which breaks the circle and gives "1@0 0@1".
    const int32_t none = NoParent, gone = ParentNotHere;
    const Case cases[] = {
        {"chain",
         {{"<a@x>", ""}, {"<b@x>", "<a@x>"}, {"<c@x>", "<a@x> <b@x>"}},
         {none, 0, 1},
         "0@0 1@1 2@2"},
        {"fork, answers in number order",
         {{"<a@x>", ""}, {"<b@x>", "<a@x>"}, {"<c@x>", "<a@x>"}, {"<d@x>", "<a@x> <b@x>"}},
         {none, 0, 0, 1},
         "0@0 1@1 3@2 2@1"},
        {"missing middle: under the nearest present ancestor",
         {{"<a@x>", ""}, {"<c@x>", "<a@x> <b@x>"}, {"<d@x>", "<a@x> <b@x> <c@x>"}},
         {none, 0, 1},
         "0@0 1@1 2@2"},
        {"answer arriving before what it answers",
         {{"<b@x>", "<a@x>"}, {"<a@x>", ""}},
         {1, none},
         "1@0 0@1"},
        {"two-way loop", {{"<a@x>", "<b@x>"}, {"<b@x>", "<a@x>"}}, {1, gone}, "1@0 0@1"},
        {"three-way loop",
         {{"<a@x>", "<c@x>"}, {"<b@x>", "<a@x>"}, {"<c@x>", "<b@x>"}},
         {2, 0, gone},
         "2@0 0@1 1@2"},
        {"self-reference",
         {{"<a@x>", "<a@x>"}, {"<b@x>", ""}, {"<c@x>", "<b@x> <c@x>"}},
         {gone, none, 1},
         "0@0 | 1@0 2@1"},
        {"duplicate IDs: the earlier one is answered",
         {{"<a@x>", ""}, {"<a@x>", "<a@x>"}, {"<b@x>", "<a@x>"}},
         {none, 0, 0},
         "0@0 1@1 2@1"},
        {"garbage References",
         {{"<a@x>", ""},
          {"<b@x>", "junk <> < <a@x> trailing <unclosed"},
          {"<c@x>", "no brackets at all"},
          {"<d@x>", "<<nested<a@x>> >"},
          {"<e@x>", std::string("\0<a@x>\x01\xff", 8)}},
         {none, 0, none, 0, 0},
         "0@0 1@1 3@1 4@1 | 2@0"},
        {"articles without Message-ID",
         {{"", ""}, {"", "<a@x>"}, {"garbage", ""}, {"<c@x>", "<>"}},
         {none, gone, none, none},
         "0@0 | 1@0 | 2@0 | 3@0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        ThreadData t = build(c.articles);
        EXPECT_EQ(t.parent, c.parents);
        EXPECT_EQ(threads_of(t), c.threads);
    }
}

TEST(Threads, ThousandDeepChain) {
    constexpr int32_t Depth = 1000;
    std::vector<Article> articles;
    std::string refs;
    for (int32_t i = 0; i < Depth; ++i) {
        const std::string id = "<" + std::to_string(i) + "@deep>";
        articles.push_back({id, refs});
        refs += (refs.empty() ? "" : " ") + id;
    }
    ThreadData t = build(articles);
    // The order is asked for from the middle of the chain, position 500, and must still hold the
    // whole thread from its start.
    std::vector<ThreadLine> lines = thread_order(t, Depth / 2);
    ASSERT_EQ(lines.size(), static_cast<size_t>(Depth));
    EXPECT_EQ(lines.back().position, Depth - 1);
    EXPECT_EQ(lines.back().depth, Depth - 1);
    EXPECT_EQ(thread_start(t, Depth - 1), 0);
    EXPECT_EQ(thread_next(t, Depth - 1), -1);
    // Walking back from 999 makes 999 successful steps to reach 0, and the call on 0 returns -1
    // and ends the loop.
    int32_t p = Depth - 1, steps = 0;
    while ((p = thread_previous(t, p)) >= 0)
        ++steps;
    EXPECT_EQ(steps, Depth - 1);
}

// A name beside or in parentheses after the address wins. An empty name, as in "\"\"" or "()",
// falls back to the address, and an encoded word is returned undecoded.
TEST(Threads, AuthorNames) {
    const std::pair<std::string, std::string> cases[] = {
        {"Joe Bloggs <joe@example.org>", "Joe Bloggs"},
        {" joe@example.org (Joe Bloggs) ", "Joe Bloggs"},
        {"\"Bloggs, Joe\" <joe@example.org>", "Bloggs, Joe"},
        {"<joe@example.org> (Joe)", "Joe"},
        {"<joe@example.org>", "joe@example.org"},
        {"\"\" <joe@example.org>", "joe@example.org"},
        {"joe@example.org ()", "joe@example.org"},
        {"joe@example.org (unclosed", "unclosed"},
        {"joe@example.org", "joe@example.org"},
        {"=?UTF-8?Q?J=C3=B6rg?= <j@example.org>", "=?UTF-8?Q?J=C3=B6rg?="},
        {"", ""},
    };
    for (const auto& [from, name] : cases)
        EXPECT_EQ(author_name(from), name) << from;
}

TEST(Threads, NamesAreKeptPerArticle) {
    // The builder is sized for four articles but gets three. Position 3 is within the size without
    // a name and position 4 is past the end; both must give an empty author.
    ThreadBuilder builder(4);
    builder.add(0, "<a@x>", "", "Ann");
    builder.add(1, "<b@x>", "<a@x>", "Bob");
    builder.add(2, "<c@x>", "<a@x>", "Ann");
    ThreadData t = builder.finish();
    EXPECT_EQ(thread_author(t, 0), "Ann");
    EXPECT_EQ(thread_author(t, 1), "Bob");
    EXPECT_EQ(thread_author(t, 2), "Ann");
    EXPECT_EQ(thread_author(t, 3), "");
    EXPECT_EQ(thread_author(t, 4), "");
}

// Any number of leading "Re:" in either case goes, with or without a blank after it, and so do
// blanks at the end. "Reply" has no colon after "Re" and stays, as does a "Re:" further inside.
TEST(Threads, SubjectsCompareWithoutRe) {
    const std::pair<std::string, std::string> cases[] = {
        {"Re: Re: Serial driver", "Serial driver"},
        {"RE:Serial driver ", "Serial driver"},
        {"re: ", ""},
        {"Reply wanted", "Reply wanted"},
        {"Serial driver (was: Re: modems)", "Serial driver (was: Re: modems)"},
    };
    for (const auto& [subject, bare] : cases)
        EXPECT_EQ(subject_without_re(subject), bare) << subject;
}

} // namespace
