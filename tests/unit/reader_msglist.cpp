// The message list of the current group.
#include "common/log.h"
#include "line/port.h"
#include "common/user.h"
#include "reader/msglist.h"

#include "unit/unit_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

using Numbers = std::vector<uint32_t>;

// Lists from create_message_list go back through free_message_list. Held in a unique_ptr, they are
// also released when a failed ASSERT leaves a test early.
struct ListDeleter {
    void operator()(MessageList* list) const { free_message_list(list); }
};
using ListPtr = std::unique_ptr<MessageList, ListDeleter>;

class MessageListTest : public testing::Test {
  protected:
    // The group's directory has to exist before the tests put files in it. CurrentDir is where the
    // list looks for articles; NewsGroup supplies the name used in the log.
    void SetUp() override {
        unit::reset_records(-1);
        base_ = scratch_.path();
        group_ = base_ + "/comp/test";
        fs::create_directories(group_);
        User.NewsGroup = "comp.test";
        User.CurrentDir = group_;
    }
    void TearDown() override { set_log_level(10); }

    // The temporary stream is closed at the end of the statement, so the file is complete on disk
    // before a list is built.
    void touch(const std::string& name) const { std::ofstream(group_ + "/" + name) << "x\n"; }
    // The numbers of the list's positions.
    static Numbers numbers(const MessageList& list) {
        // Stops at count, which leaves out the two spare zero slots at the end of the vector.
        return Numbers(list.number.begin(), list.number.begin() + list.count);
    }
    // Builds the list with the output to the caller and the log captured.
    ListPtr create(std::string* out = nullptr, std::string* log = nullptr) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        ListPtr list(create_message_list());
        // Both captures are ended even if the test wants neither text, since googletest allows
        // only one capture of a stream at a time and the next call would fail.
        std::string o = testing::internal::GetCapturedStdout();
        std::string l = testing::internal::GetCapturedStderr();
        if (out)
            *out = o;
        if (log)
            *log = l;
        return list;
    }

    unit::ScratchDir scratch_{"vek-msglist"};

    std::string base_;
    std::string group_;
};

TEST_F(MessageListTest, ListsNumberedFilesInOrder) {
    struct Case {
        std::vector<const char*> files;
        Numbers expected;
    };
    // The leading digits of a name give its number, so 5.bak counts as 5, and README and 0 are
    // left out. Order goes by value, not by text: 10 comes after 5. Two files with the same number
    // both stay, as in 3, 5, 5.
    const Case cases[] = {
        {{"1", "2", "10", "README", "0", "5.bak"}, {1, 2, 5, 10}},
        {{"5", "5.bak", "3"}, {3, 5, 5}},
        {{"007", "+8", "12abc"}, {7, 8, 12}},
        // Numbers far apart still sort as unsigned numbers.
        {{"3000000000", "2", "4294967295", "1"}, {1, 2, 3000000000u, 4294967295u}},
    };
    for (const Case& c : cases) {
        // Each row starts from an empty directory, or files of the row before would be listed
        // again.
        fs::remove_all(group_);
        fs::create_directories(group_);
        for (const char* f : c.files)
            touch(f);
        std::string out;
        ListPtr list = create(&out);
        ASSERT_TRUE(list);
        EXPECT_EQ(numbers(*list), c.expected);
        // Two zero slots follow the articles: the four numbers of the first row need six slots.
        // The subjects have the same size, so one position serves both.
        ASSERT_EQ(list->number.size(), c.expected.size() + 2);
        EXPECT_EQ(list->number[list->count], 0u);
        EXPECT_EQ(list->number[list->count + 1], 0u);
        ASSERT_EQ(list->subject.size(), c.expected.size() + 2);
        for (size_t i = 0; i < list->subject.size(); ++i)
            EXPECT_FALSE(list->subject[i].has_value());
        EXPECT_EQ(out, "");
    }
}

// The directories 7 and 8.d have names that would count as numbers if they were files, so it is
// their type that keeps them out. The leading dot does the same for .5 and .6.bak.
TEST_F(MessageListTest, DirectoriesAndHiddenFilesAreNeverListed) {
    touch("4");
    touch(".5");
    touch(".6.bak");
    fs::create_directories(group_ + "/7");
    fs::create_directories(group_ + "/8.d");
    ListPtr list = create();
    EXPECT_EQ(numbers(*list), (Numbers{4}));
}

TEST_F(MessageListTest, NoArticlesTellsTheCaller) {
    // A directory without articles and a directory that is gone must look the same to the caller.
    // The missing case comes second and removes what both passes set up.
    for (bool exists : {true, false}) {
        SCOPED_TRACE(exists);
        touch("README");
        fs::create_directories(group_ + "/9");
        if (!exists)
            fs::remove_all(group_);
        set_log_level(3);
        std::string out, log;
        ListPtr list = create(&out, &log);
        ASSERT_TRUE(list);
        EXPECT_EQ(list->count, 0);
        ASSERT_EQ(list->number.size(), 2u);
        EXPECT_EQ(list->number[0], 0u);
        EXPECT_EQ(list->subject.size(), 2u);
        EXPECT_EQ(out, "\r\nNo messages in this area.");
        EXPECT_NE(log.find("03 "), std::string::npos);
        EXPECT_NE(log.find("Reading \"comp.test\" (" + group_ + "), where there are no messages!"),
                  std::string::npos)
            << log;
        // Seeking in an empty list gives 0, which equals count and so means that no article was
        // found.
        EXPECT_EQ(seek_message(list.get(), 1), 0);
    }
}

TEST_F(MessageListTest, GrowsWhenTheCountReachesTheCapacity) {
    struct Case {
        int files;
        bool grown_to_100;
        bool grown_to_200;
    };
    // 49 files fit the first allocation, and the 50th fills it and brings the step to 100. 100
    // files fill that one too, so they also bring the step to 200.
    for (const Case& c : {Case{49, false, false}, Case{50, true, false}, Case{100, true, true}}) {
        SCOPED_TRACE(c.files);
        fs::remove_all(group_);
        fs::create_directories(group_);
        for (int i = 1; i <= c.files; ++i)
            touch(std::to_string(i));
        set_log_level(30);
        std::string log;
        ListPtr list = create(nullptr, &log);
        // Looks for the log line of one particular size, which is how the test sees the growth
        // from outside.
        auto grown = [&](int slots) {
            return log.find("Reallocating message list for " + std::to_string(slots) +
                            " entries") != std::string::npos;
        };
        EXPECT_EQ(grown(100), c.grown_to_100);
        EXPECT_EQ(grown(200), c.grown_to_200);
        // At the end the list is cut to its articles plus two slots: 51, 52 or 102 here. None of
        // these is 100 or 200, so this line cannot be mistaken for a growth step.
        EXPECT_TRUE(grown(c.files + 2));
        EXPECT_EQ(list->count, c.files);
        EXPECT_EQ(list->number.size(), static_cast<size_t>(c.files) + 2);
        EXPECT_EQ(list->number[c.files - 1], static_cast<uint32_t>(c.files));
    }
}

TEST_F(MessageListTest, SeekFindsTheFirstNumberNotBelow) {
    // Built by hand in the form create_message_list gives: ascending numbers, then two spare zeros
    // that count leaves out.
    MessageList list;
    list.count = 4;
    list.number = {3, 7, 9, 3000000000u, 0, 0};
    list.subject.resize(6);
    struct Case {
        long n;
        int position;
    };
    // A number between two articles goes to the next higher one, so 8 gives position 2, where 9
    // is. Past the last article the answer is count, here 4. 3000000000 does not fit a signed
    // 32-bit integer, so a signed comparison would go wrong on it.
    const Case cases[] = {
        {0, 0},  {3, 0},           {4, 1},           {7, 1},  {8, 2}, {9, 2},
        {10, 3}, {3000000000L, 3}, {3000000001L, 4}, {-1, 4}, // -1 is the highest unsigned 32-bit
                                                              // number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(seek_message(&list, c.n), c.position);
    }
}

// The cache keeps its texts one after the other in large blocks: every line comes back
// exactly as it was set, whatever the order of setting, the blocks it spans, a line without
// the usual "Subject: " or line end, or one larger than a block.
TEST(SubjectCache, EveryLineComesBackAsItWasSet) {
    const size_t positions = 20000;
    SubjectCache cache;
    cache.resize(positions + 2);
    // The text depends on the position alone, so the checking loop can make each expected line
    // again instead of keeping 20000 of them.
    auto line_for = [](size_t p) -> std::string {
        switch (p % 5) {
        case 0:
            return "Subject: Re: article " + std::to_string(p) + "\n";
        case 1:
            return "Subject: " + std::string(p % 200, 'x') + "\n";
        case 2:
            return "Subject: \n";
        case 3:
            return "subject: lower case keeps its own " + std::to_string(p) + "\n";
        default:
            return "Subject: no line end " + std::to_string(p);
        }
    };
    // Every 7th position first, then the rest: positions are filled out of order.
    for (size_t p = 0; p < positions; p += 7)
        cache[p] = line_for(p);
    for (size_t p = 0; p < positions; ++p)
        if (p % 7 != 0)
            cache[p] = line_for(p);
    const std::string huge = "Subject: " + std::string(100000, 'h') + "\n";
    cache[positions] = huge;

    // Adds up the length of every ordinary line as the measure for the arena's size; the huge line
    // is added separately in the comparison.
    size_t text_bytes = 0;
    for (size_t p = 0; p < positions; ++p) {
        // ASSERT stops at the first bad position, which avoids reading an unset line and thousands
        // of repeated failures.
        ASSERT_TRUE(cache[p].has_value()) << p;
        ASSERT_EQ(*cache[p], line_for(p)) << p;
        text_bytes += line_for(p).size();
    }
    EXPECT_EQ(*cache[positions], huge);
    EXPECT_FALSE(cache[positions + 1].has_value());
    EXPECT_EQ(cache[positions + 1].value_or("none"), "none");
    // The arena holds about the texts themselves: no object or allocation per line.
    EXPECT_LT(cache.arena_bytes(), text_bytes + huge.size() + 64 * 1024);

    cache[3].reset();
    EXPECT_FALSE(cache[3]);
    // Position 4 was set directly after 3 in the second loop, so it would be the first to suffer
    // if a reset moved or cleared its neighbour's text.
    EXPECT_EQ(*cache[4], line_for(4)); // the others stay
}

} // namespace

// The list's queries answer for its articles only: the two spare slots after the last one, a
// position before the first and no list at all hold no article and no subject.
TEST(MessageListQueries, AnswerForTheArticlesOnly) {
    MessageList list;
    list.count = 2;
    list.number = {5, 9, 0, 0};
    list.subject.resize(4);
    list.subject[1] = std::string("Subject: second\n");
    // Puts a text where no article is, so has_subject must refuse position 2 because of count and
    // not because the slot is empty.
    list.subject[2] = std::string("Subject: in a spare slot\n");

    EXPECT_EQ(number_at(&list, 1), 9);
    EXPECT_EQ(number_at(&list, 2), 0);
    // Position 4 lies beyond the vector itself, not just beyond count, and must still give 0
    // without reading it.
    EXPECT_EQ(number_at(&list, 4), 0);
    EXPECT_EQ(number_at(&list, -1), 0);
    EXPECT_EQ(number_at(nullptr, 0), 0);

    // Position 0 is an article whose subject has not been set, so the answer is false for a
    // different reason than for the positions outside the list.
    EXPECT_FALSE(has_subject(&list, 0));
    EXPECT_TRUE(has_subject(&list, 1));
    EXPECT_FALSE(has_subject(&list, 2));
    EXPECT_FALSE(has_subject(&list, 4));
    EXPECT_FALSE(has_subject(&list, -1));
    EXPECT_FALSE(has_subject(nullptr, 0));

    EXPECT_FALSE(list_is_empty(&list));
    // Only count changes; the numbers and subjects stay in place. The list must now be empty, and
    // position 1 must lose the subject it had above.
    list.count = 0;
    EXPECT_TRUE(list_is_empty(&list));
    EXPECT_FALSE(has_subject(&list, 1));
    EXPECT_TRUE(list_is_empty(nullptr));
}
