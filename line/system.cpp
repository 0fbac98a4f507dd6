// Starting child programs and waiting for them: through the command processor, or directly.
#include "line/system.h"

#include "common/log.h"
#include "line/port.h"
#include "posix/os.h"

#include <cstdlib>
#include <vector>

int run_shell(const std::string& command) {
    const char* comspec = std::getenv("COMSPEC");
    if (!comspec)
        return -1;
    std::string shell = comspec;
    log_message(30, "Spawning \"%s\" with shell of \"%s\"", command.c_str(), shell.c_str());
    // The processor gets the whole command line as one word after "-c".
    port_before_child();
    int result = os::spawn_wait({shell, "-c", command});
    port_after_child();
    log_message(30, "%s, %d: result of spawnl was %d", "system", __LINE__, result);
    return result;
}

namespace {

// Splits a command line into words at white space. A double-quoted stretch keeps its blanks
// and loses its quotes, so a path with a blank can still be passed as one word.
std::vector<std::string> split_words(const std::string& command) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    bool quoted = false;
    for (char ch : command) {
        if (ch == '"') {
            quoted = !quoted;
            in_word = true;
        } else if (!quoted && (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' ||
                               ch == '\f')) {
            if (in_word)
                words.push_back(word);
            word.clear();
            in_word = false;
        } else {
            word += ch;
            in_word = true;
        }
    }
    if (in_word)
        words.push_back(word);
    return words;
}

} // namespace

int run_program(const std::string& command) {
    port_before_child();
    int result = os::spawn_wait(split_words(command));
    port_after_child();
    return result;
}

int run_program(const std::vector<std::string>& argv) {
    if (argv.empty())
        return -1;
    port_before_child();
    int result = os::spawn_wait(argv);
    port_after_child();
    return result;
}

int run_program(const std::vector<std::string>& argv, const std::string& input_path) {
    if (argv.empty())
        return -1;
    port_before_child();
    int result = os::spawn_wait(argv, input_path);
    port_after_child();
    return result;
}
