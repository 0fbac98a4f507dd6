// The edited text: loading, writing back, and the editing operations at the cursor.
#include "editor/text.h"

#include <algorithm>

namespace {

// A line that was changed is written with a plain LF, whatever it ended with before.
void touch(TextLine& line) {
    line.Touched = true;
    line.End = "\n";
}

TextLine& current(EditText& text) {
    return text.Lines[text.Row];
}

void refuse(EditText& text, const char* why) {
    text.Refusal = why;
}

const char* const LineFull = "The line is full";
const char* const TextFull = "The text is full";

// The line is longer than the wrap width after a byte was typed at its end: the last word
// moves to a new line below, or the line breaks at the width when it has no blank to break at.
void wrap_line(EditText& text) {
    TextLine& line = current(text);
    const size_t width = text.WrapWidth;
    size_t blank = line.Text.rfind(' ', width);
    std::string tail;
    if (blank != std::string::npos && blank > 0) {
        tail = line.Text.substr(blank + 1);
        line.Text.erase(blank);
        // The blanks at the break go with it.
        while (!line.Text.empty() && line.Text.back() == ' ')
            line.Text.pop_back();
    } else {
        tail = line.Text.substr(width);
        line.Text.erase(width);
    }
    TextLine below;
    below.Text = tail;
    touch(below);
    text.Lines.insert(text.Lines.begin() + static_cast<std::ptrdiff_t>(text.Row) + 1, below);
    ++text.Row;
    text.Col = tail.size();
}

} // namespace

LoadResult load_text(EditText& text, const std::string& bytes) {
    text = EditText{};
    size_t at = 0;
    while (at < bytes.size()) {
        size_t lf = bytes.find('\n', at);
        TextLine line;
        if (lf == std::string::npos) {
            line.Text = bytes.substr(at);
            at = bytes.size();
        } else {
            line.Text = bytes.substr(at, lf - at);
            line.End = "\n";
            if (!line.Text.empty() && line.Text.back() == '\r') {
                line.Text.pop_back();
                line.End = "\r\n";
            }
            at = lf + 1;
        }
        if (line.Text.size() > MaxLineLength)
            return LoadResult::LineTooLong;
        if (text.Lines.size() >= MaxLines)
            return LoadResult::TooManyLines;
        text.Lines.push_back(std::move(line));
    }
    // An empty file is one empty line without a line end: written back untouched it stays empty.
    if (text.Lines.empty())
        text.Lines.emplace_back();
    return LoadResult::Ok;
}

void start_below_header(EditText& text) {
    for (size_t i = 0; i < text.Lines.size(); ++i) {
        if (!text.Lines[i].Text.empty())
            continue;
        if (i + 1 == text.Lines.size()) {
            // The last line: the header's empty line when it has a line end, else only the end
            // of the text.
            if (text.Lines[i].End.empty() || text.Lines.size() >= MaxLines)
                return;
            text.Lines.emplace_back();
        }
        text.Row = i + 1;
        text.Col = 0;
        text.WantCol = 0;
        return;
    }
}

std::string text_bytes(const EditText& text) {
    std::string out;
    for (const TextLine& line : text.Lines) {
        out += line.Text;
        out += line.End;
    }
    return out;
}

bool type_char(EditText& text, char c) {
    text.Refusal.clear();
    TextLine& line = current(text);
    const bool at_end = text.Col >= line.Text.size();
    if (!text.Insert && !at_end) {
        line.Text[text.Col] = c;
    } else {
        if (line.Text.size() >= MaxLineLength) {
            refuse(text, LineFull);
            return false;
        }
        line.Text.insert(text.Col, 1, c);
    }
    if (at_end && text.WrapWidth > 0 && line.Text.size() > text.WrapWidth) {
        if (text.Lines.size() >= MaxLines) {
            line.Text.pop_back();
            refuse(text, TextFull);
            return false;
        }
        touch(line);
        wrap_line(text);
    } else {
        touch(line);
        ++text.Col;
    }
    text.WantCol = text.Col;
    text.Modified = true;
    return true;
}

bool split_line(EditText& text) {
    text.Refusal.clear();
    if (text.Lines.size() >= MaxLines) {
        refuse(text, TextFull);
        return false;
    }
    TextLine& line = current(text);
    TextLine below;
    below.Text = line.Text.substr(text.Col);
    touch(below);
    line.Text.erase(text.Col);
    touch(line);
    text.Lines.insert(text.Lines.begin() + static_cast<std::ptrdiff_t>(text.Row) + 1, below);
    ++text.Row;
    text.Col = text.WantCol = 0;
    text.Modified = true;
    return true;
}

bool delete_before(EditText& text) {
    text.Refusal.clear();
    if (text.Col > 0) {
        TextLine& line = current(text);
        line.Text.erase(text.Col - 1, 1);
        touch(line);
        text.WantCol = --text.Col;
        text.Modified = true;
        return true;
    }
    if (text.Row == 0)
        return false;
    --text.Row;
    text.Col = current(text).Text.size();
    if (!delete_at(text)) {
        ++text.Row;
        text.Col = 0;
        return false;
    }
    return true;
}

bool delete_at(EditText& text) {
    text.Refusal.clear();
    TextLine& line = current(text);
    if (text.Col < line.Text.size()) {
        line.Text.erase(text.Col, 1);
    } else {
        if (text.Row + 1 >= text.Lines.size())
            return false;
        const TextLine& below = text.Lines[text.Row + 1];
        if (line.Text.size() + below.Text.size() > MaxLineLength) {
            refuse(text, LineFull);
            return false;
        }
        // A line joined at the end of the text keeps the line end the lower line had, so a
        // text that ended without one still does.
        const bool last = text.Row + 2 == text.Lines.size();
        const std::string end = below.End;
        line.Text += below.Text;
        text.Lines.erase(text.Lines.begin() + static_cast<std::ptrdiff_t>(text.Row) + 1);
        touch(current(text));
        if (last && end.empty())
            current(text).End.clear();
        text.WantCol = text.Col;
        text.Modified = true;
        return true;
    }
    touch(line);
    text.WantCol = text.Col;
    text.Modified = true;
    return true;
}

bool delete_line(EditText& text) {
    text.Refusal.clear();
    if (text.Lines.size() == 1) {
        TextLine& line = current(text);
        if (line.Text.empty())
            return false;
        line.Text.clear();
        touch(line);
    } else {
        text.Lines.erase(text.Lines.begin() + static_cast<std::ptrdiff_t>(text.Row));
        if (text.Row >= text.Lines.size())
            text.Row = text.Lines.size() - 1;
    }
    text.Col = std::min(text.WantCol, current(text).Text.size());
    text.Modified = true;
    return true;
}

bool cursor_left(EditText& text) {
    if (text.Col > 0) {
        --text.Col;
    } else if (text.Row > 0) {
        --text.Row;
        text.Col = current(text).Text.size();
    } else {
        return false;
    }
    text.WantCol = text.Col;
    return true;
}

bool cursor_right(EditText& text) {
    if (text.Col < current(text).Text.size()) {
        ++text.Col;
    } else if (text.Row + 1 < text.Lines.size()) {
        ++text.Row;
        text.Col = 0;
    } else {
        return false;
    }
    text.WantCol = text.Col;
    return true;
}

bool cursor_up(EditText& text, size_t count) {
    if (text.Row == 0)
        return false;
    text.Row -= std::min(count, text.Row);
    text.Col = std::min(text.WantCol, current(text).Text.size());
    return true;
}

bool cursor_down(EditText& text, size_t count) {
    const size_t last = text.Lines.size() - 1;
    if (text.Row >= last)
        return false;
    text.Row = std::min(last, text.Row + count);
    text.Col = std::min(text.WantCol, current(text).Text.size());
    return true;
}

bool cursor_home(EditText& text) {
    text.WantCol = 0;
    if (text.Col == 0)
        return false;
    text.Col = 0;
    return true;
}

bool cursor_end(EditText& text) {
    const size_t end = current(text).Text.size();
    text.WantCol = end;
    if (text.Col == end)
        return false;
    text.Col = end;
    return true;
}

bool is_quoted(const std::string& line) {
    return !line.empty() && line[0] == '>';
}
