// The message list: article numbers of the current group with their cached Subject lines.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A cached text that costs one pointer while it is empty, so that a list of 100,000 articles
// stays small until their subjects are read. Used like std::optional<std::string>.
class CachedText {
  public:
    CachedText() = default;
    CachedText(const CachedText& other)
        : text_(other.text_ ? std::make_unique<std::string>(*other.text_) : nullptr) {}
    CachedText(CachedText&&) noexcept = default;
    CachedText& operator=(const CachedText& other) {
        if (this != &other)
            text_ = other.text_ ? std::make_unique<std::string>(*other.text_) : nullptr;
        return *this;
    }
    CachedText& operator=(CachedText&&) noexcept = default;
    CachedText& operator=(std::string text) {
        text_ = std::make_unique<std::string>(std::move(text));
        return *this;
    }
    CachedText& operator=(std::nullopt_t) {
        text_.reset();
        return *this;
    }

    bool has_value() const noexcept { return text_ != nullptr; }
    explicit operator bool() const noexcept { return has_value(); }
    // Only when has_value().
    const std::string& operator*() const { return *text_; }
    std::string& operator*() { return *text_; }
    const std::string* operator->() const { return text_.get(); }
    std::string* operator->() { return text_.get(); }
    const std::string& value() const {
        if (!text_)
            throw std::bad_optional_access();
        return *text_;
    }
    std::string value_or(const std::string& fallback) const { return text_ ? *text_ : fallback; }
    void reset() noexcept { text_.reset(); }

  private:
    std::unique_ptr<std::string> text_;
};

struct MessageList {
    int32_t count = 0;
    // The article numbers, ascending; count + 2 slots, the two spare ones hold 0.
    std::vector<uint32_t> number;
    // count + 2 slots: for each position the article's "Subject: " header line (line end
    // included), once read.
    std::vector<CachedText> subject;
};

// The reader's list of the current group.
extern MessageList* mlist;

// Lists the regular files of User.CurrentDir whose names begin with a nonzero number. Tells
// the caller when there are none. Null only when the record cannot be allocated.
MessageList* create_message_list();
// A list without articles: count 0 and the two spare numbers 0.
MessageList* empty_message_list();
void free_message_list(MessageList* list);
// The first position whose number is not below n (compared as unsigned 32-bit), or count.
int seek_message(const MessageList* list, long n);
// Sort order of article numbers: negative, 0 or positive as a is below, equal to or above b.
int compare_numbers(uint32_t a, uint32_t b);
