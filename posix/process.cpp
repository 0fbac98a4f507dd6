// Child programs on POSIX: started from PATH without a shell, and waited for. The signals
// that end a door program when its caller goes away are caught here and handed on to a child
// that is running at that moment.
#include "posix/os.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace os {

namespace {

// The hang-up or termination signal that arrived; the program acts on it at its next look
// at the line.
volatile sig_atomic_t HangupSignal = 0;
// Signals whose action this program changed: a child program gets their defaults back.
sigset_t ChangedSignals;
bool ChangedSignalsReady = false;
bool PipesIgnored = false;

void note_changed(int sig) {
    if (!ChangedSignalsReady) {
        sigemptyset(&ChangedSignals);
        ChangedSignalsReady = true;
    }
    sigaddset(&ChangedSignals, sig);
}

void note_hangup(int sig) {
    HangupSignal = sig;
}

} // namespace

void ignore_broken_pipes() {
    if (PipesIgnored)
        return;
    PipesIgnored = true;
    struct sigaction current;
    if (::sigaction(SIGPIPE, nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
        return;
    struct sigaction action = {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    if (::sigaction(SIGPIPE, &action, nullptr) == 0)
        note_changed(SIGPIPE);
}

void catch_hangup_signals() {
    ignore_broken_pipes();
    for (int sig : {SIGHUP, SIGTERM}) {
        struct sigaction current;
        if (::sigaction(sig, nullptr, &current) != 0 || current.sa_handler == SIG_IGN ||
            current.sa_handler == note_hangup)
            continue;
        struct sigaction action = {};
        action.sa_handler = note_hangup;
        sigemptyset(&action.sa_mask);
        // No SA_RESTART: a read or wait in progress returns, so the signal is acted on at once.
        action.sa_flags = 0;
        if (::sigaction(sig, &action, nullptr) == 0)
            note_changed(sig);
    }
}

int hangup_signal() {
    return HangupSignal;
}

namespace {

// The programs a child started (a command processor's command, say): a hang-up is theirs
// too, and what they do on it must be done before the caller goes on. Linux tells them in
// /proc; elsewhere none are known and only the child itself is signalled.
void add_descendants(pid_t pid, std::vector<pid_t>& found) {
#ifdef __linux__
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = ::opendir(tasks.c_str());
    if (!dir)
        return;
    std::vector<pid_t> children;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        std::FILE* list = std::fopen((tasks + "/" + entry->d_name + "/children").c_str(), "r");
        if (!list)
            continue;
        long child = 0;
        while (std::fscanf(list, "%ld", &child) == 1)
            children.push_back(static_cast<pid_t>(child));
        std::fclose(list);
    }
    ::closedir(dir);
    for (pid_t child : children) {
        if (found.size() >= 64)
            break;
        found.push_back(child);
        add_descendants(child, found);
    }
#else
    (void)pid;
    (void)found;
#endif
}

// True while the process runs (a zombie or a process that is gone no longer does).
bool still_running(pid_t pid) {
#ifdef __linux__
    std::FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!stat)
        return false;
    char line[512] = {};
    size_t n = std::fread(line, 1, sizeof line - 1, stat);
    std::fclose(stat);
    line[n] = '\0';
    const char* end = std::strrchr(line, ')');
    return end && end[1] == ' ' && end[2] != 'Z' && end[2] != 'X';
#else
    return ::kill(pid, 0) == 0;
#endif
}

// Waits at most `seconds` for the processes to end.
void wait_for_end(const std::vector<pid_t>& pids, int seconds) {
    for (int tick = 0; tick < seconds * 20; ++tick) {
        bool running = false;
        for (pid_t pid : pids)
            running = running || still_running(pid);
        if (!running)
            return;
        ::usleep(50 * 1000);
    }
}

int spawn_and_wait(const std::vector<std::string>& argv,
                   const posix_spawn_file_actions_t* actions) {
    if (argv.empty() || argv[0].empty())
        return -1;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& word : argv)
        args.push_back(const_cast<char*>(word.c_str()));
    args.push_back(nullptr);

    // What we wrote so far must reach the screen before the child writes its own.
    std::fflush(stdout);

    // The child inherits every open descriptor (the caller's line included) and the
    // environment, and the default actions of the signals this program changed.
    // posix_spawnp reports a program that cannot be executed as an error.
    posix_spawnattr_t attributes;
    if (::posix_spawnattr_init(&attributes) != 0)
        return -1;
    if (ChangedSignalsReady) {
        ::posix_spawnattr_setsigdefault(&attributes, &ChangedSignals);
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    }
    pid_t pid = 0;
    int spawned = ::posix_spawnp(&pid, args[0], actions, &attributes, args.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    if (spawned != 0)
        return -1;
    // A hang-up while the child runs is the child's as well, and that of the programs it
    // started (the editor below the command processor): they end in order, then we do.
    bool handed_on = false;
    std::vector<pid_t> descendants;
    int status = 0;
    for (;;) {
        if (HangupSignal && !handed_on) {
            add_descendants(pid, descendants);
            for (pid_t descendant : descendants)
                ::kill(descendant, HangupSignal);
            ::kill(pid, HangupSignal);
            handed_on = true;
        }
        if (::waitpid(pid, &status, 0) >= 0)
            break;
        if (errno != EINTR)
            return -1;
    }
    // A command processor ends at once on the signal; the program it started may still be
    // writing what the caller typed.
    if (!descendants.empty())
        wait_for_end(descendants, 10);
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // Ended by a signal: reported the way shells do.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

} // namespace

int spawn_wait(const std::vector<std::string>& argv) {
    return spawn_and_wait(argv, nullptr);
}

int spawn_wait(const std::vector<std::string>& argv, const std::string& input_path) {
    // Opened here, so that a file that cannot be read is told apart from a program that
    // cannot be started; the child gets it as descriptor 0.
    int fd = ::open(input_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0) {
        ::close(fd);
        return -1;
    }
    int result = -1;
    if (::posix_spawn_file_actions_adddup2(&actions, fd, 0) == 0)
        result = spawn_and_wait(argv, &actions);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(fd);
    return result;
}

bool is_executable(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

std::string find_on_path(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos)
        return is_executable(name) ? name : std::string();
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    size_t at = 0;
    while (at <= dirs.size()) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos)
            end = dirs.size();
        // An empty entry is the current folder, as the shells take it.
        std::string dir = end > at ? dirs.substr(at, end - at) : ".";
        std::string candidate = dir + "/" + name;
        if (is_executable(candidate))
            return candidate;
        at = end + 1;
    }
    return {};
}

void set_environment(const std::string& name, const std::string& value) {
    ::setenv(name.c_str(), value.c_str(), 1);
}

} // namespace os
