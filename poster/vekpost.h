// vekpost: composes, edits, signs, stores and feeds an article.
#pragma once

#include "compose/session.h"

int vekpost_main(int argc, char** argv);

namespace vekpost {

// The exit routine: closes the feed queues, saves the caller's settings, logs, closes the
// log; a nonzero errorlevel ends the process.
void finish(int errorlevel);

} // namespace vekpost
