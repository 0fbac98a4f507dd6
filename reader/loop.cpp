// The reader loop: shows the article at the current position or the prompt, and carries out
// each key the caller presses through the table of commands.
#include "reader/loop.h"

#include "common/colours.h"
#include "common/control.h"
#include "common/log.h"
#include "common/strings.h"
#include "common/user.h"
#include "line/keys.h"
#include "line/port.h"
#include "news/join.h"
#include "reader/dialog.h"
#include "reader/display.h"
#include "reader/msglist.h"
#include "reader/prompt.h"
#include "reader/screen.h"
#include "reader/search.h"
#include "reader/threads.h"
#include "reader/version.h"

#include <cctype>
#include <optional>
#include <string>

namespace {

// The reader's list of the current group.
MessageList* mlist = nullptr;

// The header line that the subject listing shows: "Subject: *" or "From: *".
std::string ListHeader = "Subject: *";

// Position as a share of the number range, as the prompt shows it.
int position_percent(const MessageList* list, int position) {
    if (list_is_empty(list))
        return 0;
    long range = number_at(list, list->count - 1) - number_at(list, 0);
    return range == 0 ? 0 : static_cast<int>(position * 100L / range);
}

void show_mark(const MessageList* list, int position) {
    put_printf("\nMark at message %ld, positioned at %ld", number_at(list, User.MarkPosition),
               number_at(list, position));
}

// The answer to a key that is no command.
CommandResult unknown_command(int key) {
    // A cursor or function key has no character to show.
    put_printf("\n%sUnknown command %s%c%s", colour::BrightRed, colour::BrightCyan,
               key > 255 ? ' ' : static_cast<char>(key), colour::Cyan);
    log_message(9, "Invalid key \"%c\" pressed (0x%02x)", static_cast<char>(key), key & 0xff);
    return CommandResult::ShowPrompt;
}

// ---- the commands, each with the signature of the table ----

// + and ]: the next joined group; - and [: the previous one.
bool change_joined_group(int key, MessageList*& list, int& position) {
    ContinuousMode = 0;
    step_group(key == '-' || key == '[' ? '-' : '+');
    rebuild_list(list, position, RebuildForm::Step);
    User.MarkPosition = position;
    return true;
}

// x: the group is read to its last article; on to the next joined group.
bool group_read(int, MessageList*& list, int& position) {
    if (!list_is_empty(list))
        User.CurrentMessage = number_at(list, list->count - 1);
    return change_joined_group('+', list, position);
}

// Enter, line feed, space and n: the next matching article; after the last one, as x.
bool next_article(int key, MessageList*& list, int& position) {
    if (position < list->count - 1) {
        int next = search_forward(list, position);
        if (next == position)
            return false;
        position = next;
        return true;
    }
    group_read(key, list, position);
    return false; // the prompt of the next group
}

// b: the previous matching article.
bool previous_article(int, MessageList*& list, int& position) {
    int previous = search_backward(list, position);
    if (previous == position)
        return false;
    position = previous;
    return true;
}

// a: the current article again.
bool show_again(int, MessageList*&, int&) {
    return true;
}

// 1 to 9: the first article whose number is not below the number typed.
bool go_to_number(int digit, MessageList*& list, int& position) {
    put("\x08 \x08", 3); // takes the echoed digit off; the line editor shows it again
    unpress(digit);
    std::string typed;
    edit_line(typed, 19, 0, PromptLength);
    position = seek_message(list, read_decimal(typed));
    return true;
}

// #: a new search pattern, offered from the current article's subject; the mark is set here.
bool set_pattern(int, MessageList*& list, int& position) {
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
    return true;
}

// @: the mark and the position change places.
bool exchange_mark(int, MessageList*& list, int& position) {
    int mark = User.MarkPosition;
    User.MarkPosition = position;
    position = mark;
    show_mark(list, position);
    return true;
}

// =: articles follow one another without pauses.
bool continuous_on(int, MessageList*&, int&) {
    ContinuousMode = 1;
    return true;
}

// *: the next display decodes ROT13.
bool decode_rot13(int, MessageList*&, int&) {
    Sys.DecodeRot13 = 1;
    return true;
}

// v: all header lines shown, or the dull ones hidden again.
bool toggle_headers(int, MessageList*&, int&) {
    Sys.ShowAllHeaders = !Sys.ShowAllHeaders;
    return true;
}

// f: the subject listing shows From lines.
bool list_from_lines(int, MessageList*&, int&) {
    ListHeader = "From: *";
    put_printf("\n%sHeader listing set to \"From\" ", colour::Cyan);
    return true;
}

// s: the subject listing shows Subject lines.
bool list_subject_lines(int, MessageList*&, int&) {
    ListHeader = "Subject: *";
    put_printf("\n%sHeader listing set to \"Subject\" ", colour::Cyan);
    return true;
}

// q: the end of the reader loop.
bool quit(int, MessageList*&, int&) {
    put_printf("\n%sExiting...\n", colour::Cyan);
    return true;
}

using enum CommandResult;

// Every key of the reader. A key not found here is no command: 0 and a capital N among them.
// (l, the subject listing, and t, the thread listing, are served before the table: the key
// that ends the listing is looked up in its place.)
constexpr Command Commands[] = {
    {13, false, next_article, ShowArticle},
    {10, false, next_article, ShowArticle},
    {' ', false, next_article, ShowArticle},
    {'n', false, next_article, ShowArticle},
    {'b', true, previous_article, ShowArticle},
    {'a', true, show_again, ShowArticle},
    {'1', false, go_to_number, ShowArticle},
    {'2', false, go_to_number, ShowArticle},
    {'3', false, go_to_number, ShowArticle},
    {'4', false, go_to_number, ShowArticle},
    {'5', false, go_to_number, ShowArticle},
    {'6', false, go_to_number, ShowArticle},
    {'7', false, go_to_number, ShowArticle},
    {'8', false, go_to_number, ShowArticle},
    {'9', false, go_to_number, ShowArticle},
    {'#', false, set_pattern, ShowPrompt},
    {'@', false, exchange_mark, ShowPrompt},
    {'=', false, continuous_on, ShowArticle},
    {'*', false, decode_rot13, ShowArticle},
    {'v', true, toggle_headers, ShowArticle},
    {'f', true, list_from_lines, ShowPrompt},
    {'s', true, list_subject_lines, ShowPrompt},
    {'x', true, group_read, ShowPrompt},
    {'+', false, change_joined_group, ShowPrompt},
    {']', false, change_joined_group, ShowPrompt},
    {'-', false, change_joined_group, ShowPrompt},
    {'[', false, change_joined_group, ShowPrompt},
    // Along the current article's thread (reader/threads.cpp).
    {'>', false, next_in_thread, ShowArticle},
    {'<', false, previous_in_thread, ShowArticle},
    {'^', false, answered_article, ShowArticle},
    // The dialogues and the child programs (reader/dialog.cpp).
    {'g', true, next_table_group, ShowPrompt},
    {'j', true, choose_and_join, ShowPrompt},
    {'u', true, toggle_joined, ShowPrompt},
    {'c', true, edit_user_settings, ShowPrompt},
    {'m', true, mail_reply, ShowPrompt},
    {'p', true, new_article, ShowPrompt},
    {'r', true, follow_up, ShowPrompt},
    {'q', true, quit, LeaveLoop},
};

const Command* find_command(int key) {
    for (const Command& command : Commands) {
        if (key == command.Key)
            return &command;
        if (command.EitherCase && key >= 'A' && key <= 'Z' && key - 'A' + 'a' == command.Key)
            return &command;
    }
    return nullptr;
}

} // namespace

CommandResult do_command(int key, MessageList*& list, int& position) {
    for (;;) {
        if (key == 'l' || key == 'L')
            key = list_messages(list, position, ListHeader.c_str());
        else if (key == 't' || key == 'T')
            key = list_thread(list, position);
        else
            break;
    }

    const Command* command = find_command(key);
    if (!command)
        return unknown_command(key);
    return command->Handler(key, list, position) ? command->Follows : CommandResult::ShowPrompt;
}

void reader_loop() {
    int position = 0;
    CommandResult result = CommandResult::ShowPrompt;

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
        if (result != CommandResult::ShowPrompt && !list_is_empty(mlist)) {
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
        if (result == CommandResult::LeaveLoop)
            break;
    }
    free_message_list(mlist);
    mlist = nullptr;
}
