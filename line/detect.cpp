// Finding out which character set the caller's terminal shows.
#include "line/detect.h"

#include "common/log.h"
#include "line/keys.h"
#include "line/port.h"

#include <chrono>
#include <string>
#include <vector>

namespace {

// The cursor position request, the character (U+00E9 in UTF-8: one column on a UTF-8
// terminal, two characters on a CP437 one) and the request again.
constexpr const char Question[] = "\x1b[6n\xc3\xa9\x1b[6n";

// Picks the answers (ESC [ row ; column R) out of what the line brings; every other byte is
// a key the caller typed and is kept in order.
class AnswerReader {
  public:
    void take(int byte) {
        if (pending_.empty()) {
            if (byte == 0x1b)
                pending_.push_back(byte);
            else
                keys_.push_back(byte);
            return;
        }
        pending_.push_back(byte);
        const bool digit = byte >= '0' && byte <= '9';
        if (pending_.size() == 2 ? byte == '[' : digit || (byte == ';' && !separated_)) {
            if (byte == ';')
                separated_ = true;
            else if (digit && separated_)
                column_ = column_ * 10 + (byte - '0');
            if (column_ > 9999)
                give_up();
            return;
        }
        if (byte == 'R' && separated_ && pending_[pending_.size() - 2] != ';') {
            columns_.push_back(column_);
            reset();
            return;
        }
        give_up();
    }
    // What was read of an unfinished answer is made keys.
    void end() {
        if (!pending_.empty())
            give_up();
    }
    const std::vector<int>& columns() const { return columns_; }
    const std::vector<int>& keys() const { return keys_; }

  private:
    void reset() {
        pending_.clear();
        separated_ = false;
        column_ = 0;
    }
    void give_up() {
        keys_.insert(keys_.end(), pending_.begin(), pending_.end());
        reset();
    }
    std::vector<int> pending_; // the bytes of an answer begun
    bool separated_ = false;   // its ';' has come
    int column_ = 0;           // its column so far
    std::vector<int> columns_; // the columns of the answers complete
    std::vector<int> keys_;
};

} // namespace

std::string detect_terminal_charset() {
    put(Question, static_cast<int>(sizeof Question - 1));
    port_flush();

    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(DetectionWaitMs);
    AnswerReader answers;
    while (answers.columns().size() < 2) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        const int byte = left > 0 ? get_remote_char_within(static_cast<int>(left)) : -1;
        if (byte < 0)
            break;
        answers.take(byte);
    }
    answers.end();

    const std::vector<int>& columns = answers.columns();
    const int moved = columns.size() == 2 ? columns[1] - columns[0] : -1;
    const std::string charset = moved == 1 ? "UTF-8" : "CP437";
    // The character goes: back over the columns it took (two when no answer told) and the
    // rest of the line erased.
    const int back = moved == 1 || moved == 2 || moved == 0 ? moved : 2;
    if (back > 0)
        put_printf("\x1b[%dD", back);
    put("\x1b[K", 3);
    port_flush();

    // Keys typed meanwhile come first, in the order typed.
    const std::vector<int>& keys = answers.keys();
    for (auto key = keys.rbegin(); key != keys.rend(); ++key)
        unpress(*key);
    if (columns.size() < 2)
        log_message(5, "Terminal gave %zu of 2 cursor position reports, taking %s", columns.size(),
                    charset.c_str());
    else
        log_message(5, "Terminal cursor moved %d columns for one character, taking %s", moved,
                    charset.c_str());
    set_line_charset(charset);
    return charset;
}
