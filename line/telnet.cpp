/*
 * Turns the raw byte stream of a telnet line into caller input and prepares output for it. Input
 * passes one byte at a time through a state machine whose position, half-read command and option
 * flags live in TelnetState, so a sequence may be cut anywhere between two calls. The greeting
 * marks its requests as asked, and the negotiation later uses those marks to tell an answer from a
 * new request. Replies are appended to a string that the caller of these functions has to send.
 * Output is escaped separately, and the filter for plain terminals keeps its own state.
 */
#include "line/telnet.h"

#include <cstdlib>

namespace {

constexpr unsigned char IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr unsigned char OptEcho = 1, OptGoAhead = 3, OptWindowSize = 31;

void send(std::string& replies, unsigned char verb, unsigned char option) {
    replies += static_cast<char>(IAC);
    replies += static_cast<char>(verb);
    replies += static_cast<char>(option);
}

// The client's answer or request about one option; only answers that change something are
// sent, so that neither side loops.
void negotiate(TelnetState& s, unsigned char verb, unsigned char option, std::string& replies) {
    bool ours = option == OptEcho || option == OptGoAhead;
    // For an option other than echo or go-ahead these point at the go-ahead flags, so they may be
    // used only after `ours` has been checked.
    bool* on = option == OptEcho ? &s.EchoOn : &s.GoAheadOff;
    bool* asked = option == OptEcho ? &s.EchoAsked : &s.GoAheadAsked;
    switch (verb) {
    case DO:
        if (!ours) {
            send(replies, WONT, option);
        } else if (!*on) {
            *on = true;
            if (!*asked) // the client asks first: we agree
                send(replies, WILL, option);
        }
        *asked = false;
        break;
    case DONT:
        if (ours) {
            // A DONT that refuses our offer finds the option still off and gets no reply; only
            // switching off an active option is confirmed.
            if (*on)
                send(replies, WONT, option);
            *on = false;
            *asked = false;
        }
        break;
    case WILL:
        if (option != OptWindowSize)
            send(replies, DONT, option);
        else if (!s.SizeOn) {
            s.SizeOn = true;
            if (!s.SizeAsked)
                send(replies, DO, option);
            s.SizeAsked = false;
        }
        break;
    case WONT:
        if (option == OptWindowSize) {
            if (s.SizeOn)
                send(replies, DONT, option);
            // Rows and Cols keep the last reported size.
            s.SizeOn = false;
            s.SizeAsked = false;
        }
        break;
    }
}

// A window report is the option byte and two 16-bit numbers, high byte first: 31, 0, 132, 0, 43
// gives 132 columns and 43 rows. Any other option or length is dropped.
void end_sub(TelnetState& s) {
    const std::string& sub = s.Sub;
    if (sub.size() == 5 && static_cast<unsigned char>(sub[0]) == OptWindowSize) {
        auto at = [&](size_t i) { return static_cast<unsigned char>(sub[i]); };
        int cols = at(1) << 8 | at(2);
        int rows = at(3) << 8 | at(4);
        // 0 means "not known" in the protocol; the size stays as it was then.
        if (cols > 0)
            s.Cols = cols;
        if (rows > 0)
            s.Rows = rows;
    }
    s.Sub.clear();
}

} // namespace

std::string telnet_greeting(TelnetState& state) {
    std::string out;
    send(out, WILL, OptEcho);
    send(out, WILL, OptGoAhead);
    send(out, DO, OptWindowSize);
    // With these set, the client's DO or WILL counts as the answer and draws no further reply.
    state.EchoAsked = state.GoAheadAsked = state.SizeAsked = true;
    return out;
}

int telnet_input(TelnetState& s, unsigned char byte, std::string& replies) {
    using Step = TelnetState::Step;
    switch (s.At) {
    case Step::AfterCr:
        s.At = Step::Data;
        if (byte == 0 || byte == '\n')
            return -1; // CR NUL and CR LF are one CR
        // The CR was already returned, so any other byte is handled as ordinary data, including an
        // IAC that starts a command.
        [[fallthrough]];
    case Step::Data:
        if (byte == IAC) {
            s.At = Step::Command;
            return -1;
        }
        if (byte == '\r')
            s.At = Step::AfterCr;
        return byte;
    case Step::Command:
        s.At = Step::Data;
        if (byte == IAC)
            return IAC; // IAC IAC is the data byte 0xFF
        // The four verbs are consecutive, 251 to 254.
        if (byte >= WILL && byte <= DONT) {
            s.Verb = byte;
            s.At = Step::Option;
        } else if (byte == SB) {
            s.Sub.clear();
            s.At = Step::Sub;
        }
        return -1; // NOP, GA, AYT, IP, ... carry nothing for the door
    case Step::Option:
        s.At = Step::Data;
        negotiate(s, s.Verb, byte, replies);
        return -1;
    case Step::Sub:
        if (byte == IAC)
            s.At = Step::SubCommand;
        else if (s.Sub.size() < 64) // longer ones are of no use here; the rest is dropped
            s.Sub += static_cast<char>(byte);
        return -1;
    case Step::SubCommand:
        // A doubled IAC is one data byte here too: a width of 255 arrives as 0, 255, 255 and must
        // be stored as two bytes for the length check in end_sub to hold.
        if (byte == IAC) {
            if (s.Sub.size() < 64)
                s.Sub += static_cast<char>(IAC);
            s.At = Step::Sub;
        } else if (byte == SE) {
            end_sub(s);
            s.At = Step::Data;
        } else {
            // A client that forgot SE: the sub-negotiation ends and the command is read.
            end_sub(s);
            s.At = Step::Command;
            // The state is now Command and the byte is not IAC, so this goes one call deep.
            return telnet_input(s, byte, replies);
        }
        return -1;
    }
    return -1;
}

void telnet_output(const char* bytes, size_t length, std::string& out) {
    size_t start = 0;
    for (size_t i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(bytes[i]) == IAC) {
            // The run is copied up to and including the 0xFF, then a second one is added: 41 FF 42
            // becomes 41 FF FF 42.
            out.append(bytes + start, i + 1 - start);
            out += static_cast<char>(IAC);
            start = i + 1;
        }
    }
    out.append(bytes + start, length - start);
}

void plain_text_output(PlainTextState& state, const char* bytes, size_t length, std::string& out) {
    for (size_t i = 0; i < length; ++i) {
        char c = bytes[i];
        switch (state.At) {
        case 0:
            if (c == '\x1b')
                state.At = 1;
            else
                out += c;
            break;
        case 1:
            if (c == '[') {
                state.At = 2;
                state.Argument.clear();
            } else {
                state.At = 0; // a two-byte escape: both bytes left out
            }
            break;
        default:
            // A byte in this range ends the sequence; only D, cursor left, leaves anything in the
            // output. ESC [ 5 D becomes five backspaces, ESC [ D one.
            if (c >= 0x40 && c <= 0x7E) {
                if (c == 'D') {
                    int count = state.Argument.empty() ? 1 : std::atoi(state.Argument.c_str());
                    if (count > 255)
                        count = 255;
                    out.append(static_cast<size_t>(count > 0 ? count : 0), '\b');
                }
                state.At = 0;
            } else if (state.Argument.size() < 16) {
                // Past 16 characters the parameters are dropped, but the sequence is still
                // swallowed up to its final byte.
                state.Argument += c;
            }
            break;
        }
    }
}
