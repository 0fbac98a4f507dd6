// Keys of the editor: bytes from the caller's terminal turned into key codes. Cursor and
// editing keys arrive as ANSI/VT sequences (ESC [ ... or ESC O ...) or as Doorway pairs (a
// zero byte and a PC scan code); both give 256 plus the key's scan code.
#pragma once

#include "line/keys.h"

#include <functional>

namespace edkey {
// The codes of the shared key table, so the editor and the other programs agree.
constexpr int Home = KeyHome;
constexpr int Up = KeyUp;
constexpr int PageUp = KeyPgUp;
constexpr int Left = KeyLeft;
constexpr int Right = KeyRight;
constexpr int End = KeyEnd;
constexpr int Down = KeyDown;
constexpr int PageDown = KeyPgDn;
constexpr int Insert = KeyInsert;
constexpr int Delete = KeyDelete;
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
