// The reader loop and its command dispatcher.
#pragma once

void reader_loop();
