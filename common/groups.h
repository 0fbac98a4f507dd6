// The newsgroup table: every group of the system, read from the NewsList files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GroupEntry {
    std::string Name;
    int Keep = 0;
    int Moderated = 0;
    int ReadPriv = 0;
    int PostPriv = 0;
    uint32_t ReadKeys = 0;
    uint32_t PostKeys = 0;
    long Low = -1;
    long High = -1;
    long Next = 0;
};

struct GroupTable {
    bool Loaded = false; // created by the first list file, or by load_group_table
    std::vector<GroupEntry> Entries;
};

extern GroupTable Groups;

void load_group_table();
void load_newsgroups(const std::string& file_name);
int find_group(const std::string& name);
int group_is_moderated(const std::string& name);
void dump_group_table();
