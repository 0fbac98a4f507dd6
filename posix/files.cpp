// Files and directories on POSIX.
#include "posix/os.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

namespace {

// Writes the whole buffer, retrying short writes and interruptions. 0 or errno.
int write_all(int fd, const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
    return 0;
}

} // namespace

std::FILE* open_memory_stream(const std::string& bytes) {
    // fmemopen may refuse a buffer of size 0.
    if (bytes.empty())
        return nullptr;
    return ::fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "r");
}

bool for_each_regular_file(const std::string& dir, const std::function<void(const char*)>& visit) {
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return false;
    while (struct dirent* entry = ::readdir(d)) {
        const char* name = entry->d_name;
        if (name[0] == '.')
            continue;
        bool regular = false;
        if (entry->d_type == DT_REG) {
            regular = true;
        } else if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            // Some filesystems do not fill in the type; a link counts by what it points to.
            struct stat st;
            std::string path = dir + "/" + name;
            regular = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        }
        if (regular)
            visit(name);
    }
    ::closedir(d);
    return true;
}

std::vector<std::string> list_regular_files(const std::string& dir, bool* ok) {
    std::vector<std::string> names;
    bool read = for_each_regular_file(dir, [&](const char* name) { names.emplace_back(name); });
    if (ok)
        *ok = read;
    return names;
}

int copy_file_no_replace(const std::string& from, const std::string& to) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        int err = errno;
        ::close(in);
        return err;
    }
    int err = 0;
    char buffer[8192];
    for (;;) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            break;
        }
        if (n == 0)
            break;
        err = write_all(out, buffer, static_cast<size_t>(n));
        if (err)
            break;
    }
    ::close(in);
    if (::close(out) != 0 && err == 0)
        err = errno;
    if (err)
        ::unlink(to.c_str()); // never leave a half copy behind
    return err;
}

int make_directory(const std::string& path) {
    return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno;
}

bool is_directory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string create_unique_file(const std::string& dir, const std::string& prefix) {
    std::string pattern = dir + "/" + prefix + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data()); // mode 0600, created exclusively
    if (fd < 0)
        return {};
    ::close(fd);
    return std::string(name.data());
}

int create_exclusive(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
}

int replace_file(const std::string& temp, const std::string& target) {
    return ::rename(temp.c_str(), target.c_str()) == 0 ? 0 : errno;
}

std::string error_text(int err) {
    return std::strerror(err);
}

} // namespace os
