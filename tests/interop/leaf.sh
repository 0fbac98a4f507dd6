#!/bin/bash
# A leaf site with a real upstream: INN (Debian package inn2) on loopback stands in for the
# board's NNTP provider, the board runs examples/leaf/ (suck, lmove and rpost of the Debian
# package suck) and no news server of its own.
#
#   tests/interop/leaf.sh [BUILD_DIR]        (default: build)
#
# Checked: the group table seeded from the upstream's list keeps the moderation flag; an
# article posted on the upstream is filed in the upstream's order (a cross-post as a hard
# link) and read by a caller after a pull; a caller's new article and follow-up reach the
# upstream after a push, their bodies byte for byte (an article the upstream has already
# counts as sent); a push that cannot reach the upstream, and a pull that cannot or whose
# filing fails, loses nothing; an article the upstream refuses stays, listed with its answer;
# the next pull brings no duplicate; a moderated group stays moderated.
#
# Whatever happens, no server is left running (trap). When inn2 or suck is not installed and
# cannot be, the script prints a SKIP line and exits 0.
set -u

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
case $build in /*) ;; *) build=$root/$build ;; esac
bin=$build/bin
leaf=$root/examples/leaf

T=""

say() { echo "leaf: $*"; }
skip() {
    echo "SKIP: leaf-site test with INN: $*"
    exit 0
}
dump_logs() {
    [ -n "$T" ] || return
    for f in "$T"/inn/log/errlog "$T"/inn/log/news "$T"/door/vek.log "$T"/post/vekpost.log \
        "$T"/screen.stdout "$T"/site/leaf/pull/suck.out "$T"/site/leaf/pull/lmove.out \
        "$T"/site/leaf/push.errors; do
        if [ -s "$f" ]; then
            echo "---- $f (last lines) ----"
            tail -n 30 "$f"
        fi
    done
}
fail() {
    echo "FAIL: leaf-site test with INN: $*"
    dump_logs
    exit 1
}

. "$here/inn-server.sh"

cleanup() {
    inn_stop
    if [ -n "$T" ] && [ -z "${KEEP_INTEROP:-}" ]; then
        rm -rf "$T"
    elif [ -n "$T" ]; then
        echo "leaf: kept $T"
    fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

[ -x "$bin/vek" ] && [ -x "$bin/vekpost" ] || fail "the programs are not built in $bin"
inn_prepare
if ! command -v suck >/dev/null || ! command -v lmove >/dev/null || ! command -v rpost >/dev/null ||
    ! command -v testhost >/dev/null; then
    command -v apt-get >/dev/null || skip "suck is not installed and there is no apt-get"
    say "installing suck"
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends suck >/dev/null 2>&1 ||
        { apt-get update >/dev/null 2>&1 &&
            DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends suck >/dev/null 2>&1; } ||
        skip "suck cannot be installed"
fi
command -v flock >/dev/null || skip "flock is missing"

T=$(mktemp -d /tmp/vek-leaf.XXXXXX)
chmod 755 "$T"
inn_start "$T/inn" "vek.leaf.misc 0000000000 0000000001 y
vek.leaf.talk 0000000000 0000000001 y
vek.leaf.mod 0000000000 0000000001 m
other.group 0000000000 0000000001 y"
port=$inn_port

# ---- the board's set-up, as docs/door-setup.md describes it ------------------------------

site=$T/site
door=$T/door
post=$T/post
mkdir -p "$site" "$door/users" "$door/help" "$post" "$T/wrap"
cat >"$site/leaf.conf" <<EOF
UPSTREAM=127.0.0.1
PORT=$port
NEWSGROUPS='vek.leaf.*'
FIRST_PULL=100
LEAFDIR=$site/leaf
NEWSBASE=$site/news
ACTIVE=$site/active
OUTGOING=$site/outgoing
QUEUE=$site/spool/leaf/upstream
QUEUE_SETTLE=0
EOF
cp "$root"/examples/*.BBS "$door/help/"
cat >"$door/Vek.Ctl" <<EOF
UserBase: $door/users
NewUsers: 1
NewsBase: $site/news
NewsList: $site/active
ListFormat: TRN
HelpDir: $door/help
LogFile: $door/vek.log
LogLevel: 6
Domain: bbs.vek.test
EOF
# The poster: its own outgoing tree without a keep count, the same active file, one feed.
cat >"$post/Vek.Ctl" <<EOF
UserBase: $door/users
NewsBase: $site/outgoing
NewsList: $site/active
ListFormat: TRN
LogFile: $post/vekpost.log
LogLevel: 6
Domain: bbs.vek.test
SiteName: vekbbs
SpoolDir: $site/spool
Editor: $T/editor.sh %F
EOF
printf 'upstream /batch=leaf *\n' >"$post/Feeds"
printf 'Rows: 24\nCols: 80\nPrompt: %%g %%n> \nNewsGroup: vek.leaf.misc\nCharset: UTF-8\n' >"$door/User.Def"
printf 'vek.leaf.misc 0\nvek.leaf.talk 0\nvek.leaf.mod 0\n' >"$door/Join.Def"
# The caller's text: lines that dot-stuffing, blanks at line ends and 8-bit bytes would show.
cat >"$T/editor.sh" <<'EOF'
#!/bin/sh
if grep -q '^Subject: Re: ' "$1"; then
    printf 'Gr\303\274\303\237e vom Blatt.\n.\n..two dots\n' >>"$1"
else
    printf 'Hello upstream.\n.a line that begins with a dot\ntrailing blanks  \n\ttab\n' >>"$1"
fi
EOF
cat >"$T/wrap/vekpost" <<EOF
#!/bin/sh
VEKDIR=$post
export VEKDIR
exec "$bin/vekpost" "\$@"
EOF
chmod 755 "$T/editor.sh" "$T/wrap/vekpost"

door_run() { # scenario key=value...
    VEKDIR=$door COMSPEC=/bin/sh PATH="$T/wrap:$PATH" timeout 120 \
        python3 "$here/door.py" "$bin" "$@" user=jdoe screen_log="$T/screen"
}
body_of() { sed '1,/^$/d' "$1"; }
# The article with this Message-ID in INN's spool, as INN keeps it.
upstream_copy() {
    local token
    token=$(as_news "$newsbin/grephistory" "$1" 2>/dev/null) || return 1
    as_news "$newsbin/sm" "$token" | tr -d '\r'
}
files_in() { find "$1" -type f 2>/dev/null | wc -l; }

# ---- seeding: the upstream's groups, moderation flag kept --------------------------------

"$leaf/leaf-seed" "$site/leaf.conf" || fail "leaf-seed failed"
[ "$(cut -d' ' -f1 "$site/active" | sort | tr '\n' ' ')" = "vek.leaf.misc vek.leaf.mod vek.leaf.talk " ] ||
    fail "the seeded table is not the three vek.leaf groups: $(cat "$site/active")"
grep -qx 'vek.leaf.mod 0000000000 0000000001 m' "$site/active" || fail "the moderation flag was lost"

# ---- the upstream's articles reach the reader in the upstream's order --------------------

run_id=$$.$(date +%s)
date_now=$(LC_ALL=C date -u '+%a, %d %b %Y %H:%M:%S +0000')
upstream_post() { # newsgroups subject id body
    printf 'From: Alice <alice@up.vek.test>\nNewsgroups: %s\nSubject: %s\nMessage-ID: %s\nDate: %s\n\n%s\n' \
        "$1" "$2" "$3" "$date_now" "$4" | rpost 127.0.0.1 -N "$port" -M >/dev/null 2>&1 ||
        fail "the upstream refused $3"
}
upstream_post vek.leaf.misc "Leaf first $run_id" "<u1.$run_id@up.vek.test>" "The first article upstream."
upstream_post vek.leaf.misc,vek.leaf.talk "Leaf cross-post $run_id" "<u2.$run_id@up.vek.test>" "In two groups."
upstream_post vek.leaf.misc "Leaf third $run_id" "<u3.$run_id@up.vek.test>" "The third."

# A pull that cannot reach the upstream changes nothing.
sed "s/^PORT=.*/PORT=1/" "$site/leaf.conf" >"$site/unreachable.conf"
"$leaf/leaf-pull" "$site/unreachable.conf" >/dev/null 2>&1 && fail "a pull from an unreachable upstream reported success"
[ "$(files_in "$site/news")" = 0 ] || fail "a failed pull filed articles"

# A pull whose filing fails keeps what it fetched for the next run (an lmove that fails).
mkdir -p "$T/broken"
printf '#!/bin/sh\necho "lmove: failing on purpose" >&2\nexit 255\n' >"$T/broken/lmove"
chmod 755 "$T/broken/lmove"
PATH="$T/broken:$PATH" "$leaf/leaf-pull" "$site/leaf.conf" >/dev/null 2>&1 &&
    fail "a pull whose lmove failed reported success"
[ "$(files_in "$site/news")" = 0 ] || fail "a pull whose lmove failed filed articles"
[ "$(files_in "$site/leaf/pull/inbox")" = 3 ] || fail "a pull whose lmove failed did not keep the articles"

active_inode=$(stat -c %i "$site/active")
"$leaf/leaf-pull" "$site/leaf.conf" || fail "leaf-pull failed"
misc=$site/news/vek/leaf/misc
for n in 1 2 3; do
    grep -q "^Message-ID: <u$n.$run_id@up.vek.test>" "$misc/$n" 2>/dev/null ||
        fail "article $n of vek.leaf.misc is not the upstream's article $n"
done
[ "$(stat -c %i "$misc/2")" = "$(stat -c %i "$site/news/vek/leaf/talk/1")" ] ||
    fail "the cross-post is not one file linked into both groups"
[ "$(stat -c %i "$site/active")" != "$active_inode" ] || fail "the active file was not replaced by a rename"
ls "$site" | grep -q '^active\.' && fail "a temporary active file was left beside it: $(ls "$site")"
say "pulled 3 articles in the upstream's order; the cross-post is a hard link"

door_run check-posted group=vek.leaf.misc new_subject="Leaf third $run_id" \
    body="The first article upstream." || fail "the caller cannot read the pulled articles"

# ---- the caller's articles go out ---------------------------------------------------------

door_run post group=vek.leaf.misc new_subject="Leaf door post $run_id" ||
    fail "vek and vekpost could not post"
queue=$site/spool/leaf/upstream
[ "$(grep -c . "$queue" 2>/dev/null)" = 2 ] || fail "the queue does not name the two articles"
mkdir -p "$T/posted"
mids=()
while IFS= read -r path; do
    mid=$(sed -n 's/^Message-ID: //p' "$path" | head -n 1)
    mids+=("$mid")
    cp "$path" "$T/posted/${#mids[@]}"
done <"$queue"

# A push that cannot reach the upstream keeps everything; what is posted meanwhile joins it.
"$leaf/leaf-push" "$site/unreachable.conf" >/dev/null 2>&1 && fail "a push to an unreachable upstream reported success"
[ "$(grep -c . "$queue.sending")" = 2 ] || fail "the failed push did not keep the renamed queue"
[ "$(files_in "$site/outgoing")" = 2 ] || fail "the failed push lost articles"
# The poster's expiry run keeps what the renamed queue names.
VEKDIR=$post "$bin/vekpost" -e >/dev/null || fail "vekpost -e failed"
[ "$(files_in "$site/outgoing")" = 2 ] || fail "the expiry run removed queued articles"
door_run post group=vek.leaf.misc new_subject="Leaf while away $run_id" followup=no ||
    fail "vek and vekpost could not post again"
path=$(cat "$queue")
mids+=("$(sed -n 's/^Message-ID: //p' "$path" | head -n 1)")
cp "$path" "$T/posted/${#mids[@]}"
say "an unreachable upstream kept the queue; a third article joined it"

# An article the upstream refuses (a header line only a server may write, put there by
# hand: the poster drops such lines).
mkdir -p "$site/outgoing/vek/leaf/talk"
bad=$site/outgoing/vek/leaf/talk/99
printf 'Path: vekbbs\nFrom: jdoe@bbs.vek.test\nNewsgroups: vek.leaf.talk\nSubject: Refused\nMessage-ID: <bad.%s@bbs.vek.test>\nDate: %s\nNNTP-Posting-Host: forged\n\nRefused.\n' \
    "$run_id" "$date_now" >"$bad"
echo "$bad" >>"$queue"
# And a second copy of the caller's first article, queued after it: the upstream has it by
# then, and it counts as sent.
dup=$site/outgoing/vek/leaf/talk/98
cp "$T/posted/1" "$dup"
echo "$dup" >>"$queue"

"$leaf/leaf-push" "$site/leaf.conf" || fail "leaf-push failed"
for i in 1 2 3; do
    upstream_copy "${mids[$((i - 1))]}" >"$T/upstream.$i" || fail "the upstream lacks ${mids[$((i - 1))]}"
    cmp -s <(body_of "$T/posted/$i") <(body_of "$T/upstream.$i") ||
        fail "the upstream's copy of ${mids[$((i - 1))]} has another body"
done
[ -f "$bad" ] || fail "the refused article was removed"
[ ! -e "$dup" ] || fail "the article the upstream had already was kept"
grep -q "$dup" "$site/spool/leaf/upstream.refused" && fail "the article the upstream had already is listed as refused"
grep -q "^$bad	441 " "$site/spool/leaf/upstream.refused" ||
    fail "the refusal is not listed with the upstream's answer: $(cat "$site/spool/leaf/upstream.refused" 2>&1)"
[ "$(files_in "$site/outgoing")" = 1 ] || fail "sent articles are left in the outgoing tree: $(find "$site/outgoing" -type f)"
[ ! -e "$queue" ] && [ ! -e "$queue.sending" ] || fail "queue files are left after the push"
say "the upstream took 3 articles, bodies byte for byte, and had one; the refused one is listed with its answer"

# ---- the next pulls bring each article once ------------------------------------------------

"$leaf/leaf-pull" "$site/leaf.conf" || fail "the second pull failed"
i=0
for mid in "${mids[@]}"; do
    i=$((i + 1))
    found=$(grep -rlxF "Message-ID: $mid" "$site/news")
    [ "$(echo "$found" | grep -c .)" = 1 ] || fail "$mid is not once in the reading tree: $found"
    cmp -s <(body_of "$T/posted/$i") <(body_of "$found") || fail "the pulled copy of $mid has another body"
done
[ "$(files_in "$misc")" = 6 ] || fail "vek.leaf.misc holds $(files_in "$misc") articles, not 6"
"$leaf/leaf-pull" "$site/leaf.conf" || fail "the third pull failed"
[ "$(files_in "$site/news")" = 7 ] || fail "a pull without news changed the tree"
door_run check-posted group=vek.leaf.misc new_subject="Leaf while away $run_id" ||
    fail "the caller does not see the posted article after the pull"

# ---- a moderated group stays moderated -----------------------------------------------------

"$leaf/leaf-seed" "$site/leaf.conf" >/dev/null || fail "seeding again failed"
grep -q '^vek.leaf.mod [0-9]* [0-9]* m$' "$site/active" || fail "vek.leaf.mod lost its flag: $(cat "$site/active")"
door_run moderated group=vek.leaf.mod || fail "the moderated group is not moderated for the caller"

inn_stop
say "server stopped"
echo "PASS: leaf-site test with INN"
