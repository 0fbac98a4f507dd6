// A mail as it leaves the board: ASCII exactly as written, 8-bit text in UTF-8 with MIME lines.
#include "common/user.h"
#include "mailer/mail.h"

#include "unit/unit_support.h"

#include <gtest/gtest.h>

namespace {

const std::string Mime = "MIME-Version: 1.0\nContent-Type: text/plain; charset=UTF-8\n"
                         "Content-Transfer-Encoding: 8bit\n";

} // namespace

TEST(OutgoingMail, EightBitTextLeavesInUtf8WithMimeLines) {
    unit::reset_records(0);
    User.Charset = "CP437";
    const std::string ascii = "From:    sysop@example.org (Sys Op)\r\nTo:      a@b.c (A)\n"
                              "Subject: Re: plain\n\nBody\n";
    EXPECT_EQ(outgoing_mail(ascii), ascii);

    // A reply with 8-bit text: converted, the caller's own MIME lines replaced.
    EXPECT_EQ(outgoing_mail("From:    sysop@example.org (Sys Op)\n"
                            "To:      jm@x.de (J\x81rgen)\n"
                            "Subject: Re: Gr\x81\xe1"
                            "e\n"
                            "Content-Type: text/plain; charset=IBM437\n"
                            "\n"
                            "jm@x.de (J\x81rgen) writes:\n\n>Caf\x82\n"),
              "From:    sysop@example.org (Sys Op)\n"
              "To:      jm@x.de (=?UTF-8?Q?J=C3=BCrgen?=)\n"
              "Subject: Re: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?=\n" +
                  Mime +
                  "\n"
                  "jm@x.de (J\xc3\xbcrgen) writes:\n\n>Caf\xc3\xa9\n");

    // 8-bit only in a name: encoded words, no MIME lines, no other change.
    User.Charset = "UTF-8";
    EXPECT_EQ(outgoing_mail("From:    sysop@example.org (S\xc3\xb8ren)\nTo: a@b.c\n"
                            "Subject: x\n\nbody\n"),
              "From:    sysop@example.org (=?UTF-8?Q?S=C3=B8ren?=)\nTo: a@b.c\n"
              "Subject: x\n\nbody\n");
}
