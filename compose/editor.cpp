// The message editor call and the signature.
#include "compose/editor.h"

#include "common/control.h"
#include "common/exit.h"
#include "common/log.h"
#include "common/textfile.h"
#include "common/user.h"
#include "compose/reply.h"
#include "line/port.h"
#include "line/system.h"
#include "posix/os.h"

#include <cctype>
#include <cstring>

std::string bare_file_name(const std::string& path) {
    for (char separator : {'\\', '/', ':'}) {
        size_t at = path.rfind(separator);
        if (at != std::string::npos)
            return path.substr(at + 1);
    }
    return path;
}

std::string shell_quote(const std::string& word) {
    bool plain = !word.empty();
    for (unsigned char c : word)
        if (!std::isalnum(c) && !std::strchr("/._-+,:@%=", c))
            plain = false;
    if (plain)
        return word;
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string builtin_editor_command(int port_handle, const std::string& message_file) {
    return "veked " + std::to_string(port_handle) + " " + shell_quote(message_file);
}

std::vector<std::string> expand_editor_template(const std::string& editor,
                                                const std::string& message_file, int port_handle) {
    // The template is split into words first and the codes are expanded inside each word, so a
    // path or user ID with a blank in it stays one argument of the editor.
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    auto end_word = [&] {
        if (!word.empty())
            words.push_back(word);
        word.clear();
        in_word = false;
    };
    for (size_t i = 0; i < editor.size(); ++i) {
        if (editor[i] == ' ' || editor[i] == '\t') {
            end_word();
            continue;
        }
        in_word = true;
        if (editor[i] != '%') {
            word += editor[i];
            continue;
        }
        if (++i == editor.size())
            break;
        switch (editor[i]) {
        case 'F':
            word += message_file;
            break;
        case 'f':
            word += bare_file_name(message_file);
            break;
        case 'N':
            word += User.UserId;
            break;
        case 'P':
            word += std::to_string(port_handle);
            break;
        case 'U':
            word += Sys.UserBase.value_or("");
            break;
        default: // unknown codes, "%%" included, are dropped
            break;
        }
    }
    if (in_word)
        end_word();
    return words;
}

std::string expand_signature_line(const std::string& line) {
    std::string out = line;
    size_t at = out.find('%');
    while (at != std::string::npos && at + 1 < out.size()) {
        std::string text;
        switch (out[at + 1]) {
        case '%':
            text = "%";
            break;
        case 'D':
            text = Sys.Domain.value_or("");
            break;
        case 'U':
        case 'N':
        case 'u':
        case 'n':
            text = User.UserId;
            break;
        default: // not a code: the two characters stay
            at = out.find('%', at + 1);
            continue;
        }
        out.replace(at, 2, text);
        // The search goes on after the inserted text's first character, so a percent sign
        // that came out of "%%" is never read as the start of another code.
        at = out.find('%', at + (text.empty() ? 0 : 1));
    }
    return out;
}

void hand_on_screen_size() {
    // A size below 1 is shown as 80 by 24 everywhere else; the editor gets the same.
    // A window size that the caller's telnet client reported counts in this run.
    int rows = line_window_rows() > 0 ? line_window_rows() : User.Rows;
    int cols = line_window_cols() > 0 ? line_window_cols() : User.Cols;
    os::set_environment("LINES", std::to_string(rows >= 1 ? rows : 24));
    os::set_environment("COLUMNS", std::to_string(cols >= 1 ? cols : 80));
}

namespace {

// veked ends with this status when the caller's line ended while the caller was writing (lost
// carrier, hang-up or termination signal, no key for too long); the file then holds what had
// been typed. The run ends as at a lost carrier.
constexpr int EditorLineEnded = 2;

void ended_line(int result) {
    if (result != EditorLineEnded)
        return;
    log_message(2, "Editor ended: the caller's line has ended");
    program_exit(2);
}

} // namespace

void call_editor(const std::string& message_file, int port_handle) {
    hand_on_screen_size();
    // The message file is written in the caller's set; the editor reads and types in it.
    os::set_environment("VEKCHARSET", User.Charset);
    if (!Sys.Editor) {
        std::string command = builtin_editor_command(port_handle, message_file);
        log_message(4, "Calling editor: \"%s\"", command.c_str());
        ended_line(run_shell(command));
    } else {
        std::vector<std::string> argv =
            expand_editor_template(*Sys.Editor, message_file, port_handle);
        std::string command;
        for (const std::string& word : argv)
            command += (command.empty() ? "" : " ") + word;
        log_message(4, "Spawning editor: \"%s\"", command.c_str());
        int result = run_program(argv);
        if (!argv.empty() && bare_file_name(argv[0]) == "veked")
            ended_line(result);
    }
}

namespace {

// What the text needs before a signature can follow it: a newline ending its last line, and
// the empty line that ends the header when the text has none, so that the signature is always
// body text and never header lines.
std::string signature_lead(const std::string& message_file) {
    FilePtr in = open_text_file(message_file, "rb");
    if (!in)
        return {};
    std::string line;
    bool header_ended = false;
    while (!header_ended && read_header_line(in.get(), line))
        header_ended = ends_header(line);
    std::string lead;
    if (std::fseek(in.get(), -1, SEEK_END) == 0 && std::getc(in.get()) != '\n')
        lead += '\n';
    if (!header_ended)
        lead += '\n';
    return lead;
}

} // namespace

void append_signature(const std::string& message_file, const std::string& mailbox,
                      const SignatureFiles& files) {
    const std::string lead = signature_lead(message_file);
    FilePtr out = open_text_file(message_file, "ab");
    if (!out) {
        log_message(1, "Couldn't open temporary message file %s", message_file.c_str());
        return;
    }
    std::fputs(lead.c_str(), out.get());
    const std::string user_dir = user_directory();
    FilePtr sig = open_text_file(user_dir + "/" + mailbox + ".sig", "r");
    if (sig) {
        log_message(8, "Using signature file for %s mailbox", mailbox.c_str());
    } else if ((sig = open_text_file(user_dir + "/" + files.UserDefault, "r"))) {
        log_message(8, "Using user default signature file");
    } else if ((sig = open_text_file(Sys.SystemDir + "/" + files.SystemDefault, "r"))) {
        log_message(8, "Using system default signature file");
    }
    if (!sig) {
        log_message(3, "No signature files found... anywhere!");
        std::fprintf(out.get(), "\n----------------------------\n%s@%s\n\n", User.UserId.c_str(),
                     Sys.Domain.value_or("").c_str());
        return;
    }
    std::string line;
    bool last_empty = false;
    while (read_text_line(sig.get(), line)) {
        std::string expanded = expand_signature_line(line);
        std::fputs(expanded.c_str(), out.get());
        last_empty = !expanded.empty() && expanded[0] == '\n';
    }
    if (!last_empty)
        std::fputs("\n", out.get());
}
