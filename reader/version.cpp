// The reader's banner.
#include "reader/version.h"

#include "common/colours.h"
#include "line/port.h"

void show_banner() {
    put_printf("\n%sV%sE%sK%s [1.%02d%c]%s\n", colour::BrightRed, colour::BrightMagenta,
               colour::BrightBlue, colour::BrightCyan, VersionMinor, VersionSuffix, colour::Cyan);
}
