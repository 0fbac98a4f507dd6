// vekmail: answers an article or a mail message by mail.
#pragma once

#include "compose/session.h"

int vekmail_main(int argc, char** argv);

namespace vekmail {

// The exit routine: leaves the screen white (unless the carrier was lost), saves the caller's
// settings, logs, closes the log; a nonzero errorlevel ends the process.
void finish(int errorlevel);

} // namespace vekmail
