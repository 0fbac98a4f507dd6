// The reader's banner.
#include "reader/version.h"

#include "common/charset.h"
#include "common/colours.h"
#include "common/user.h"
#include "line/port.h"
#include "news/mime.h"

#include <cstdio>
#include <string>

void show_banner() {
    char banner[128];
    std::snprintf(banner, sizeof banner, "\n%sV%sE%sK%s [1.%02d%c]%s\n", colour::BrightRed,
                  colour::BrightMagenta, colour::BrightBlue, colour::BrightCyan, VersionMinor,
                  VersionSuffix, colour::Cyan);
    // The suffix is a CP437 letter: a terminal of another set gets it converted.
    std::string text = banner;
    if (!shows_bytes_as_they_are(User.Charset))
        text = text_for_terminal(text, "CP437", User.Charset);
    put(text.c_str(), static_cast<int>(text.size()));
}
