// Placeholder: the reader loop is being written.
#include "reader/loop.h"
void reader_loop() {}
