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

// Reads every list file of NewsList into the table. False when a list file could not be
// read (or NewsList names none); the groups of the files that were read are in the table.
bool load_group_table();
// Reads one list file. A file that cannot be opened is logged at level 0 with its name and
// tried once more after a short wait (a program that rewrites it may be between removing the
// old file and renaming the new one into place); false when that fails too.
bool load_newsgroups(const std::string& file_name);
int find_group(const std::string& name);
int group_is_moderated(const std::string& name);
void dump_group_table();
