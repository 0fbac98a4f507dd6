// Showing one article: header lines filtered and coloured, the body paged with the caller's
// prompt, quoted lines in green and an optional ROT13 decoding.
#include "reader/display.h"

#include "common/colours.h"
#include "common/control.h"
#include "common/log.h"
#include "common/strings.h"
#include "common/textfile.h"
#include "common/user.h"
#include "line/charinput.h"
#include "line/keys.h"
#include "line/port.h"
#include "news/mime.h"
#include "news/newstree.h"
#include "news/terminal_text.h"
#include "posix/os.h"
#include "reader/msglist.h"
#include "reader/prompt.h"
#include "reader/screen.h"

#include <array>
#include <cctype>
#include <string>

namespace {

struct HiddenHeader {
    const char* pattern;
    bool exact_case;
};

// Header lines that mean nothing to a reader; shown only while all headers are on.
constexpr std::array<HiddenHeader, 10> HiddenHeaders = {{
    {"Path: *", true},
    {"Message-ID: *", false},
    {"References: *", true},
    {"Sender: *", true},
    {"Expires: *", true},
    {"X-*", true},
    {"Xref: *", true},
    {"NNTP-*", false},
    {"MIME-Version: *", false},
    {"Content-*", false},
}};

bool is_hidden_header(const std::string& line) {
    if (!line.empty() && std::isspace(static_cast<unsigned char>(line[0])))
        return true; // continuation line of any header
    for (const auto& h : HiddenHeaders) {
        int hit = h.exact_case ? wildcard_match_case(line.c_str(), h.pattern)
                               : wildcard_match(line.c_str(), h.pattern);
        if (hit)
            return true;
    }
    return false;
}

long file_size(std::FILE* file) {
    long size = os::open_file_size(file);
    if (size >= 0)
        return size;
    // A decoded article held in memory: its end tells its size.
    long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0)
        return 0;
    size = std::ftell(file);
    std::fseek(file, here, SEEK_SET);
    return size < 0 ? 0 : size;
}

bool read_whole_stream(std::FILE* file, std::string& bytes) {
    char buffer[4096];
    size_t n;
    bytes.clear();
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, n);
    bool ok = !std::ferror(file);
    std::rewind(file);
    return ok;
}

bool is_enter_or_space(int key) {
    return key == 13 || key == 10 || key == ' ';
}

// A line longer than one read (254 characters) arrives in pieces; every piece but the last
// lacks the line end.
bool line_goes_on(const std::string& piece) {
    return !piece.empty() && piece.back() != '\n';
}

// Article text on its way to the caller: every piece goes through terminal_text, so that no
// control character of the article reaches the terminal. The pieces of one long line are
// sent as they come; a character or colour sequence cut between two pieces is held back and
// sent whole with the next one.
class ArticleOutput {
  public:
    explicit ArticleOutput(TextUse use) : use_(use) {}
    // Sends a piece (ROT13 decoded while that is on). Returns its length as the paging counts
    // it: the columns it takes and its line end.
    size_t send(const std::string& piece) {
        const size_t from = held_.size();
        held_ += piece;
        if (Sys.DecodeRot13) {
            std::string decoded = held_.substr(from);
            rot13(decoded);
            held_.replace(from, std::string::npos, decoded);
        }
        const size_t tail = line_goes_on(held_) ? unfinished_tail(held_, User.Charset, use_) : 0;
        const size_t length = send_text(std::string_view(held_).substr(0, held_.size() - tail));
        held_.erase(0, held_.size() - tail);
        return length;
    }
    // What is still held back at the end of the file.
    size_t finish() {
        const size_t length = send_text(held_);
        held_.clear();
        return length;
    }

  private:
    size_t send_text(std::string_view text) {
        if (text.empty())
            return 0;
        const std::string shown = terminal_text(text, User.Charset, use_);
        put(shown.c_str(), static_cast<int>(shown.size()));
        return static_cast<size_t>(text_columns(shown, User.Charset)) +
               (shown.back() == '\n' ? 1 : 0);
    }

    TextUse use_;
    // Bytes of a character or colour sequence that the next piece completes; already ROT13
    // decoded.
    std::string held_;
};

TextUse body_use() {
    return Sys.ArticleColours ? TextUse::ColouredBody : TextUse::Body;
}

// Reads the pieces of a long line that follow `piece` and sends them on as they come, or
// only skips them when `out` is null, so that they are never taken for lines of their own.
// Returns the length of what was sent.
size_t rest_of_line(std::FILE* file, std::string piece, ArticleOutput* out) {
    size_t length = 0;
    while (line_goes_on(piece) && read_text_line(file, piece)) {
        if (out)
            length += out->send(piece);
    }
    if (out)
        length += out->finish();
    return length;
}

// A header line shown cut to the screen width needs no more of itself than a few more
// bytes than the width can show (a character may take four bytes): the pieces beyond are
// skipped. True when some were.
bool gather_to_width(std::FILE* file, std::string& line, size_t cols) {
    const size_t enough = 4 * cols + 4;
    std::string piece = line;
    while (line_goes_on(piece) && line.size() <= enough && read_text_line(file, piece))
        line += piece;
    if (line_goes_on(piece) && line.size() > enough) {
        rest_of_line(file, piece, nullptr);
        return true;
    }
    return false;
}

} // namespace

bool is_quoted_line(const char* line) {
    for (int i = 0; i < 5 && line[i]; ++i) {
        if (line[i] == '<')
            return false;
        if (line[i] == '>')
            return true;
    }
    return false;
}

void show_header(std::FILE* file, MessageList* list, int position) {
    std::rewind(file);
    if (ContinuousMode)
        put("\n---- ---- ---- ---- ---- ----\n", 31);
    else
        clear_screen();

    const int cols = screen_cols();
    long offset = std::ftell(file);
    std::string line;
    for (;;) {
        offset = std::ftell(file);
        if (!read_text_line(file, line) || line[0] == '\n' || line[0] == '\r')
            break;
        // A piece cut at a NUL byte shows nothing: it costs no colour code and no line.
        if (line.empty())
            continue;
        if (!has_subject(list, position) && line.rfind("Subject: ", 0) == 0 && position >= 0 &&
            position < static_cast<int>(list->subject.size())) {
            list->subject[position] = line;
            log_message(22, "show_header: Subject set to %s for message %ld", line.c_str(),
                        number_at(list, position));
        }
        if (!Sys.ShowAllHeaders && is_hidden_header(line)) {
            rest_of_line(file, line, nullptr);
            continue;
        }
        if (wildcard_match_case(line.c_str(), "Subject: *"))
            put(colour::BrightCyan, 10);
        else if (wildcard_match_case(line.c_str(), "From: *"))
            put(colour::BrightYellow, 10);
        else
            put(colour::Cyan, 10);
        ArticleOutput out(TextUse::Line);
        size_t length = 0;
        if (Sys.ShowAllHeaders) {
            length = out.send(line) + rest_of_line(file, line, &out);
        } else {
            // Cut to the screen width, by the columns the terminal shows and between whole
            // characters: a line that would fill the width or wrap keeps one column less.
            const bool cut = gather_to_width(file, line, static_cast<size_t>(cols));
            if (Sys.DecodeRot13)
                rot13(line);
            std::string shown = terminal_text(line, User.Charset, TextUse::Line);
            const bool ends = !shown.empty() && shown.back() == '\n';
            length = static_cast<size_t>(text_columns(shown, User.Charset)) + (ends ? 1 : 0);
            if (cut || static_cast<int>(length) > cols) {
                shown.resize(
                    column_prefix_length(shown, static_cast<size_t>(cols - 1), User.Charset));
                shown += "\r\n";
                length = static_cast<size_t>(cols);
            }
            put(shown.c_str(), static_cast<int>(shown.size()));
        }
        LineCount += static_cast<int>(length / static_cast<size_t>(cols)) + 1;
        put("\r", 1);
    }
    std::fseek(file, offset, SEEK_SET);
}

int show_body(std::FILE* file, MessageList* list) {
    const int cols = screen_cols();
    const long size = file_size(file);
    int key = 0;
    bool stopped = false;
    std::string line;
    while (!stopped && read_text_line(file, line)) {
        // A piece cut at a NUL byte shows nothing: it costs no colour code and no line.
        if (line.empty())
            continue;
        put(is_quoted_line(line.c_str()) ? colour::Green : colour::White, 10);
        ArticleOutput out(body_use());
        // A long line goes out whole and the terminal wraps it: it takes one screen line, and
        // one more for every full width of columns before its line end.
        size_t length = out.send(line) + rest_of_line(file, line, &out);
        put("\r", 1);
        if (length == 0)
            length = 1;
        LineCount += 1 + static_cast<int>((length - 1) / static_cast<size_t>(cols));
        if (LineCount >= screen_rows()) {
            int percent = size > 0 ? static_cast<int>(std::ftell(file) * 100 / size) : 100;
            int k = prompt_for_key(percent, list);
            if (is_enter_or_space(k)) {
                LineCount = 2;
                put("\r", 1);
                clear_eol();
                continue;
            }
            stopped = true;
            key = k;
            if (k >= '0' && k <= '9')
                break; // the number entry takes over; the prompt line stays
            put("\r", 1);
            clear_eol();
        }
    }
    if (!stopped) {
        if (LineCount > 2) {
            key = prompt_for_key(100, list);
            if (is_enter_or_space(key))
                key = 'n';
        } else {
            key = 'n'; // the article ended right after a page pause
        }
    }
    Sys.DecodeRot13 = 0;
    return key;
}

int display_message(MessageList* list, int position) {
    std::string name = article_path(User.CurrentDir.value_or(""), User.CurrentMessage);
    FilePtr file = open_text_file(name, "rb");
    if (!file) {
        log_message(0, "Unable to open message %ld, skipping to next message...",
                    User.CurrentMessage);
        return 'n';
    }
    // An article of today's Usenet (MIME, encoded words, or 8-bit text for a terminal that
    // does not show bytes as they are) is decoded for the caller's terminal and shown from
    // memory; any other article is shown from its file, byte for byte.
    std::string article;
    std::string decoded;
    if (read_whole_stream(file.get(), article) && article_needs_decoding(article, User.Charset)) {
        decoded = decode_article(article, User.Charset);
        if (std::FILE* memory = os::open_memory_stream(decoded))
            file.reset(memory);
    }
    show_header(file.get(), list, position);
    int key = User.MoreAfterHeader ? prompt_for_key(0, list) : ' ';
    if (key == ' ')
        key = show_body(file.get(), list);
    return key;
}
