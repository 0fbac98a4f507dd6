#!/usr/bin/env bash
# Writes a demo installation of the news door into a folder (anew):
#
#   scripts/demo-installation.sh <folder> [user-ID]
#
#   <folder>/vek       VEKDIR: Vek.Ctl, the newsgroup list, the help files, the log
#   <folder>/news      the news tree: a dozen groups, a few of them with hundreds of articles
#   <folder>/users     the demo caller's settings (User.Vek) and joined groups (Join.Vek)
#   <folder>/door      DOOR32.SYS of the system operator at the console (sysop.sys, level
#                      90), and `visitor`, the door of one telnet visitor (see demo.sh)
#   <folder>/spool     where posted articles are queued
#   <folder>/bin       the demo's sendmail, which vekmail finds first on PATH (demo.sh puts it
#                      there)
#   <folder>/mail/mbox where that sendmail delivers every mail reply: none leaves the machine
#
# Everything is generated here as text; the help files get their control codes from printf.
set -euo pipefail

DEMO=${1:?usage: demo-installation.sh <folder> [user-ID]}
DEMO_USER=${2:-sysop}
case "$DEMO" in
/*) ;;
*) DEMO="$PWD/$DEMO" ;;
esac

NEWS=$DEMO/news
HELP=$DEMO/vek/help

# ---- articles ------------------------------------------------------------------------------

# One article file from its parts; the body comes on standard input.
#   article <group> <number> <subject> <from> [references]
article() {
    local group=$1 number=$2 subject=$3 from=$4 refs=${5:-}
    local dir="$NEWS/${group//.//}"
    mkdir -p "$dir"
    {
        printf 'Path: demo!news.example.net!not-for-mail\n'
        printf 'From: %s\n' "$from"
        printf 'Newsgroups: %s\n' "$group"
        printf 'Subject: %s\n' "$subject"
        printf 'Message-ID: <%s.%s@demo.example.org>\n' "$number" "$group"
        [ -n "$refs" ] && printf 'References: %s\n' "$refs"
        printf 'Date: Tue, %02d Dec 2026 %02d:%02d:00 GMT\n' $((1 + number % 28)) $((number % 24)) $((number * 7 % 60))
        printf 'Organization: The Demo Board\n'
        printf 'X-Newsreader: demo generator\n'
        printf 'Lines: 5\n'
        printf '\n'
        # The body, read without starting another program (this runs for every article).
        local body=''
        IFS= read -r -d '' body || true
        printf '%s' "$body"
    } >"$dir/$number"
}

# Many articles at once: threads of a root article and replies that quote the article
# before them. Authors come in the three From forms.
#   generate <group> <count> <topic>...
generate() {
    local group=$1 count=$2
    shift 2
    local dir="$NEWS/${group//.//}"
    mkdir -p "$dir"
    printf '%s\n' "$@" | awk -v dir="$dir" -v group="$group" -v count="$count" '
    BEGIN { srand(42) }
    { topic[n++] = $0 }
    END {
        split("Ada Lovelace|Alan Turing|Grace Hopper|Ken Thompson|Dennis Ritchie|Barbara Liskov|Edsger Dijkstra|Frances Allen|Niklaus Wirth|Margaret Hamilton|Linus Torvalds|Radia Perlman", names, "|")
        split("It works for me after a reboot, but I am not sure why.|Have you checked the log file? The answer is usually in there.|I had the same problem last week and fixed it by reinstalling.|That is documented in the manual, chapter four, if I remember right.|Could you post the exact error message? It helps a lot.|This has been discussed before; search the archives for the old thread.|The newer version fixes it. The changelog mentions it on page two.|Try it with a smaller example first, then grow it step by step.|I would not do that on a production system without a backup.|Thanks, that solved it. I owe you a coffee.|My experience is the opposite, so it may depend on the hardware.|The real question is what you want to achieve in the end.", lines, "|")
        split("| - any ideas?|: a summary| (solved)| - second try| [long]", suffix, "|")
        threadlen = 6
        for (i = 1; i <= count; i++) {
            t = int((i - 1) / threadlen); k = (i - 1) % threadlen
            root = i - k
            a = 1 + (i * 7) % 12
            split(names[a], nm, " ")
            user = tolower(substr(nm[1], 1, 1) nm[2])
            host = (a % 2) ? "example.com" : "board.example.org"
            form = i % 3
            if (form == 0) from = user "@" host
            else if (form == 1) from = user "@" host " (" names[a] ")"
            else from = names[a] " <" user "@" host ">"
            subj = topic[t % n]
            round = int(t / n) % 6
            if (round > 0) subj = subj suffix[round + 1]
            if (k > 0) subj = "Re: " subj
            file = dir "/" i
            printf "Path: demo!news.example.net!not-for-mail\n" > file
            printf "From: %s\n", from > file
            printf "Newsgroups: %s\n", group > file
            printf "Subject: %s\n", subj > file
            printf "Message-ID: <%d.%s@demo.example.org>\n", i, group > file
            if (k > 0) printf "References: <%d.%s@demo.example.org>\n", i - 1, group > file
            printf "Date: Mon, %02d Nov 2026 %02d:%02d:00 GMT\n", 1 + t % 28, i % 24, (i * 13) % 60 > file
            printf "X-Newsreader: demo generator\n" > file
            printf "\n" > file
            if (k > 0) {
                printf "In article <%d.%s@demo.example.org>, %s wrote:\n", i - 1, group, prevname > file
                printf "> %s\n> %s\n>\n", prev1, prev2 > file
                if (k > 1) printf ">> %s\n", prev0 > file
                printf "\n" > file
            }
            b1 = lines[1 + (i * 5) % 12]; b2 = lines[1 + (i * 11 + 3) % 12]
            printf "%s\n%s\n", b1, b2 > file
            if (i % 17 == 0) {
                long = ""
                for (w = 0; w < 24; w++) long = long "and this line goes on without a break "
                printf "\nA long line, as some newsreaders send them: %s- the end.\n", long > file
            }
            if (i % 5 == 0) {
                printf "\n" > file
                for (p = 1; p <= 30; p++)
                    printf "%2d. %s\n", p, lines[1 + (i + p) % 12] > file
            }
            printf "\n-- \n%s\n", names[a] > file
            close(file)
            prev0 = prev1; prev1 = b1; prev2 = b2; prevname = names[a]
        }
    }'
}

write_articles() {
    article local.general 1 "Welcome to the demo board" "sysop@demo.example.org (Sys Op)" <<'EOF'
Welcome! This board carries a dozen newsgroups for you to try the reader on.

Press Enter to read the next article, b to go back, l to list the subjects
from here, and ? for help. Groups: + and - move between the groups you have
joined, j lets you choose one by name, x marks a group read and moves on.

Have fun,
  the sysop
EOF
    article local.general 2 "Re: Welcome to the demo board" "Jane Doe <jane@example.com>" "<1.local.general@demo.example.org>" <<'EOF'
Sys Op <sysop@demo.example.org> wrote:
> Welcome! This board carries a dozen newsgroups for you to try the reader on.

Thanks! Found the subject listing already. Is there a way to search?
EOF
    article local.general 3 "Re: Welcome to the demo board" "sysop@demo.example.org" "<2.local.general@demo.example.org>" <<'EOF'
Jane Doe <jane@example.com> wrote:
> Sys Op wrote:
>> Welcome! This board carries a dozen newsgroups for you to try the reader on.
>
> Thanks! Found the subject listing already. Is there a way to search?

Yes: press # on an article. It offers a pattern made from the subject;
Enter takes it, and from then on Enter, b and l only stop at articles whose
subject matches. # and # again clears the pattern.

Try "From: *jane*" to see everything Jane wrote.
EOF
    article local.general 4 "A subject line that goes on and on, much longer than any screen could ever hope to show on one line" "Long Winded <long@example.com>" <<'EOF'
The subject listing (l) cuts lines like this one at seventy characters.

Long body lines are not cut: this one is written as one single line of text, going on far beyond the eighty columns of a usual terminal, so that you can see how the reader wraps it and counts it as two screen lines when it decides where to pause the page.
EOF
    article local.general 5 "Quoting styles" "quoter@example.com (Q. Uoter)" <<'EOF'
Lines that quote someone are shown in green when a ">" comes within their
first five characters:
> a plain quote
>> a quote of a quote
  > an indented quote
jd> initials before the sign
But a line like <this> one, with "<" first, stays white.
EOF
    for n in 6 7 8 9 10; do
        article local.general $n "Board news, week $((n - 5))" "sysop@demo.example.org (Sys Op)" <<EOF
Week $((n - 5)) on the board: new groups were added, the spool was cleaned up,
and the reader got a faster subject listing.
EOF
    done

    # Two articles as today's newsreaders write them: encoded words, UTF-8 in
    # quoted-printable, a text with a file attached. The reader shows them decoded, in the
    # caller's character set (the demo caller's is UTF-8; c in the reader changes it).
    cat >"$NEWS/local/general/11" <<'EOF'
Path: demo!news.example.net!not-for-mail
From: =?UTF-8?Q?J=C3=BCrgen_M=C3=BCller?= <juergen@example.de>
Newsgroups: local.general
Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe_aus_K=C3=B6ln?=
Message-ID: <11.local.general@demo.example.org>
Date: Wed, 16 Dec 2026 10:00:00 +0100
MIME-Version: 1.0
Content-Type: text/plain; charset=UTF-8; format=flowed
Content-Transfer-Encoding: quoted-printable
User-Agent: Mozilla Thunderbird

Sch=C3=B6ne Gr=C3=BC=C3=9Fe an alle Leser dieses Brettes!

Umlaute (=C3=A4 =C3=B6 =C3=BC), das Eurozeichen (=E2=82=AC) und =E2=80=9EAnf=
=C3=BChrungszeichen=E2=80=9C kommen so an, wie der Schreiber sie meinte.
EOF
    cat >"$NEWS/local/general/12" <<'EOF'
Path: demo!news.example.net!not-for-mail
From: Ivan <ivan@example.ru>
Newsgroups: local.general
Subject: =?UTF-8?B?0J/RgNC40LLQtdGC?= - a photo
Message-ID: <12.local.general@demo.example.org>
Date: Wed, 16 Dec 2026 12:00:00 +0300
MIME-Version: 1.0
Content-Type: multipart/mixed; boundary="------------A1B2C3"

This is a multi-part message in MIME format.
--------------A1B2C3
Content-Type: text/plain; charset=UTF-8
Content-Transfer-Encoding: 8bit

Привет! The photo of our board's first server is attached.

--------------A1B2C3
Content-Type: image/png; name="server.png"
Content-Disposition: attachment; filename="server.png"
Content-Transfer-Encoding: base64

iVBORw0KGgowMTIzNDU2Nzg5

--------------A1B2C3--
EOF

    article local.sysop 1 "Rules of this board" "sysop@demo.example.org (Sys Op)" <<'EOF'
This group is moderated: you can answer the sysop by mail (m), but you cannot
post here (p and r are refused).
EOF
    article local.sysop 2 "Maintenance on Sunday" "Sys Op <sysop@demo.example.org>" <<'EOF'
The board will be down from 02:00 to 03:00 on Sunday for a disk upgrade.
EOF

    article rec.humor 1 "Why programmers confuse Halloween and Christmas" "joker@example.com (Joe Ker)" <<'EOF'
Because Oct 31 == Dec 25.
EOF
    article rec.humor 2 "Spoiler: the punch line (ROT13, press * to read)" "Riddler <riddle@example.com>" <<EOF
The question: what is the object-oriented way to become wealthy?

$(printf '%s\n' "The answer: inheritance." "And the runner-up: getting a good class." | tr 'A-Za-z' 'N-ZA-Mn-za-m')
EOF
    article rec.humor 3 "Re: Spoiler: the punch line (ROT13, press * to read)" "joker@example.com" "<2.rec.humor@demo.example.org>" <<'EOF'
Riddler <riddle@example.com> wrote:
> The question: what is the object-oriented way to become wealthy?

Groan. Press * and read it yourself, everyone.
EOF
    # More jokes, written in one go.
    awk -v dir="$NEWS/rec/humor" 'BEGIN {
        split("There are 10 kinds of people: those who read binary and those who do not.|A SQL query walks into a bar, goes up to two tables and asks: may I join you?|To understand recursion, you must first understand recursion.|I would tell you a UDP joke, but you might not get it.|There is no place like 127.0.0.1.|Why do Java programmers wear glasses? Because they do not C#.", joke, "|")
        for (n = 4; n <= 40; n++) {
            file = dir "/" n
            printf "Path: demo!news.example.net!not-for-mail\nFrom: Joe Ker <joker@example.com>\n" > file
            printf "Newsgroups: rec.humor\nSubject: Joke number %d\n", n > file
            printf "Message-ID: <%d.rec.humor@demo.example.org>\n", n > file
            printf "Date: Wed, %02d Dec 2026 12:00:00 GMT\n\n%s\n", 1 + n % 28, joke[1 + n % 6] > file
            close(file)
        }
    }'

    generate comp.os.linux.misc 320 \
        "Kernel panic after upgrade" "Which file system for a news spool?" \
        "Serial port stops after an hour" "Problems with the new serial driver" \
        "How do I set up a modem on ttyS1?" "Backups to tape: still worth it?" \
        "A very long subject line about a problem with the terminal settings that lose their raw mode after a suspend and resume" \
        "cron job runs twice" "Best editor for a slow terminal line" "Swap on a small disk"
    generate comp.lang.c 260 \
        "Why does gets() exist at all?" "Pointer to array vs array of pointers" \
        "Undefined behaviour in i = i++" "Portable way to read a line of any length" \
        "malloc returns NULL on a 64 KB machine" "Style: where do the braces go?" \
        "Is this valid C89? (a long question about declarations after statements in the middle of a block)"
    generate sci.space 200 \
        "Launch schedule for next month" "Reusable boosters: the numbers" \
        "Amateur radio contact with the station" "Why is the sky dark at night?"
    generate comp.os.os2.misc 120 \
        "Door programs under OS/2" "Problems with the new serial driver" \
        "Desktop crashes on start" "Which BBS software do you run?"
    generate rec.arts.books 30 "Favourite science fiction of the year" "Books about the history of computing"
    generate misc.forsale 15 "FS: 14.4k modem, boxed" "WTB: old terminal"
    generate alt.test 8 "test" "test, please ignore"

    article news.announce.newusers 1 "Welcome to Usenet" "Usenet Volunteers <newusers@example.org>" <<'EOF'
Usenet is a world-wide bulletin board. Read a group for a while before you
post to it, keep your signature short, and quote only what you answer.
EOF

    # An empty group: the reader says so and moves on with Enter.
    mkdir -p "$NEWS/junk"
}

# ---- help files ----------------------------------------------------------------------------

# Control codes of the help viewer.
cls() { printf '\x0c'; }                      # clear the screen
col() { printf "\\x16\\x01\\x$1"; }           # colour attribute (PC colours, hex)
blink() { printf '\x16\x02'; }                # blink until the next code
repeat() { printf "\\x19%s\\x$(printf %02x "$2")" "$1"; } # a character n times
page_check() { printf '\x04'; }               # pause here when the page is nearly full
menu() { printf '\x0fR%s ' "$1"; }            # ask until one of the letters is typed
when() { printf '\x0fU%s' "$1"; }             # the rest of the line only after that answer
chain() { printf '\x0fS%s ' "$1"; }           # go on with another file at once
run_command() { printf '\x0fC%s\n' "$1"; }        # run a command
wait_enter() { printf '\x01'; }               # "Press ENTER to continue"

title() {
    cls
    col 1e
    printf '  %-60s' "$1"
    col 07
    printf '\n'
    col 03
    repeat - 62
    printf '\n'
}

key_line() {
    col 0e
    printf '  %-12s' "$1"
    col 0b
    printf '%s\n' "$2"
}

write_help() {
    mkdir -p "$HELP"
    {
        title "VEK news reader - commands"
        key_line "Enter n" "next article (after the last one: the next joined group)"
        key_line "b  a" "previous article, this article again"
        key_line "1 to 9" "go to an article by its number"
        key_line "l" "list the subjects from here (f / s: From / Subject lines)"
        key_line "t" "list this article's thread (a number then goes to an article)"
        key_line "> <  ^" "next / previous article of the thread; the answered one"
        key_line "#  @" "search pattern from this subject; swap mark and position"
        key_line "=  *" "read on without pauses; decode a ROT13 article once"
        key_line "v" "show all header lines, on and off"
        key_line "x  +  -" "group read and on; next / previous joined group"
        key_line "g  j  u" "next group of the board; choose and join; leave this group"
        key_line "c" "your settings: screen size, prompt and more"
        key_line "p  r  m" "post, follow up, answer the author by mail"
        key_line "q" "quit"
        col 03
        repeat - 62
        printf '\n'
        col 0a
        printf '  The board'\''s clock:\n'
        run_command 'date "+  %H:%M on %A, %d %B %Y"'
        page_check
        col 0f
        printf '  Show the keys of a page pause as well? '
        col 0e
        printf '[Y/n] '
        col 07
        menu 'YN|'
        printf '\n'
        when 'Y'
        printf '  At a pause: Enter or space for more, a digit for an article number.\n'
        when '|'
        printf '  At a pause: Enter or space for more, a digit for an article number.\n'
        col 0d
        printf '  Press '
        col 0f
        blink
        printf '?'
        col 0d
        printf ' again at the next prompt for more help.\n'
        col 07
    } >"$HELP/VEK.BBS"

    {
        title "VEK news reader - more help"
        col 0b
        printf 'Search patterns (#) select the articles you move to and list:\n'
        col 0a
        printf '  Subject: *linux*    '
        col 07
        printf 'articles whose subject contains "linux"\n'
        col 0a
        printf '  From: *smith*       '
        col 07
        printf 'articles written by someone called Smith\n'
        col 0a
        printf '  *                   '
        col 07
        printf 'every article again (so does # at the pattern prompt)\n'
        printf '\nA pattern is matched against whole header lines in any letter case:\n'
        printf '"*" stands for any text and "?" for one character.\n\n'
        col 0b
        printf 'Your prompt (c, then P) may hold these codes:\n'
        col 07
        printf '  %%g group     %%n article      %%l / %%h lowest / highest\n'
        printf '  %%r left      %%p percent      %%t minutes left\n'
        printf '  %%e the escape character, for colours: %%e[1;33m is bright yellow\n\n'
        col 0b
        printf 'This help viewer itself understands codes of the board'\''s display files:\n'
        col 07
        for c in 1 2 3 4 5 6 7 9 a b c d e f; do
            col "$c"
            printf ' colour %s ' "$c"
        done
        col 07
        printf '\n'
        for n in 1 2 3 4 5 6 7 8; do
            printf '  Line %d of a long page: the More prompt below lets you go on (Y),\n' "$n"
            printf '          stop (Q), skip to the next file (N) or read on without pauses (=).\n'
        done
        col 0f
        printf '\nRead about choosing groups as well? '
        col 0e
        printf '[y/N] '
        col 07
        menu 'YN|'
        printf '\n'
        when 'Y'
        chain "$HELP/JOINING.BBS"
        printf '\n'
        col 03
        repeat = 62
        col 07
        printf '\n'
    } >"$HELP/VEKX.BBS"

    {
        title "Choosing a group"
        col 0b
        printf 'Type the name of a group and Enter to go to it and join it.\n\n'
        key_line "comp.*" "lists the groups matching a pattern, with their numbers"
        key_line "123" "goes to the group with that number in the last list"
        key_line "list" "lists the groups you have joined"
        key_line "exit" "leaves without changing the group (so does Enter alone)"
        key_line "? help" "shows this help; asking again shows more"
        col 07
    } >"$HELP/JOINING.BBS"

    {
        title "Choosing a group - more"
        col 07
        printf 'Groups you choose are joined: + and - in the reader then visit them,\n'
        printf 'and u in the reader leaves a group again.\n'
        wait_enter
    } >"$HELP/JOININGX.BBS"
}

# ---- control file, groups, the caller ------------------------------------------------------

# A DOOR32.SYS as a Linux BBS writes it for its door.
#   drop_file <file> <comm type> <descriptor> <real name> <handle> <level> <minutes> <node>
drop_file() {
    printf '%s\r\n' "$2" "$3" 38400 "Demo board" 1 "$4" "$5" "$6" "$7" 1 "$8" >"$1"
}

# The door of one telnet visitor, started for each connection with the connection as
# descriptor 3 (as systemd-socket-activate hands it over): it asks for a name of letters and
# digits, refuses anything else, and starts vek for that caller with security level 20, a
# normal caller on this board. vek must be on PATH.
write_visitor_door() {
    cat >"$DEMO/door/visitor" <<VISITOR
#!/usr/bin/env bash
export VEKDIR='$DEMO/vek' COMSPEC=/bin/sh LC_ALL=C
DOOR='$DEMO/door'
OPERATOR='$DEMO_USER'
VISITOR
    cat >>"$DEMO/door/visitor" <<'VISITOR'
printf '\r\nWelcome to the demo board.\r\nYour name (letters and digits): ' >&3
name=''
IFS= read -r -t 120 name <&3 || [ -n "$name" ] || exit 0
# Telnet commands that a client sends before the door speaks telnet, and the line end.
name=$(printf '%s' "$name" | sed -e 's/\xff\xfa[^\xf0]*\xff\xf0//g' -e 's/\xff[\xfb-\xfe].//g' \
    -e 's/\xff.//g' -e 's/\r$//')
if ! [[ $name =~ ^[A-Za-z0-9]{1,30}$ ]] || [ "${name,,}" = "${OPERATOR,,}" ]; then
    printf '\r\nSorry, a name of 1 to 30 letters and digits, please (and not the operator'"'"'s).\r\n' >&3
    exit 0
fi
drop=$(mktemp "$DOOR/visitor.XXXXXX") || exit 1
trap 'rm -f "$drop"' EXIT
# Comm type 2 (telnet) on descriptor 3, the name as handle and real name, level 20, an hour.
printf '%s\r\n' 2 3 38400 "Demo board" 1 "$name" "$name" 20 60 1 1 >"$drop"
vek -D"$drop" 3<&3 </dev/null >/dev/null
VISITOR
    chmod 755 "$DEMO/door/visitor"
}

write_setup() {
    mkdir -p "$DEMO/vek" "$DEMO/users/$DEMO_USER" "$DEMO/door" "$DEMO/spool"
    cat >"$DEMO/vek/Vek.Ctl" <<CTL
; Demo installation of the news door
UserBase: $DEMO/users
NewUsers: 1
NewsBase: $NEWS
NewsList: newsgroups
ListFormat: VEK
HelpDir: $HELP
LogFile: $DEMO/vek/vek.log
LogLevel: 5
Domain: demo.example.org
Organization: The Demo Board
SiteName: demo
SpoolDir: $DEMO/spool
DetectCharset: Yes
; No BBS last-user records: the callers' rights come from the level of their DOOR32.SYS.
SecurityLevels: 10 Twit, 20 Normal, 50 Privil, 90 Sysop
MailTransport: sendmail
CTL
    # No Editor line: posting and mail run the built-in editor veked on the caller's line.

    cat >"$DEMO/vek/newsgroups" <<'GROUPS'
# The groups of the demo board (VEK syntax).
DEFAULT /keep=500
alt.test /keep=50
comp.lang.c
comp.os.linux.misc
comp.os.os2.misc
junk /keep=50
local.general
local.sysop /mod /rpriv=Sysop /ppriv=Sysop
misc.forsale
news.announce.newusers /mod
rec.arts.books
rec.humor
sci.space
GROUPS

    # New callers get these settings and joins.
    cat >"$DEMO/vek/User.Def" <<'USER'
Rows: 24
Cols: 80
Hotkeys: 1
MoreAfterHeader: 0
Prompt: %e[1;33m%g %e[0;36m(%l-%h) %e[1;37m%n%e[0;36m, %r left, %p%% [?=help]: 
NewsGroup: local.general
USER
    printf 'local.general 0 \ncomp.os.linux.misc 0 \n' >"$DEMO/vek/Join.Def"

    cat >"$DEMO/users/$DEMO_USER/User.Vek" <<'USER'
; The demo caller's settings (c in the reader changes them)
Charset: UTF-8
ShortName: sysop
FullName: Sys Op
Rows: 24
Cols: 80
Hotkeys: 1
MoreAfterHeader: 0
Prompt: %e[1;33m%g %e[0;36m(%l-%h) %e[1;37m%n%e[0;36m, %r left, %p%% [?=help]: 
NewsGroup: local.general
USER
    cat >"$DEMO/users/$DEMO_USER/Join.Vek" <<'JOIN'
local.general 0 
comp.os.linux.misc 290 
comp.lang.c 0 
rec.humor 1 
sci.space 150 
junk 0 
local.sysop 0 
JOIN
    # The system operator at the console: comm type 0, level 90, a day.
    drop_file "$DEMO/door/sysop.sys" 0 0 "Sys Op" "$DEMO_USER" 90 1440 0
    write_visitor_door
    write_sendmail
}

# The demo's mail transfer agent: takes a message as "sendmail -t -oi" does and appends it
# to the demo's own mailbox (mbox format), so that m works in the demo and the operator can
# read the mail with  mail -f <folder>/mail/mbox  or any mail reader.
write_sendmail() {
    mkdir -p "$DEMO/bin" "$DEMO/mail"
    : >"$DEMO/mail/mbox"
    cat >"$DEMO/bin/sendmail" <<SENDMAIL
#!/bin/sh
# Demo sendmail: every message goes into $DEMO/mail/mbox; the options are ignored.
box='$DEMO/mail/mbox'
SENDMAIL
    cat >>"$DEMO/bin/sendmail" <<'SENDMAIL'
message=$(mktemp) || exit 75
trap 'rm -f "$message"' EXIT
cat >"$message" || exit 75
sender=$(sed -n '/^$/q; s/^[Ff][Rr][Oo][Mm]:[[:space:]]*\([^[:space:]]*\).*/\1/p' "$message" | head -n 1)
{
    printf 'From %s %s\n' "${sender:-MAILER-DAEMON}" "$(LC_ALL=C date '+%a %b %e %H:%M:%S %Y')"
    sed 's/^\(>*From \)/>\1/' "$message"
    echo
} >>"$box" || exit 74
SENDMAIL
    chmod 755 "$DEMO/bin/sendmail"
}

rm -rf "$DEMO"
mkdir -p "$DEMO"
write_setup
write_help
write_articles
echo "Demo installation written to $DEMO"
