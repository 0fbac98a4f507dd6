// The telnet protocol on a caller's TCP line: option negotiation, commands and
// sub-negotiations removed from the input, 0xFF doubled in the output, and the window size
// the client reports. Pure byte handling; the port layer moves the bytes.
#pragma once

#include <string>

struct TelnetState {
    enum class Step { Data, AfterCr, Command, Option, Sub, SubCommand };
    Step At = Step::Data;
    unsigned char Verb = 0;    // WILL, WONT, DO or DONT waiting for its option byte
    bool EchoOn = false;       // we echo (the client agreed to WILL ECHO)
    bool GoAheadOff = false;   // go-aheads suppressed (the client agreed to WILL SGA)
    bool EchoAsked = false;    // WILL ECHO sent, no answer yet
    bool GoAheadAsked = false; // WILL SGA sent, no answer yet
    bool SizeAsked = false;    // DO NAWS sent, no answer yet
    bool SizeOn = false;       // the client reports its window size
    std::string Sub;           // the sub-negotiation being read (option byte first)
    int Rows = 0;              // the window size last reported, 0 while none came
    int Cols = 0;
};

// The request for character mode sent when the line is set up: WILL ECHO, WILL
// SUPPRESS-GO-AHEAD, DO NAWS. Marks the options as asked for.
std::string telnet_greeting(TelnetState& state);

// Takes one byte from the line. Returns the data byte (0 to 255) or -1 when the byte
// belonged to the protocol (a command, a sub-negotiation, the LF or NUL after a CR). Answers
// to the client are appended to `replies`.
int telnet_input(TelnetState& state, unsigned char byte, std::string& replies);

// Appends the bytes to `out` with every 0xFF doubled.
void telnet_output(const char* bytes, size_t length, std::string& out);

// A caller whose terminal shows plain ASCII: escape sequences are left out, a cursor move
// to the left becomes that many backspaces. The state carries a sequence cut between two
// calls.
struct PlainTextState {
    int At = 0;           // 0 text, 1 after ESC, 2 inside a CSI sequence
    std::string Argument; // the parameters of the CSI sequence so far
};
void plain_text_output(PlainTextState& state, const char* bytes, size_t length, std::string& out);
