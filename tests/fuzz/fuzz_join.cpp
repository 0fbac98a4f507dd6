// The join file: whatever it holds, a rewrite and a new read give the same groups, and from
// the first rewrite on the file stays the same.
#include "common/control.h"
#include "news/join.h"
#include "common/user.h"
#include "fuzz_support.h"

#include <cstdint>
#include <tuple>
#include <vector>

namespace {

using Entries = std::vector<std::tuple<std::string, long, std::string>>;

// Copies the entries so they can be compared after jl is read anew. A missing Rest counts the same
// as an empty one.
Entries entries() {
    Entries list;
    for (const JoinEntry& e : jl)
        list.emplace_back(e.Group, e.Current, e.Rest.value_or(""));
    return list;
}

// Clears these User fields first, so that each read starts from the same state and nothing carries
// over from the read before.
void read_again() {
    User.NewsGroup.reset();
    User.CurrentMessage = 0;
    User.JoinText.reset();
    read_join_file();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setup_process();
    Sys = SystemControl{};
    Sys.UserBase = fuzz::scratch() + "/users";
    Sys.NewsBase = fuzz::scratch() + "/news";
    User = UserRecord{};
    User.UserId = "fz";
    const std::string file = *Sys.UserBase + "/fz/Join.Vek";
    fuzz::write_file(file, std::string(reinterpret_cast<const char*>(data), size));

    read_again();
    // Only names are kept from the first read, so the first rewrite may still change the other
    // fields; full entries are compared from the second read on.
    std::vector<std::string> groups;
    for (const JoinEntry& e : jl)
        groups.push_back(e.Group);
    update_user_join();
    const std::string first = fuzz::read_file(file);
    read_again();
    std::vector<std::string> groups_again;
    for (const JoinEntry& e : jl)
        groups_again.push_back(e.Group);
    fuzz::check(groups_again == groups, "a rewritten join file names the same groups");
    const Entries read_back = entries();
    // Writes from the entries just read back, so the text must match the first rewrite byte for
    // byte.
    update_user_join();
    fuzz::check(fuzz::read_file(file) == first, "a second rewrite writes the same file");
    read_again();
    fuzz::check(entries() == read_back, "a rewritten join file reads the same entries");
    return 0;
}
