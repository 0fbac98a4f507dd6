// Key input and line editing on top of the port layer.
#pragma once

#include <functional>
#include <string>

// Keys without a character: 256 plus the key's PC scan code. The VT sequences of today's
// terminals and the two-byte Doorway pairs decode to the same codes.
constexpr int KeyHome = 327;   // ESC [ H, ESC [ 1 ~, ESC [ 7 ~, ESC O H; Doorway 0x47
constexpr int KeyUp = 328;     // ESC [ A, ESC O A; Doorway 0x48
constexpr int KeyPgUp = 329;   // ESC [ 5 ~; Doorway 0x49
constexpr int KeyLeft = 331;   // ESC [ D, ESC O D; Doorway 0x4B
constexpr int KeyRight = 333;  // ESC [ C, ESC O C; Doorway 0x4D
constexpr int KeyEnd = 335;    // ESC [ F, ESC [ K, ESC [ 4 ~, ESC [ 8 ~, ESC O F; Doorway 0x4F
constexpr int KeyDown = 336;   // ESC [ B, ESC O B; Doorway 0x50
constexpr int KeyPgDn = 337;   // ESC [ 6 ~; Doorway 0x51
constexpr int KeyInsert = 338; // ESC [ 2 ~; Doorway 0x52
constexpr int KeyDelete = 339; // ESC [ 3 ~; Doorway 0x53
// The terminal's answer to a cursor position request (ESC [ row ; column R): no key.
constexpr int KeyReport = 511;
// A character of the caller's set, its bytes given beside the code (get_character_key).
constexpr int KeyCharacter = 0x10000;

// The screen line the output has reached since the last clear or page pause (vek).
extern int LineCount;

int get_key(int echo);
void unpress(int key);
// The key of an escape sequence whose ESC has been read: ESC [ (parameters) final byte, or
// ESC O and one byte. The whole sequence is read; 0 when it means no key of the table above.
int csi_key();
// The key of a Doorway pair whose zero byte has been read; 0 for an unknown scan code.
int doorway_key();
// The same two decoders on bytes from elsewhere (the editor reads its own line): the key of
// the sequence after an ESC, its bytes taken from `next`; the key of a Doorway scan code.
int sequence_key(const std::function<int()>& next);
int scan_code_key(int scan);
// get_key for a prompt that takes single keys: a cursor or function key (an escape sequence
// or a Doorway pair) comes back as one code above 255 (or 0 for an unknown sequence), never
// as the bytes of its sequence. A character of several bytes comes back as its first byte,
// the others read with it; a cursor position report is passed over.
int get_prompt_key(int echo);
// A key for a line editor: a whole character of the caller's set (User.Charset) gives
// KeyCharacter and its bytes in `character`; any other key its code as get_key gives it. In
// UTF-8 a sequence that is cut or invalid is dropped, and the byte that broke it is read as
// the first byte of the next key; a byte that no character of the set begins is dropped too.
int get_character_key(std::string& character);
// Echoed line input of at most length bytes, whole characters of the caller's set.
void get_string(std::string& buffer, int length);
// Overwrite-mode editing of the text in buffer, at most max bytes, whole characters of the
// caller's set; the cursor moves, and Backspace and Delete erase, by characters.
void edit_line(std::string& buffer, int max, int position, int column);
void clear_screen();
void clear_eol();
