/*
 * Checks how character set names as typed become the setting and the MIME name, and how text is
 * converted between sets. Both parts run tables of inputs and expected results. Converted text may
 * be spelt differently or hold "?", but a character is not silently lost.
 */
#include "common/mime.h"
#include "posix/os.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Charset, SettingNamesAndTheirMimeNames) {
    struct Case {
        const char* typed;
        const char* setting;
        const char* mime;
    };
    // An unknown name gives an empty setting, yet its MIME name is passed through unchanged, as
    // with "klingon".
    const Case cases[] = {
        {"utf8", "UTF-8", "UTF-8"},
        {" UTF-8 ", "UTF-8", "UTF-8"},
        {"cp437", "CP437", "IBM437"},
        {"ibm437", "CP437", "IBM437"},
        {"Latin1", "ISO-8859-1", "ISO-8859-1"},
        {"us-ascii", "ASCII", "US-ASCII"},
        {"koi8-r", "KOI8-R", "KOI8-R"},
        {"klingon", "", "klingon"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(charset_setting(c.typed), c.setting);
        EXPECT_EQ(mime_charset_name(c.typed), c.mime);
    }
}

TEST(Charset, ConversionTransliteratesAndNeverDrops) {
    struct Case {
        const char *from, *to;
        std::string text, converted;
    };
    // Literals are split after some hex escapes because a following letter such as "b" would be
    // read as another hex digit.
    const Case cases[] = {
        // CP437 has the umlaut and the sharp s; the euro sign and the low quote are spelt out.
        {"UTF-8", "CP437", "Gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xe2\x80\x9ex", "Gr\x81\xe1 EUR ,,x"},
        {"UTF-8", "ASCII", "Gr\xc3\xbc\xc3\x9f", "Gruss"},
        // A character without any likeness, and a byte that is no UTF-8, become "?".
        {"UTF-8", "CP437",
         "a\xe4\xb8\xad"
         "b\xff"
         "c",
         "a?b?c"},
        {"CP437", "UTF-8", "\x1b[1m\x81\xdb", "\x1b[1m\xc3\xbc\xe2\x96\x88"},
        {"ISO-8859-1", "UTF-8", "caf\xe9", "caf\xc3\xa9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string out;
        ASSERT_TRUE(os::convert_text(c.from, c.to, c.text, out));
        EXPECT_EQ(out, c.converted);
    }
    // Filled beforehand to show that a failed conversion leaves the output untouched.
    std::string out = "kept";
    EXPECT_FALSE(os::convert_text("klingon", "UTF-8", "x", out));
    EXPECT_EQ(out, "kept");
}

} // namespace
