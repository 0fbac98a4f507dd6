// The prompt line: the caller's Prompt template with its %-codes expanded, the time limit
// checked on the way, and the help key served in place.
#include "reader/prompt.h"

#include "common/colours.h"
#include "common/control.h"
#include "common/exit.h"
#include "line/keys.h"
#include "common/log.h"
#include "line/port.h"
#include "common/user.h"
#include "posix/os.h"
#include "reader/msglist.h"
#include "reader/options.h"
#include "reader/screen.h"
#include "reader/vekhelp.h"

#include <string>
#include <vector>

int PromptLength = 0;
int WarningsGiven = 0;

namespace {

std::string PromptBuffer;

// Returns the minutes left for %t, or 99 without a limit. Warns at five and at two minutes
// and ends the run once both warnings were given and the time is up.
long check_time_limit() {
    if (vek::TimeLimitEnd <= 0)
        return 99;
    long left = static_cast<long>(vek::TimeLimitEnd - os::now());
    if (left <= 299 && WarningsGiven == 0) {
        put_printf("%sFIVE MINUTES LEFT\n", colour::White);
        WarningsGiven = 1;
        log_message(9, "Five minute warning given");
    } else if (left <= 119 && WarningsGiven == 1) {
        put_printf("%s%sTWO MINUTES LEFT%s\n", colour::BrightRed, "\x1b[5m", colour::Cyan);
        WarningsGiven = 2;
        log_message(9, "Two minute warning given");
    } else if (left < 0 && WarningsGiven == 2) {
        log_message(5, "Time limit");
        program_exit(1); // through the reader's finish; does not return
    }
    return left / 60;
}

bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

const std::string& expand_prompt(int percent, const MessageList* list) {
    PromptLength = 0;
    const long minutes = check_time_limit();

    const bool empty = list_is_empty(list);
    const long lowest = list ? number_at(list, 0) : 0;
    const long highest = empty ? 0 : number_at(list, list->count - 1);

    // For each character of the expansion: does it take a screen column, and where does the
    // escape sequence it belongs to begin (npos outside one). A cut must not split one.
    constexpr size_t none = std::string::npos;
    std::string out;
    std::vector<bool> hidden;
    std::vector<size_t> sequence_start;
    std::vector<bool> closes;
    size_t open_sequence = none;
    auto append = [&](const std::string& text, bool copied) {
        for (char c : text) {
            out += c;
            hidden.push_back(copied && open_sequence != none);
            sequence_start.push_back(open_sequence);
            bool close = copied && open_sequence != none && is_letter(c);
            closes.push_back(close);
            if (close)
                open_sequence = none;
        }
    };

    const std::string& tmpl = User.Prompt ? *User.Prompt : std::string();
    for (size_t i = 0; i < tmpl.size(); ++i) {
        char c = tmpl[i];
        if (c != '%') {
            append(std::string(1, c), true);
            continue;
        }
        if (i + 1 >= tmpl.size())
            break; // a lone '%' at the end gives nothing
        switch (tmpl[++i]) {
        case '%':
            append("%", false);
            break;
        case 'd':
            append(User.CurrentDir.value_or(""), false);
            break;
        case 'e':
            open_sequence = out.size();
            out += '\x1b';
            hidden.push_back(true);
            sequence_start.push_back(open_sequence);
            closes.push_back(false);
            break;
        case 'g':
            append(User.NewsGroup.value_or(""), false);
            break;
        case 'h':
            append(std::to_string(highest), false);
            break;
        case 'l':
            append(std::to_string(lowest), false);
            break;
        case 'n':
            append(std::to_string(User.CurrentMessage), false);
            break;
        case 'p':
            append(std::to_string(percent), false);
            break;
        case 'r':
            append(std::to_string(highest - User.CurrentMessage), false);
            break;
        case 't':
            append(std::to_string(minutes), false);
            break;
        default:
            break; // an unknown code vanishes
        }
    }

    size_t length = out.size();
    if (length > MaxPromptLength) {
        length = MaxPromptLength;
        size_t last = length - 1;
        if (sequence_start[last] != none && !closes[last])
            length = sequence_start[last]; // drop the sequence the cut would leave open
    }
    PromptBuffer.assign(out, 0, length);
    for (size_t k = 0; k < length; ++k)
        if (!hidden[k])
            ++PromptLength;
    return PromptBuffer;
}

int prompt_for_key(int percent, MessageList* list) {
    if (ContinuousMode)
        return ' ';
    const std::string prompt = expand_prompt(percent, list);
    int previous = ' ';
    for (;;) {
        put("\r", 1);
        put(colour::Cyan, 10);
        put(prompt.c_str(), static_cast<int>(prompt.size()));
        put(colour::BrightGreen, 10);
        int key = get_prompt_key(1);
        if (key != '?')
            return key;
        std::string name =
            Sys.HelpDir.value_or("") + "/VEK" + (previous == '?' ? "X" : "") + ".BBS";
        reset_help();
        show_help(name);
        previous = key;
    }
}
