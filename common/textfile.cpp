#include "common/textfile.h"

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

bool read_full_line(std::FILE* f, std::string& line) {
    line.clear();
    int c;
    while ((c = std::getc(f)) != EOF) {
        line += static_cast<char>(c);
        if (c == '\n')
            break;
    }
    if (line.empty())
        return false;
    size_t n = line.size();
    if (n >= 2 && line[n - 1] == '\n' && line[n - 2] == '\r')
        line.erase(n - 2, 1);
    return true;
}

void chop_newline(std::string& line) {
    if (!line.empty() && line.back() == '\n') {
        line.pop_back();
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
    }
}
