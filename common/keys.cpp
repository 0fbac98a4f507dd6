// Placeholder: key input is being written.
#include "common/keys.h"
int LineCount = 0;
int get_key(int) {
    return 'q';
}
void unpress(int) {}
int csi_key() {
    return 0;
}
int doorway_key() {
    return 0;
}
void get_string(std::string& buffer, int) {
    buffer.clear();
}
void edit_line(std::string&, int, int, int) {}
void clear_screen() {
    LineCount = 1;
}
void clear_eol() {}
