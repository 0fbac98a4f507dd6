// The join file "Join.Vek" and stepping between the joined groups.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct JoinEntry {
    std::string Group;
    long Current = 0;
    int Joined = 1;
    std::optional<std::string> Rest;
};

using JoinList = std::vector<JoinEntry>;

// The caller's joined groups.
extern JoinList jl;

void read_join_file();
void update_user_join();
void step_group(char direction);
void change_group(const std::string& name);
void join_current_group();
void toggle_current_group();
