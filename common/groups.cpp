// Placeholder: the newsgroup table is being written.
#include "common/groups.h"
GroupTable Groups;
void load_group_table() {}
void load_newsgroups(const std::string&) {}
int find_group(const std::string&) {
    return -1;
}
int group_is_moderated(const std::string&) {
    return 0;
}
void dump_group_table() {}
