// Child programs on POSIX: started from PATH without a shell, and waited for.
#include "posix/os.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace os {

int spawn_wait(const std::vector<std::string>& argv) {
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
    // environment. posix_spawnp reports a program that cannot be executed as an error.
    pid_t pid = 0;
    if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // Ended by a signal: reported the way shells do.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

void set_environment(const std::string& name, const std::string& value) {
    ::setenv(name.c_str(), value.c_str(), 1);
}

} // namespace os
