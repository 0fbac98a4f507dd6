// The newsgroup table: every group of the system, read from the NewsList files.
#pragma once

#include "news/groupentry.h"

#include <string>
#include <vector>

struct GroupTable {
    bool Loaded = false; // created by the first list file, or by load_group_table
    std::vector<GroupEntry> Entries;
    NameArena Names; // the characters of every Name
};

extern GroupTable Groups;

void load_group_table();
void load_newsgroups(const std::string& file_name);
int find_group(const std::string& name);
int group_is_moderated(const std::string& name);
void dump_group_table();
