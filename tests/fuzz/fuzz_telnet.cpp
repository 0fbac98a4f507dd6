// The telnet filter on a caller's socket and the plain-ASCII output filter. Whatever the
// client sends: the door answers only with well-formed three-byte negotiations, never more
// than one answer per command it was sent (no negotiation loop), and keeps a window size that
// fits the protocol's 16 bits. Data escaped for the line comes back as it was. The ASCII
// filter lets no escape byte through and gives the same text however the output is cut into
// writes.
#include "line/telnet.h"
#include "fuzz_support.h"

#include <cstdint>

namespace {

constexpr unsigned char IAC = 255, WILL = 251, DONT = 254;

void check_filter(const std::string& input) {
    TelnetState state;
    std::string greeting = telnet_greeting(state);
    std::string replies;
    size_t commands = 0;
    for (unsigned char byte : input) {
        if (byte == IAC)
            ++commands;
        telnet_input(state, byte, replies);
    }
    fuzz::check(replies.size() % 3 == 0 && replies.size() <= 3 * commands,
                "at most one answer per command");
    for (size_t at = 0; at + 2 < replies.size(); at += 3) {
        const unsigned char verb = static_cast<unsigned char>(replies[at + 1]);
        fuzz::check(static_cast<unsigned char>(replies[at]) == IAC && verb >= WILL && verb <= DONT,
                    "an answer is IAC, a verb and an option");
    }
    fuzz::check(state.Rows >= 0 && state.Rows <= 0xFFFF && state.Cols >= 0 && state.Cols <= 0xFFFF,
                "the window size fits 16 bits");
    fuzz::check(state.Sub.size() <= 65, "a sub-negotiation keeps to its room");
    (void)greeting;
}

// Data without CR (a CR swallows the LF or NUL after it) is escaped and read back unchanged.
void check_escaping(const std::string& input) {
    std::string data;
    for (char c : input)
        if (c != '\r')
            data += c;
    std::string line;
    telnet_output(data.data(), data.size(), line);
    TelnetState state;
    std::string replies, back;
    for (unsigned char byte : line) {
        int got = telnet_input(state, byte, replies);
        if (got >= 0)
            back += static_cast<char>(got);
    }
    fuzz::check(back == data, "escaped data reads back unchanged");
    fuzz::check(replies.empty(), "escaped data asks for no answer");
}

void check_plain_text(const std::string& input, size_t cut) {
    PlainTextState whole_state, cut_state;
    std::string whole, pieces;
    plain_text_output(whole_state, input.data(), input.size(), whole);
    cut = cut % (input.size() + 1);
    plain_text_output(cut_state, input.data(), cut, pieces);
    plain_text_output(cut_state, input.data() + cut, input.size() - cut, pieces);
    fuzz::check(whole.find('\x1b') == std::string::npos, "no escape byte reaches an ASCII caller");
    fuzz::check(whole == pieces, "the output is the same however it is cut into writes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setup_process();
    if (size < 1)
        return 0;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    check_filter(input);
    check_escaping(input);
    check_plain_text(input, data[0]);
    return 0;
}
