// Placeholder: child programs are being written.
#include "posix/os.h"
namespace os {
int spawn_wait(const std::vector<std::string>&) {
    return -1;
}
} // namespace os
