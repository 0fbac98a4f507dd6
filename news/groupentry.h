// An entry of the newsgroup table and the arena its name lives in. The table itself, whose
// arena every new name goes into, is in common/groups.*; the arena's blocks are filled in
// news/groupindex.cpp, with the table's other fast machinery.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The names of the table's groups lie one after the other in large blocks of one arena, not
// in a string each: loading 100,000 groups makes a few dozen allocations instead of 100,000,
// and nothing is freed name by name. A name keeps its place for as long as the table lives.
class NameArena {
  public:
    NameArena() = default;
    NameArena(NameArena&&) noexcept = default;
    NameArena& operator=(NameArena&&) noexcept = default;
    NameArena(const NameArena&) = delete;
    NameArena& operator=(const NameArena&) = delete;
    // A copy of the text with a NUL after it, kept until the arena goes.
    const char* keep(std::string_view text);

  private:
    static constexpr size_t BlockBytes = 64 * 1024;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* free_ = nullptr; // the unused rest of the last block
    size_t free_bytes_ = 0;
};

// A group name held in the table's arena. Made from a text, it copies the text there; it
// reads like a constant std::string.
class GroupName {
  public:
    GroupName() = default;
    GroupName(std::string_view text);
    GroupName(const std::string& text) : GroupName(std::string_view(text)) {}
    GroupName(const char* text) : GroupName(std::string_view(text)) {}

    const char* c_str() const { return text_; }
    const char* data() const { return text_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return {text_, size_}; }
    operator std::string_view() const { return view(); }
    operator std::string() const { return std::string(text_, size_); }
    // Byte order, as std::string compares.
    int compare(std::string_view other) const { return view().compare(other); }
    friend bool operator==(const GroupName& a, const GroupName& b) { return a.view() == b.view(); }
    friend bool operator==(const GroupName& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const GroupName& a, const std::string& b) { return a.view() == b; }
    friend bool operator==(const GroupName& a, const char* b) { return a.view() == b; }

  private:
    const char* text_ = "";
    size_t size_ = 0;
};

struct GroupEntry {
    GroupName Name;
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
