// vek, the interactive news reader: start-up and the one exit routine.
#pragma once

int vek_main(int argc, char** argv);

namespace vek {

// Ends the run: the screen left in white (unless the carrier was lost), the caller's settings
// and join file saved, the log closed. Returns only for errorlevel 0.
void finish(int errorlevel);

} // namespace vek
