// Placeholder: files and directories are being written.
#include "posix/os.h"
namespace os {
std::vector<std::string> list_regular_files(const std::string&, bool* ok) {
    if (ok)
        *ok = false;
    return {};
}
int copy_file_no_replace(const std::string&, const std::string&) {
    return -1;
}
int make_directory(const std::string&) {
    return -1;
}
bool is_directory(const std::string&) {
    return false;
}
std::string create_unique_file(const std::string&, const std::string&) {
    return {};
}
int create_exclusive(const std::string&) {
    return -1;
}
int replace_file(const std::string&, const std::string&) {
    return -1;
}
std::string error_text(int) {
    return {};
}
} // namespace os
