// Placeholder: port and console I/O are being written.
#include "common/port.h"
#include <cstring>
#include <unistd.h>
PortSettings Port;
void port_setup(int cols, int rows, int hotkeys, int handle) {
    Port = {handle, cols, rows, hotkeys};
}
void set_raw_console() {}
int put(const char* bytes, int length) {
    return static_cast<int>(::write(1, bytes, length));
}
int put(const char* text) {
    return put(text, static_cast<int>(std::strlen(text)));
}
int put_printf(const char*, ...) {
    return 0;
}
int CarrierDetect() {
    return 1;
}
int get_remote_char() {
    return 0;
}
int get_local_char() {
    return 0;
}
