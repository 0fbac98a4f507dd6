// The reader loop: shows the article at the current position or the prompt, and carries out
// each key the caller presses.
#include "reader/loop.h"

#include "common/control.h"
#include "common/join.h"
#include "common/keys.h"
#include "common/log.h"
#include "common/port.h"
#include "common/strings.h"
#include "common/user.h"
#include "reader/dialog.h"
#include "reader/display.h"
#include "reader/msglist.h"
#include "reader/prompt.h"
#include "reader/search.h"
#include "reader/vek.h"

#include <string>

int ContinuousMode = 0;
std::string ListHeader = "Subject: *";

namespace {

// The name the reader's trace and failure lines carry.
constexpr const char* ModuleName = "vek";

bool list_is_empty(const MessageList* list) {
    return list->count <= 0;
}

// Position as a share of the number range, as the prompt shows it.
int position_percent(const MessageList* list, int position) {
    if (list_is_empty(list))
        return 0;
    long range = number_at(list, list->count - 1) - number_at(list, 0);
    return range == 0 ? 0 : static_cast<int>(position * 100L / range);
}

bool has_subject(const MessageList* list, int position) {
    return position >= 0 && position < list->count &&
           position < static_cast<int>(list->subject.size()) && list->subject[position].has_value();
}

void show_mark(const MessageList* list, int position) {
    put_printf("\nMark at message %ld, positioned at %ld", number_at(list, User.MarkPosition),
               number_at(list, position));
}

int change_joined_group(char direction, MessageList*& list, int& position) {
    ContinuousMode = 0;
    step_group(direction);
    int result = rebuild_list(list, position, RebuildForm::Step);
    User.MarkPosition = position;
    return result;
}

int group_read(MessageList*& list, int& position) {
    if (!list_is_empty(list))
        User.CurrentMessage = number_at(list, list->count - 1);
    return change_joined_group('+', list, position);
}

int next_article(MessageList*& list, int& position) {
    if (position < list->count - 1) {
        int next = search_forward(list, position);
        if (next == position)
            return ShowPrompt;
        position = next;
        return ShowArticle;
    }
    return group_read(list, position); // the last article: on to the next joined group
}

int previous_article(MessageList* list, int& position) {
    int previous = search_backward(list, position);
    if (previous == position)
        return ShowPrompt;
    position = previous;
    return ShowArticle;
}

int go_to_number(int digit, MessageList* list, int& position) {
    put("\x08 \x08", 3); // takes the echoed digit off; the line editor shows it again
    unpress(digit);
    std::string typed;
    edit_line(typed, 19, 0, PromptLength);
    position = seek_message(list, read_decimal(typed));
    return ShowArticle;
}

int set_pattern(MessageList* list, int position) {
    if (!has_subject(list, position))
        message_matches(list, position, "*"); // caches a Subject line that comes first
    std::optional<std::string> subject;
    if (has_subject(list, position))
        subject = *list->subject[position];
    enter_pattern(subject);
    User.MarkPosition = position;
    show_mark(list, position);
    log_message(12, "pattern set to %s", User.SearchPattern.value_or("").c_str());
    put_printf("\nPattern set to \"%s\"", User.SearchPattern.value_or("").c_str());
    return ShowPrompt;
}

} // namespace

long number_at(const MessageList* list, int position) {
    if (!list || position < 0 || position >= static_cast<int>(list->number.size()))
        return 0;
    return static_cast<long>(list->number[position]);
}

int unknown_command(int key) {
    // A cursor or function key has no character to show.
    put_printf("\n%sUnknown command %s%c%s", colour::BrightRed, colour::BrightCyan,
               key > 255 ? ' ' : static_cast<char>(key), colour::Cyan);
    log_message(9, "Invalid key \"%c\" pressed (0x%02x)", static_cast<char>(key), key & 0xff);
    return ShowPrompt;
}

int rebuild_list(MessageList*& list, int& position, RebuildForm form) {
    free_message_list(list);
    list = create_message_list();
    if (!list) {
        if (form == RebuildForm::Step)
            log_message(0, "%s (%d): Unable to re-create message list.\n", ModuleName, __LINE__);
        else
            log_message(0, "%s (%d): Unable to re-create message list.", ModuleName, __LINE__);
        // Carry on in an empty group rather than with a list that is gone.
        list = empty_message_list();
        position = 0;
        return ShowPrompt;
    }
    position = seek_message(list, User.CurrentMessage);
    return ShowPrompt;
}

int do_command(int key, MessageList*& list, int& position) {
    while (key == 'l' || key == 'L')
        key = list_messages(list, position, ListHeader.c_str());

    switch (key) {
    case 13:
    case 10:
    case ' ':
    case 'n':
        return next_article(list, position);
    case 'b':
    case 'B':
        return previous_article(list, position);
    case 'a':
    case 'A':
        return ShowArticle;
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
        return go_to_number(key, list, position);
    case '#':
        return set_pattern(list, position);
    case '@': {
        int mark = User.MarkPosition;
        User.MarkPosition = position;
        position = mark;
        show_mark(list, position);
        return ShowPrompt;
    }
    case '=':
        ContinuousMode = 1;
        return ShowArticle;
    case '*':
        Sys.DecodeRot13 = 1;
        return ShowArticle;
    case 'v':
    case 'V':
        Sys.ShowAllHeaders = !Sys.ShowAllHeaders;
        return ShowArticle;
    case 'f':
    case 'F':
        ListHeader = "From: *";
        put_printf("\n%sHeader listing set to \"From\" ", colour::Cyan);
        return ShowPrompt;
    case 's':
    case 'S':
        ListHeader = "Subject: *";
        put_printf("\n%sHeader listing set to \"Subject\" ", colour::Cyan);
        return ShowPrompt;
    case 'x':
    case 'X':
        return group_read(list, position);
    case '+':
    case ']':
        return change_joined_group('+', list, position);
    case '-':
    case '[':
        return change_joined_group('-', list, position);
    case 'g':
    case 'G':
    case 'j':
    case 'J':
    case 'u':
    case 'U':
    case 'c':
    case 'C':
    case 'm':
    case 'M':
    case 'p':
    case 'P':
    case 'r':
    case 'R':
        return dialog_command(key, list, position);
    case 'q':
    case 'Q':
        put_printf("\n%sExiting...\n", colour::Cyan);
        return LeaveLoop;
    default:
        return unknown_command(key);
    }
}

void reader_loop() {
    int position = 0;
    int result = ShowPrompt;

    show_banner();
    put_printf("Press \"%s?%s\" for help\n", colour::BrightCyan, colour::Cyan);

    mlist = create_message_list();
    if (!mlist) {
        log_message(0, "Unable to create message list.");
        return;
    }
    position = seek_message(mlist, User.CurrentMessage);
    User.CurrentMessage = number_at(mlist, position);

    for (;;) {
        int key;
        if (result != ShowPrompt && !list_is_empty(mlist)) {
            key = display_message(mlist, position);
        } else {
            put("\n", 1);
            key = prompt_for_key(position_percent(mlist, position), mlist);
        }
        log_message(12, "Acting on key %c (%d, %x)", static_cast<char>(key), key, key);
        result = do_command(key, mlist, position);

        if (position == 0 && number_at(mlist, 0) == 0)
            position = search_forward(mlist, 0);
        if (position >= mlist->count)
            position = search_backward(mlist, mlist->count);
        User.CurrentMessage =
            (position == 0 && number_at(mlist, 0) == 0) ? 0 : number_at(mlist, position);
        if (result == LeaveLoop)
            break;
    }
    free_message_list(mlist);
    mlist = nullptr;
}
