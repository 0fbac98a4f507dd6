#include "common/log.h"

#include "posix/os.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int LogLevelInForce = 10;
std::FILE* LogStream = nullptr;
// Lines of the log file not yet written. The file is written only in whole lines, one
// write per batch, so that lines of programs on other nodes never interleave with ours.
std::string Pending;
constexpr size_t PendingLimit = 4096;

void write_pending() {
    if (LogStream && !Pending.empty()) {
        std::fwrite(Pending.data(), 1, Pending.size(), LogStream);
        Pending.clear();
    }
}

} // namespace

std::string log_file_name(const char* name_template) {
    std::string name = name_template;
    auto hash = name.find('#');
    if (hash != std::string::npos) {
        const char* task = std::getenv("TASK");
        name.replace(hash, 1, task ? task : "");
    }
    return name;
}

void open_log(const char* name_template) {
    // Lines still held back must reach the file when the process ends without close_log
    // (a fatal set-up failure ends it directly), as a stream buffer would be flushed.
    static bool flush_at_exit = (std::atexit(write_pending), true);
    (void)flush_at_exit;
    std::string name = log_file_name(name_template);
    if (name.size() > 255)
        name.resize(255);
    std::FILE* f = std::fopen(name.c_str(), "a");
    if (!f)
        return;
    std::setvbuf(f, nullptr, _IONBF, 0);
    close_log();
    LogStream = f;
}

void close_log() {
    if (!LogStream)
        return;
    write_pending();
    std::fclose(LogStream);
    LogStream = nullptr;
}

void flush_log() {
    write_pending();
}

void set_log_level(int level) {
    LogLevelInForce = level;
}

int get_log_level() {
    return LogLevelInForce;
}

void log_message(int level, const char* format, ...) {
    if (level > LogLevelInForce)
        return;
    char head[64];
    std::snprintf(head, sizeof head, "%02d ", level);
    std::string line = head;
    line += os::format_time("%H:%M:%S %d %b ", os::now());

    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n > 0) {
        size_t at = line.size();
        line.resize(at + n + 1);
        std::vsnprintf(line.data() + at, n + 1, format, args);
        line.resize(at + n);
    }
    va_end(args);
    line += '\n';

    if (!LogStream) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
        return;
    }
    Pending += line;
    if (level <= LogLevelInForce / 2 || Pending.size() >= PendingLimit)
        write_pending();
}
