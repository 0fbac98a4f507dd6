// veked: the message editor that callers use on their own line.
#pragma once

#include "editor/text.h"

#include <string>

int veked_main(int argc, char** argv);

// Which single bytes are characters the caller can type: printable ASCII in every set; above
// 0x7F every byte for CP437 (and a set not known), none for ASCII and UTF-8 (whose characters
// come whole), and for another set those that stand for a printable character in it.
struct TypedBytes {
    bool Printable[256] = {};
};
TypedBytes typed_bytes(const std::string& charset);

// Applies one key of the editing keys (typing, Enter, Tab, Backspace, Delete, ^Y, Insert and
// ^V, the cursor keys but PgUp and PgDn) to the text; `character` holds the bytes of a
// Character key. False when the key is none of them.
bool edit_key(EditText& text, int key, const std::string& character, const TypedBytes& typed);
