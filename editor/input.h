// Keys of the editor: bytes from the caller's terminal turned into key codes. Cursor and
// editing keys arrive as ANSI/VT sequences (ESC [ ... or ESC O ...) or as Doorway pairs (a
// zero byte and a PC scan code); both give 256 plus the key's scan code.
#pragma once

#include "line/keys.h"

#include <functional>
#include <string>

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
constexpr int None = -1;           // a sequence that means nothing here
constexpr int Character = 0x10000; // a UTF-8 character of more than one byte: KeyDecoder::text()
} // namespace edkey

// Turns the bytes of one key press into a key code. `next` gives the following byte of the
// line (0 to 255). Enter is CR, LF, or CR LF (the LF is taken in by the next call; a telnet
// line's CR NUL is undone by the line layer, and a NUL after a CR may start a Doorway key);
// Backspace is BS or DEL.
//
// From a UTF-8 terminal a character of several bytes is one key, Character, read whole: a
// sequence that is not valid UTF-8 is dropped, and the byte that broke it is read again as
// the start of the next key. Other terminals' bytes above 0x7F are keys of their own.
class KeyDecoder {
  public:
    explicit KeyDecoder(std::function<int()> next, bool utf8 = false)
        : next_(std::move(next)), utf8_(utf8) {}
    int read();
    // The bytes of the last Character key.
    const std::string& text() const { return text_; }

  private:
    int escape();
    int next_byte();
    int character(int lead);
    std::function<int()> next_;
    bool utf8_;
    bool after_cr_ = false; // the previous key was a CR: an LF now belongs to it
    int pending_ = -1;      // a byte read ahead that begins the next key, or -1
    std::string text_;
};
