// Key input and line editing on top of the port layer.
#pragma once

#include <string>

constexpr int KeyHome = 327;
constexpr int KeyLeft = 331;
constexpr int KeyRight = 333;
constexpr int KeyEnd = 335;

// The screen line the output has reached since the last clear or page pause (vek).
extern int LineCount;

int get_key(int echo);
void unpress(int key);
int csi_key();
int doorway_key();
// Echoed line input of at most length characters.
void get_string(std::string& buffer, int length);
// Overwrite-mode editing of the text in buffer, at most max characters.
void edit_line(std::string& buffer, int max, int position, int column);
void clear_screen();
void clear_eol();
