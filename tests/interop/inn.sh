#!/bin/bash
# Interop with a real news server: INN (Debian package inn2), run privately on loopback.
#
#   tests/interop/inn.sh [BUILD_DIR]        (default: build)
#
# Both ways:
#  - vek reads INN's own spool: NewsBase at INN's tradspool, NewsList at INN's active file
#    (ListFormat: TRN). Articles that INN accepted from its own rnews are shown and listed,
#    and j and g find INN's groups.
#  - articles posted with vekpost (through vek's p and r, the way a caller posts) reach INN:
#    the queue file vekpost wrote is handed to INN's innxmit for 127.0.0.1, INN accepts every
#    article, and INN's grephistory and sm find them by Message-ID; vek then shows them
#    from INN's spool.
#
# The server is a private instance (its own inn.conf through INNCONF, its own spool, database
# and port in a temporary folder), so the machine's INN set-up is left as it was. Whatever
# happens, no server is left running (trap). When inn2 is not installed and cannot be, the
# script prints a SKIP line and exits 0.
set -u

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
case $build in /*) ;; *) build=$root/$build ;; esac
bin=$build/bin

T=""

say() { echo "interop: $*"; }
skip() {
    echo "SKIP: interop test with INN: $*"
    exit 0
}

dump_logs() {
    [ -n "$T" ] || return
    for f in "$T"/log/errlog "$T"/log/news "$T"/innd.out "$T"/door/vek.log "$T"/post/vekpost.log \
        "$T"/screen.stdout; do
        if [ -s "$f" ]; then
            echo "---- $f (last lines) ----"
            tail -n 40 "$f"
        fi
    done
}

fail() {
    echo "FAIL: interop test with INN: $*"
    dump_logs
    exit 1
}

. "$here/inn-server.sh"

cleanup() {
    inn_stop
    if [ -n "$T" ] && [ -z "${KEEP_INTEROP:-}" ]; then
        rm -rf "$T"
    elif [ -n "$T" ]; then
        echo "interop: kept $T"
    fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

[ -x "$bin/vek" ] && [ -x "$bin/vekpost" ] || fail "the programs are not built in $bin"
inn_prepare
command -v rnews >/dev/null || skip "rnews is missing"

T=$(mktemp -d /tmp/vek-interop.XXXXXX)
chmod 755 "$T"
say "private INN in $T"
inn_start "$T" "vek.interop.misc 0000000000 0000000001 y
vek.interop.talk 0000000000 0000000001 y"
port=$inn_port

# ---- INN takes test articles from its own rnews ------------------------------------------

run_id=$$.$(date +%s)
date_now=$(LC_ALL=C date -u '+%a, %d %b %Y %H:%M:%S +0000')
batch=$T/feed.batch
: >"$batch"
add_article() { # group subject message-id body [references]
    local f=$T/article.tmp
    local refs=""
    [ -n "${5:-}" ] && refs="References: $5
"
    printf 'Path: feeder.vek.test!not-for-mail\nFrom: Alice Example <alice@feeder.vek.test>\nNewsgroups: %s\nSubject: %s\nMessage-ID: %s\nDate: %s\n%s\n%s\n' \
        "$1" "$2" "$3" "$date_now" "$refs" "$4" >"$f"
    printf '#! rnews %d\n' "$(stat -c %s "$f")" >>"$batch"
    cat "$f" >>"$batch"
    rm -f "$f"
}
# The first article ends a long thread: a References field of 36 IDs (about 1,500
# characters), folded the way newsreaders fold it. The door's follow-up answers it.
thread_refs=""
thread_ids=()
for i in $(seq 1 36); do
    id="<thread-$i.$run_id@feeder.vek.test>"
    thread_ids+=("$id")
    if [ -z "$thread_refs" ]; then
        thread_refs=$id
    elif [ $((i % 3)) = 0 ]; then
        thread_refs="$thread_refs
	$id"
    else
        thread_refs="$thread_refs $id"
    fi
done
add_article vek.interop.misc "Interop article one" "<one.$run_id@feeder.vek.test>" "The first article, fed by rnews." "$thread_refs"
add_article vek.interop.misc "Interop article two" "<two.$run_id@feeder.vek.test>" "> a quoted line
The second article."
add_article vek.interop.misc "Interop article three" "<three.$run_id@feeder.vek.test>" "The third article."
add_article vek.interop.talk "Talk in the other group" "<talk.$run_id@feeder.vek.test>" "Another group of INN."
chown news "$batch"
as_news rnews -N -r 127.0.0.1 -P "$port" "$batch" || fail "rnews could not feed INN"
for id in one three talk; do
    as_news "$newsbin/grephistory" "<$id.$run_id@feeder.vek.test>" >/dev/null 2>&1 ||
        fail "INN did not accept the article <$id.$run_id@feeder.vek.test>"
done
spool=$T/spool/articles
[ -f "$spool/vek/interop/misc/3" ] && [ -f "$spool/vek/interop/talk/1" ] ||
    fail "INN's tradspool does not hold the fed articles"
say "INN accepted 4 articles from rnews; they are in its tradspool"

# ---- the door: vek reads INN's spool, vekpost posts into an outgoing tree ----------------

door=$T/door
post=$T/post
mkdir -p "$door/users" "$door/help" "$post/news" "$post/spool" "$T/wrap"
cp "$root"/examples/*.BBS "$door/help/"
# The list file names are taken relative to VEKDIR: a link brings INN's active file in.
ln -s "$T/db/active" "$door/active"
ln -s "$T/db/active" "$post/active"
cat >"$door/Vek.Ctl" <<EOF
; The reader reads INN's spool directly.
UserBase: $door/users
NewUsers: 1
NewsBase: $spool
NewsList: active
ListFormat: TRN
HelpDir: $door/help
LogFile: $door/vek.log
LogLevel: 6
Domain: bbs.vek.test
EOF
cat >"$post/Vek.Ctl" <<EOF
; vekpost stores into an outgoing tree of its own and queues for INN.
UserBase: $door/users
NewsBase: $post/news
NewsList: active
ListFormat: TRN
LogFile: $post/vekpost.log
LogLevel: 6
Domain: bbs.vek.test
SiteName: vekbbs
Organization: Interop test BBS
SpoolDir: $post/spool
Editor: $T/editor.sh %F
EOF
printf 'inn /batch=outgoing vek.*\n' >"$post/Feeds"
printf 'Rows: 24\nCols: 80\nPrompt: %%g %%n> \nNewsGroup: vek.interop.misc\nCharset: UTF-8\n' >"$door/User.Def"
printf 'vek.interop.misc 0\nvek.interop.talk 0\n' >"$door/Join.Def"
# The caller's editor: names the group and writes a line under the template; a follow-up
# gets a Subject and a line in UTF-8 (the caller's charset).
cat >"$T/editor.sh" <<'EOF'
#!/bin/sh
sed -i 's/^Newsgroups: .*/Newsgroups: vek.interop.misc/' "$1"
if grep -q '^Subject: Re: ' "$1"; then
    sed -i 's/^Subject: Re: .*/& \xe2\x80\x93 Gr\xc3\xbc\xc3\x9fe/' "$1"
    printf 'Gr\303\274\303\237e aus der Mailbox, \303\240 bient\303\264t.\n' >>"$1"
else
    printf 'Hello INN, this is the news door speaking.\n' >>"$1"
fi
EOF
# vek finds vekpost on PATH: this one points it at the poster's control file.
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

# g goes to the group after vek.interop.talk in INN's active file, in byte order, or wraps.
names=$(cut -d' ' -f1 "$T/db/active" | LC_ALL=C sort)
after_talk=$(printf '%s\n' "$names" | awk '$0 == "vek.interop.talk" { if (getline next_name > 0) print next_name; exit }')
[ -n "$after_talk" ] || after_talk=$(printf '%s\n' "$names" | head -n 1)

door_run read group=vek.interop.misc other=vek.interop.talk after_other="$after_talk" \
    subject1="Interop article one" subject2="Interop article two" \
    subject3="Interop article three" subject_other="Talk in the other group" ||
    fail "vek could not read INN's spool"

new_subject="Posted through the door $run_id"
door_run post group=vek.interop.misc new_subject="$new_subject" ||
    fail "vek and vekpost could not post"

queue=$post/spool/outgoing/inn
[ -f "$queue" ] || fail "vekpost wrote no queue file $queue"
lines=$(wc -l <"$queue")
[ "$lines" = 2 ] || fail "the queue file has $lines lines, not 2"
mids=()
paths=()
while IFS= read -r path; do
    paths+=("$path")
    case $path in "$post/news/vek/interop/misc/"[0-9]*) ;; *) fail "queue line is not a stored article's full path: $path" ;; esac
    [ -f "$path" ] || fail "queued article $path does not exist"
    mid=$(sed -n 's/^Message-ID: //p' "$path" | head -n 1)
    [ -n "$mid" ] || fail "queued article $path has no Message-ID"
    mids+=("$mid")
done <"$queue"
say "vekpost queued 2 articles: ${mids[*]}"

# ---- innxmit hands the queue to INN ------------------------------------------------------

chown -R news "$post/spool"
chmod -R a+rX "$post/news"
xmit=$(as_news "$newsbin/innxmit" -v -P "$port" 127.0.0.1 "$queue" 2>&1) || {
    echo "$xmit"
    fail "innxmit failed"
}
echo "$xmit" | grep 'stats'
echo "$xmit" | grep -q 'offered 2 accepted 2 refused 0 rejected 0' ||
    fail "INN did not accept every article: $xmit"
for mid in "${mids[@]}"; do
    token=$(as_news "$newsbin/grephistory" "$mid" 2>/dev/null) || fail "INN's history lacks $mid"
    as_news "$newsbin/sm" "$token" | grep -q "^Message-ID: $mid" || fail "INN's spool lacks $mid"
    as_news "$newsbin/sm" "$token" | grep -q '^Path: .*vekbbs' || fail "$mid did not come from the door"
done
say "INN accepted both articles; grephistory and sm find them by Message-ID"

# ---- the non-ASCII follow-up to the long thread, as stored and as INN keeps it -----------

followup=""
for path in "${paths[@]}"; do # innxmit has emptied the queue file
    if grep -q '^References:' "$path"; then followup=$path; fi
done
[ -n "$followup" ] || fail "no queued article carries References"
for line in 'MIME-Version: 1.0' 'Content-Type: text/plain; charset=UTF-8' \
    'Content-Transfer-Encoding: 8bit'; do
    grep -qxF "$line" "$followup" || fail "the follow-up lacks \"$line\""
done
grep -q '^Subject: Re: Interop article one =?UTF-8?Q?' "$followup" ||
    fail "the follow-up's Subject is not encoded: $(grep '^Subject:' "$followup")"
grep -q "$(printf 'Gr\xc3\xbc\xc3\x9fe aus der Mailbox')" "$followup" ||
    fail "the follow-up's body is not stored as typed"
# References: unfolded, whole IDs, at most 998 characters, the thread's first ID and the
# last three (two of the thread and the answered article) kept.
refs=$(sed -n '/^References:/,/^[^ \t]/p' "$followup" | sed '$d' | tr -d '\n')
[ ${#refs} -le 998 ] || fail "the References field has ${#refs} characters"
read -ra got <<<"${refs#References:}"
[ "${got[0]}" = "${thread_ids[0]}" ] || fail "References does not begin with the thread's first ID"
[ "${got[-1]}" = "<one.$run_id@feeder.vek.test>" ] && [ "${got[-2]}" = "${thread_ids[35]}" ] &&
    [ "${got[-3]}" = "${thread_ids[34]}" ] || fail "References does not end with the last three IDs"
for id in "${got[@]}"; do
    case $id in "<"*"@feeder.vek.test>") ;; *) fail "References holds a cut ID: $id" ;; esac
done
awk 'length($0) > 998 { bad = 1 } END { exit bad }' "$followup" || fail "a line of the follow-up is too long"
# INN keeps the article unchanged: every header line but Path, and the body byte for byte.
mid=$(sed -n 's/^Message-ID: //p' "$followup")
token=$(as_news "$newsbin/grephistory" "$mid" 2>/dev/null) || fail "INN's history lacks $mid"
as_news "$newsbin/sm" "$token" | tr -d '\r' >"$T/inn_copy"
sed -n '2,/^$/p' "$followup" | while IFS= read -r line; do
    grep -qxF -- "$line" "$T/inn_copy" || { echo "$line"; exit 1; }
done >"$T/missing" || fail "INN's copy lacks the header line $(cat "$T/missing")"
cmp -s <(sed '1,/^$/d' "$followup") <(sed '1,/^$/d' "$T/inn_copy") ||
    fail "INN's copy of the follow-up has another body"
say "INN took the non-ASCII follow-up to the long thread unchanged (${#got[@]} References)"

door_run check-posted group=vek.interop.misc new_subject="$new_subject" ||
    fail "vek does not show the posted article from INN's spool"

inn_stop
say "server stopped"
echo "PASS: interop test with INN (both ways)"
