// Placeholder: the message list is being written.
#include "reader/msglist.h"
MessageList* mlist = nullptr;
MessageList* create_message_list() {
    auto* l = new MessageList;
    l->number.assign(2, 0);
    l->subject.resize(2);
    return l;
}
void free_message_list(MessageList* list) {
    delete list;
}
int seek_message(const MessageList* list, long) {
    return list ? 0 : 0;
}
int compare_numbers(uint32_t a, uint32_t b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}
