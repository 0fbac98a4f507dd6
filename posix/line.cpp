// Placeholder: the caller's line is being written.
#include "posix/os.h"
namespace os {
LineKind detect_line(int) {
    return LineKind::Other;
}
int carrier_present(int, LineKind) {
    return 1;
}
int take_line_errors(int) {
    return 0;
}
int set_line_receive_options(int) {
    return 0;
}
int read_byte(int, int, unsigned char*) {
    return 0;
}
int write_text(int, const char*, int length) {
    return length;
}
} // namespace os
