// Files and directories on POSIX.
#include "posix/os.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace os {

namespace {

// The largest piece one kernel copy is asked for; it copies less at the end of the file.
constexpr size_t KernelPiece = size_t{1} << 30;
// The buffer of the read and write copy: as large as the pieces that cat reads.
constexpr size_t CopyBufferBytes = size_t{128} * 1024;

// For an output that does not block (a caller's own descriptor may be set so): waits until
// it takes bytes again. False when waiting fails.
bool wait_writable(int fd) {
    struct pollfd p = {fd, POLLOUT, 0};
    while (::poll(&p, 1, -1) < 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

// How one kernel copy call ended.
enum class KernelCopy { Done, Unsupported };

// Repeats a kernel copy call until the end of the input. The call gives the bytes copied, 0
// at the end, or -1 with errno. Done at the end of the input; Unsupported when the call
// cannot copy between these two descriptors (or fails): then the caller goes on from the
// input's current position with reads and writes, since both calls move it and the output
// along as they copy.
template <typename Call> KernelCopy kernel_copy(int out, Call&& call) {
    for (;;) {
        ssize_t n = call();
        if (n > 0)
            continue;
        if (n == 0)
            return KernelCopy::Done;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN && wait_writable(out))
            continue;
        return KernelCopy::Unsupported;
    }
}

// Writes the whole buffer, retrying short writes and interruptions. 0 or errno.
int write_all(int fd, const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN && wait_writable(fd))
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

int copy_to_end(int in, int out) {
    struct stat in_stat {};
    struct stat out_stat {};
    // A regular file that tells its size can be copied by the kernel; files that say they
    // are empty (those of /proc among them) are read, since they may not be.
    bool in_file = ::fstat(in, &in_stat) == 0 && S_ISREG(in_stat.st_mode) && in_stat.st_size > 0;
    bool out_file = ::fstat(out, &out_stat) == 0 && S_ISREG(out_stat.st_mode);
    if (in_file && out_file && kernel_copy(out, [&] {
                                   return ::copy_file_range(in, nullptr, out, nullptr, KernelPiece,
                                                            0);
                               }) == KernelCopy::Done)
        return 0;
    // sendfile reaches any output that splice can (a pipe, a socket, /dev/null, a file not
    // opened for appending).
    if (in_file && kernel_copy(out, [&] { return ::sendfile(out, in, nullptr, KernelPiece); }) ==
                       KernelCopy::Done)
        return 0;

    std::vector<char> buffer(CopyBufferBytes);
    for (;;) {
        ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return 0;
        if (int err = write_all(out, buffer.data(), static_cast<size_t>(n)))
            return err;
    }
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

bool path_exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::string real_path(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return {};
    std::string result = resolved;
    std::free(resolved);
    return result;
}

bool is_directory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

long open_file_size(std::FILE* file) {
    struct stat st {};
    const int fd = ::fileno(file);
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return -1;
    return static_cast<long>(st.st_size);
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

int append_whole(int fd, const char* data, size_t length) {
    ssize_t written = ::write(fd, data, length);
    if (written == static_cast<ssize_t>(length))
        return 0;
    const int err = written < 0 ? errno : ENOSPC;
    if (written > 0) {
        off_t end = ::lseek(fd, 0, SEEK_CUR);
        struct stat st {};
        if (end >= written && ::fstat(fd, &st) == 0 && st.st_size == end)
            (void)!::ftruncate(fd, end - written);
    }
    return err;
}

int append_to_file(const std::string& path, const std::string& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    int err = append_whole(fd, bytes.data(), bytes.size());
    if (::close(fd) != 0 && err == 0)
        err = errno;
    return err;
}

int create_exclusive(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
}

int replace_file(const std::string& temp, const std::string& target) {
    return ::rename(temp.c_str(), target.c_str()) == 0 ? 0 : errno;
}

int open_for_reading(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

long read_some(int fd, char* buffer, size_t length) {
    for (;;) {
        ssize_t n = ::read(fd, buffer, length);
        if (n >= 0 || errno != EINTR)
            return static_cast<long>(n);
    }
}

void close_file(int fd) {
    if (fd >= 0)
        ::close(fd);
}

int read_regular_file(const std::string& path, std::string& bytes, size_t max_bytes) {
    bytes.clear();
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return NotRegularFile;
    // No following a link put in its place meanwhile, and no waiting on a pipe.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ELOOP ? NotRegularFile : errno;
    int result = 0;
    if (::fstat(fd, &st) != 0) {
        result = errno;
    } else if (!S_ISREG(st.st_mode)) {
        result = NotRegularFile;
    } else {
        char buffer[65536];
        for (;;) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                result = errno;
                break;
            }
            if (n == 0)
                break;
            if (bytes.size() + static_cast<size_t>(n) > max_bytes) {
                result = FileTooLarge;
                break;
            }
            bytes.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    if (result != 0)
        bytes.clear();
    return result;
}

int write_file_beside(const std::string& path, const std::string& bytes, bool create_missing) {
    // A signal that would end the program waits until the file is in place (or the new one
    // removed), so no half-written file is ever left beside it.
    sigset_t ending, old;
    sigemptyset(&ending);
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM})
        sigaddset(&ending, sig);
    ::pthread_sigmask(SIG_BLOCK, &ending, &old);

    int err = 0;
    struct stat st;
    std::string pattern = path + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = -1;
    if (::stat(path.c_str(), &st) != 0) {
        err = errno;
        if (err == ENOENT && create_missing) {
            st.st_mode = 0644; // a new file: as the other files the programs make
            err = 0;
        }
    }
    if (err == 0 && (fd = ::mkostemp(name.data(), O_CLOEXEC)) < 0)
        err = errno;
    if (fd >= 0) {
        if (::fchmod(fd, st.st_mode & 07777) != 0)
            err = errno;
        if (err == 0)
            err = write_all(fd, bytes.data(), bytes.size());
        if (err == 0 && ::fsync(fd) != 0)
            err = errno;
        if (::close(fd) != 0 && err == 0)
            err = errno;
        if (err == 0 && ::rename(name.data(), path.c_str()) != 0)
            err = errno;
        if (err != 0)
            ::unlink(name.data());
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return err;
}

std::string error_text(int err) {
    return std::strerror(err);
}

} // namespace os
