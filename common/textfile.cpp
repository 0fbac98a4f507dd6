/*
 * Reads lines either from a stdio stream or, in TextReader, from a descriptor through a block
 * buffer that fill() renews. All three readers keep the newline but turn CR LF into LF, and
 * chop_newline then takes the line end off.
 */
#include "common/textfile.h"

#include "posix/os.h"

#include <algorithm>
#include <cstring>

FilePtr open_text_file(const std::string& path, const char* mode, size_t buffer_size) {
    FilePtr f(std::fopen(path.c_str(), mode));
    if (f)
        std::setvbuf(f.get(), nullptr, _IOFBF, buffer_size);
    return f;
}

bool read_text_line(std::FILE* f, std::string& line, size_t max_chars) {
    char small[255];
    std::string large;
    char* buf = small;
    if (max_chars + 1 > sizeof small) {
        large.resize(max_chars + 1);
        buf = large.data();
    }
    if (!std::fgets(buf, static_cast<int>(max_chars + 1), f))
        return false;
    line = buf;
    size_t n = line.size();
    if (n >= 2 && line[n - 1] == '\n' && line[n - 2] == '\r')
        line.erase(n - 2, 1);
    return true;
}

TextReader::TextReader(const std::string& path) : fd_(os::open_for_reading(path)) {}

TextReader::~TextReader() {
    os::close_file(fd_);
}

// Overwrites the block, so it may be called only once at_ has reached end_. A read error counts as
// the end, and ended_ stops further reads.
bool TextReader::fill() {
    if (ended_ || fd_ < 0)
        return false;
    long n = os::read_some(fd_, block_, sizeof block_);
    if (n <= 0) {
        ended_ = true;
        return false;
    }
    at_ = 0;
    end_ = static_cast<size_t>(n);
    return true;
}

bool TextReader::read_line(std::string& line, size_t max_chars) {
    // As fgets: up to and including the newline, at most max_chars bytes; the line is then
    // taken as a C string (it ends at a NUL) and a CR before its newline is dropped.
    line.clear();
    size_t taken = 0;
    bool cut_at_nul = false;
    while (taken < max_chars) {
        if (at_ == end_ && !fill())
            break;
        size_t room = std::min(max_chars - taken, end_ - at_);
        const char* start = block_ + at_;
        const char* newline = static_cast<const char*>(std::memchr(start, '\n', room));
        size_t length = newline ? static_cast<size_t>(newline - start) + 1 : room;
        // Bytes after a NUL are left out of the line but still consumed and counted in taken:
        // "ab", NUL, "cd" and a newline give "ab", and the next call starts after that newline.
        if (!cut_at_nul) {
            const char* nul = static_cast<const char*>(std::memchr(start, '\0', length));
            line.append(start, nul ? static_cast<size_t>(nul - start) : length);
            cut_at_nul = nul != nullptr;
        }
        at_ += length;
        taken += length;
        if (newline)
            break;
    }
    if (taken == 0)
        return false;
    size_t n = line.size();
    if (n >= 2 && line[n - 1] == '\n' && line[n - 2] == '\r')
        line.erase(n - 2, 1);
    return true;
}

bool read_full_line(std::FILE* f, std::string& line) {
    line.clear();
    int c;
    while ((c = std::getc(f)) != EOF) {
        line += static_cast<char>(c);
        if (c == '\n')
            break;
    }
    // A blank line still holds its newline, so empty means nothing was read; after a true result
    // line.back() is valid.
    if (line.empty())
        return false;
    size_t n = line.size();
    if (n >= 2 && line[n - 1] == '\n' && line[n - 2] == '\r')
        line.erase(n - 2, 1);
    return true;
}

// Takes one CR at most, so "a", CR, CR, LF keeps a CR here, but loses both if read_full_line has
// already dropped one.
void chop_newline(std::string& line) {
    if (!line.empty() && line.back() == '\n') {
        line.pop_back();
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
    }
}
