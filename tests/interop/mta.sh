#!/bin/bash
# Interop with a real mail transfer agent: vekmail hands a mail reply to exim (Debian package
# exim4-daemon-light, which scripts/test.sh installs) through its sendmail interface, and exim
# delivers it into a local mailbox.
#
#   tests/interop/mta.sh [BUILD_DIR]        (default: build)
#
# The control file says "MailTransport: sendmail"; the sendmail that vekmail finds first on
# PATH starts the real exim with a private configuration (-C): its own spool, log and mailbox
# in a temporary folder, every address delivered into that mailbox. No daemon is started and
# nothing goes over a network; exim's own delivery process ends by itself, and the script
# waits for it. Shown: the addressees come from the To and Cc lines (-t), a line holding a
# single dot stays text (-oi), and the header, quote and signature arrive as vekmail wrote
# them. When exim is not installed, or the script is not run as root (exim gives a private
# configuration its own user only when root starts it), it prints a SKIP line and exits 0.
set -u

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
case $build in /*) ;; *) build=$root/$build ;; esac
bin=$build/bin
exim=/usr/sbin/exim4

T=""
say() { echo "mta: $*"; }
skip() {
    echo "SKIP: interop test with a mail transfer agent: $*"
    exit 0
}
fail() {
    echo "FAIL: interop test with a mail transfer agent: $*"
    for f in "$T"/log/mainlog "$T"/log/paniclog "$T"/vek/vek.log "$T"/screen "$T"/mailbox; do
        if [ -s "$f" ]; then
            echo "---- $f (last lines) ----"
            tail -n 40 "$f"
        fi
    done
    exit 1
}
cleanup() {
    if [ -n "$T" ] && [ -z "${KEEP_INTEROP:-}" ]; then
        rm -rf "$T"
    elif [ -n "$T" ]; then
        say "kept $T"
    fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

[ -x "$bin/vekmail" ] || fail "vekmail is not built in $bin"
[ -x "$exim" ] || skip "exim4 is not installed (scripts/test.sh installs exim4-daemon-light)"
[ "$(id -u)" = 0 ] || skip "a private exim configuration needs root"
exim_user=$("$exim" -bP exim_user 2>/dev/null | sed -n 's/^exim_user = //p')
[ -n "$exim_user" ] || skip "exim does not name its user"

T=$(mktemp -d /tmp/vek-mta.XXXXXX)
# exim writes its spool, log and the mailbox as its own user.
chmod 1777 "$T"
mkdir -p "$T/spool" "$T/log" "$T/bin" "$T/vek" "$T/news" "$T/users/sysop"
chmod 777 "$T/spool" "$T/log"

cat >"$T/exim.conf" <<CONF
# Private: nothing of the machine's mail set-up is used or changed.
keep_environment =
primary_hostname = vek.test
qualify_domain = vek.test
spool_directory = $T/spool
log_file_path = $T/log/%slog
exim_path = $exim
begin routers
everyone:
  driver = accept
  transport = mailbox
begin transports
mailbox:
  driver = appendfile
  file = $T/mailbox
  user = $exim_user
  create_file = anywhere
  mode = 0644
begin retry
* * F,1m,1m
CONF
# The sendmail on PATH: the real exim, pointed at the private configuration.
printf '#!/bin/sh\nexec %s -C %s "$@"\n' "$exim" "$T/exim.conf" >"$T/bin/sendmail"
# The editor adds a line holding a single dot, and one after it.
printf '#!/bin/sh\nprintf %s >>"$1"\n' "'.\\nafter the dot\\n'" >"$T/bin/editor"
chmod 755 "$T/bin/sendmail" "$T/bin/editor"

cat >"$T/vek/Vek.Ctl" <<CTL
UserBase: $T/users
NewsBase: $T/news
Domain: example.org
LogFile: $T/vek/vek.log
LogLevel: 5
Editor: $T/bin/editor %F
MailTransport: sendmail
CTL
printf 'ShortName: sysop\nFullName: Sys Op\n' >"$T/users/sysop/User.Vek"
cat >"$T/answered" <<'ARTICLE'
Path: far!away
From: Joe Bloggs <joe@example.com>
Cc: ann@example.net
Subject: Lunch
Message-ID: <1@example.com>

See you at noon.
ARTICLE

say "vekmail hands a reply to exim's sendmail"
(cd "$T" && env -i VEKDIR="$T/vek" COMSPEC=/bin/sh TZ=UTC HOME="$T" \
    PATH="$T/bin:$bin:/usr/bin:/bin" "$bin/vekmail" -usysop -p0 "-f$T/answered") \
    <<<"s" >"$T/screen" 2>&1
status=$?
[ $status = 0 ] || fail "vekmail ended with $status"
grep -q "Sending message" "$T/screen" || fail "vekmail did not send"
grep -q "could not be sent" "$T/screen" && fail "exim refused the message"

# exim delivers in a process of its own: wait for both addressees.
for _ in $(seq 100); do
    [ "$(grep -c ' => ' "$T/log/mainlog" 2>/dev/null)" -ge 2 ] &&
        [ "$(grep -c ' Completed' "$T/log/mainlog" 2>/dev/null)" -ge 1 ] && break
    sleep 0.1
done
[ -s "$T/mailbox" ] || fail "nothing was delivered"
grep -q '=> joe <joe@example.com>' "$T/log/mainlog" || fail "not delivered to the To address"
grep -q '=> ann <ann@example.net>' "$T/log/mainlog" || fail "not delivered to the Cc address"

# One copy per addressee, each the whole message.
copies=$(grep -c '^From: *sysop@example.org (Sys Op)$' "$T/mailbox")
[ "$copies" = 2 ] || fail "$copies copies in the mailbox, not 2"
for line in 'To:      joe@example.com (Joe Bloggs)' 'Cc:      ann@example.net' \
    'Subject: Re: Lunch' 'joe@example.com (Joe Bloggs) writes:' '>See you at noon.' \
    '.' 'after the dot' '----------------------------' 'sysop@example.org'; do
    [ "$(grep -cxF -- "$line" "$T/mailbox")" = 2 ] || fail "line '$line' not in both copies"
done
[ -z "$(ls -A "$T/spool/input" 2>/dev/null)" ] || fail "exim kept the message queued"
# The message file is gone and nothing was kept as undelivered.
[ -z "$(ls "$T/users/sysop" | grep -v -e '^User\.' -e '^Join\.')" ] ||
    fail "left in the caller's folder: $(ls "$T/users/sysop")"

say "delivered to both addressees through exim's sendmail interface"
echo "ok: interop test with a mail transfer agent"
