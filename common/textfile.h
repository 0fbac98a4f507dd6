// Line reading for the text data files: at most 254 characters per read, LF or CR LF ends.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f)
            std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Opens a file with a stream buffer of the given size; null when it cannot be opened.
FilePtr open_text_file(const std::string& path, const char* mode, size_t buffer_size = 4096);

// Reads the next piece of a line as fgets(buf, 255) does: up to and including the newline,
// or 254 characters (max_chars). A CR right before the newline is dropped (files carried
// over from DOS and OS/2 systems). Returns false at end of file.
bool read_text_line(std::FILE* f, std::string& line, size_t max_chars = 254);

// Reads a file's lines as read_text_line does, straight from its descriptor in blocks of
// 4 KiB: no stream is made, so that reading the headers of thousands of articles (a subject
// listing, a search) costs little more than the reads themselves.
class TextReader {
  public:
    explicit TextReader(const std::string& path);
    ~TextReader();
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;
    // False when the file could not be opened.
    explicit operator bool() const { return fd_ >= 0; }
    // The next piece of a line, exactly as read_text_line gives it; false at the end.
    bool read_line(std::string& line, size_t max_chars = 254);

  private:
    bool fill();
    int fd_ = -1;
    size_t at_ = 0, end_ = 0;
    bool ended_ = false;
    char block_[4096];
};

// Reads a whole line, however long, up to and including its newline; every byte is kept (a
// NUL too), except that a CR right before the newline is dropped as in read_text_line.
// Returns false at end of file.
bool read_full_line(std::FILE* f, std::string& line);

// Removes the line end: the newline, and a CR right before it. A line without a newline
// keeps all of its characters.
void chop_newline(std::string& line);
