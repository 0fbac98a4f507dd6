// Placeholder: the join file is being written.
#include "common/join.h"
JoinList jl;
void read_join_file() {}
void update_user_join() {}
void step_group(char) {}
void change_group(const std::string&) {}
void join_current_group() {}
void toggle_current_group() {}
std::string group_directory(const std::string& name) {
    return name;
}
