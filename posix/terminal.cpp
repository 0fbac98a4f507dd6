// Placeholder: the local console is being written.
#include "posix/os.h"
namespace os {
void set_raw_stdin() {}
void restore_stdin() {}
} // namespace os
