// Keys of the editor: bytes from the caller's terminal turned into key codes. Cursor and
// editing keys arrive as ANSI/VT sequences (ESC [ ... or ESC O ...) or as Doorway pairs (a
// zero byte and a PC scan code); both give 256 plus the key's scan code.
#pragma once

#include <functional>

namespace edkey {
constexpr int Home = 256 + 0x47;
constexpr int Up = 256 + 0x48;
constexpr int PageUp = 256 + 0x49;
constexpr int Left = 256 + 0x4B;
constexpr int Right = 256 + 0x4D;
constexpr int End = 256 + 0x4F;
constexpr int Down = 256 + 0x50;
constexpr int PageDown = 256 + 0x51;
constexpr int Insert = 256 + 0x52;
constexpr int Delete = 256 + 0x53;
constexpr int Enter = 13;
constexpr int Backspace = 8;
constexpr int None = -1; // a sequence that means nothing here
} // namespace edkey

// Turns the bytes of one key press into a key code. `next` gives the following byte of the
// line (0 to 255). Enter is CR, LF, or CR LF (the LF is taken in by the next call; a telnet
// line's CR NUL is undone by the line layer, and a NUL after a CR may start a Doorway key);
// Backspace is BS or DEL.
class KeyDecoder {
  public:
    explicit KeyDecoder(std::function<int()> next) : next_(std::move(next)) {}
    int read();

  private:
    int escape();
    std::function<int()> next_;
    bool after_cr_ = false; // the previous key was a CR: an LF now belongs to it
};
