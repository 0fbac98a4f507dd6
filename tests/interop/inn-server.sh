# shellcheck shell=bash
# A private INN (Debian package inn2) on loopback for the interop tests; sourced by them.
#
# Before sourcing, the test defines say, skip and fail. Then:
#   inn_prepare                   installs inn2 when missing (or skips), checks the tools
#   inn_start DIR ACTIVE_LINES    a private instance below DIR (its own inn.conf through
#                                 INNCONF, spool, database, log) with these active lines
#                                 after INN's own groups (control, junk, ...),
#                                 on a free port of 127.0.0.1: sets inn_port
#   inn_stop                      stops it and every channel program it started
#   as_news CMD...                runs a command as the user news with the instance's INNCONF
# The machine's own INN set-up is left as it was.

newsbin=/usr/lib/news/bin
innd_pid=""
inn_dir=""
inn_port=""

inn_installed() {
    [ -x "$newsbin/innd" ] && [ -x "$newsbin/innxmit" ] &&
        dpkg-query -W -f '${Status}' inn2 2>/dev/null | grep -q 'install ok installed'
}

inn_install() {
    local install_log
    install_log=$(mktemp)
    [ "$(id -u)" = 0 ] || skip "inn2 is not installed, and installing it needs root"
    command -v apt-get >/dev/null || skip "inn2 is not installed and there is no apt-get"
    say "installing inn2"
    # The package would start the machine's own server on every address: keep services from
    # starting during the install unless the machine already decides that.
    local made_policy=""
    if [ ! -e /usr/sbin/policy-rc.d ]; then
        printf '#!/bin/sh\nexit 101\n' >/usr/sbin/policy-rc.d
        chmod 755 /usr/sbin/policy-rc.d
        made_policy=1
    fi
    export DEBIAN_FRONTEND=noninteractive
    if ! apt-get install -y --no-install-recommends inn2 >>"$install_log" 2>&1; then
        if ! dpkg-query -W inn2 >/dev/null 2>&1; then
            apt-get update >>"$install_log" 2>&1
            apt-get install -y --no-install-recommends inn2 >>"$install_log" 2>&1
        fi
    fi
    # Its post-install step needs a domain in inn.conf when the host name has none.
    if ! inn_installed && [ -f /etc/news/inn.conf ]; then
        if ! grep -q '^domain:' /etc/news/inn.conf; then
            if grep -q '^#domain:' /etc/news/inn.conf; then
                sed -i 's/^#domain:.*/domain:                      localdomain/' /etc/news/inn.conf
            else
                echo 'domain:                      localdomain' >>/etc/news/inn.conf
            fi
        fi
        dpkg --configure -a >>"$install_log" 2>&1
    fi
    [ -n "$made_policy" ] && rm -f /usr/sbin/policy-rc.d
    if ! inn_installed; then
        tail -n 20 "$install_log"
        rm -f "$install_log"
        skip "inn2 cannot be installed"
    fi
    rm -f "$install_log"
}

inn_prepare() {
    inn_installed || inn_install
    command -v setpriv >/dev/null || skip "setpriv is missing"
    command -v python3 >/dev/null || skip "python3 is missing"
    [ "$(id -u)" = 0 ] || skip "running INN's tools as the news user needs root"
}

as_news() { setpriv --reuid=news --regid=news --init-groups env INNCONF="$inn_dir/etc/inn.conf" "$@"; }

inn_start() { # dir active-lines
    inn_dir=$1
    local T=$1
    inn_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    mkdir -p "$T/etc" "$T/db" "$T/run" "$T/log" "$T/http" "$T/spool/articles" "$T/spool/overview" \
        "$T/spool/incoming/tmp" "$T/spool/incoming/bad" "$T/spool/outgoing" "$T/spool/archive" \
        "$T/spool/innfeed"
    cp -r /etc/news/. "$T/etc/"
    # Every path of the instance below $T; loopback only, on a free port.
    sed -e "s|/var/spool/news|$T/spool|g" \
        -e "/^#\{0,1\}domain:/d" -e "/^#\{0,1\}bindaddress6\{0,1\}:/d" -e "/^port:/d" \
        -e "/^wireformat:/d" \
        -e "s|^pathdb:.*|pathdb: $T/db|" -e "s|^pathetc:.*|pathetc: $T/etc|" \
        -e "s|^pathlog:.*|pathlog: $T/log|" -e "s|^pathrun:.*|pathrun: $T/run|" \
        -e "s|^pathhttp:.*|pathhttp: $T/http|" -e "s|^pathhost:.*|pathhost: inn.vek.test|" \
        /etc/news/inn.conf >"$T/etc/inn.conf"
    # Articles stored as plain text files (LF line ends, no dot-stuffing): the form the reader
    # expects of a news tree.
    printf 'domain: vek.test\nbindaddress: 127.0.0.1\nport: %s\nwireformat: false\n' "$inn_port" >>"$T/etc/inn.conf"
    grep -q '^pathfilter:' "$T/etc/inn.conf" || echo "pathfilter: /etc/news/filter" >>"$T/etc/inn.conf"
    {
        cat /usr/lib/news/examples/active 2>/dev/null ||
            printf 'control 0000000000 0000000001 n\ncontrol.cancel 0000000000 0000000001 n\njunk 0000000000 0000000001 n\n'
        printf '%s\n' "$2"
    } >"$T/db/active"
    : >"$T/db/newsgroups"
    : >"$T/db/active.times"
    : >"$T/db/history"
    chown -R news:news "$T/etc" "$T/db" "$T/run" "$T/log" "$T/http" "$T/spool"
    (cd "$T/db" && as_news "$newsbin/makedbz" -i -o -s 1000) >/dev/null 2>&1 || fail "makedbz failed"

    # innd leads a process group of its own (setsid), so stopping it ends its helpers too.
    (cd / && exec setsid setpriv --reuid=news --regid=news --init-groups \
        env INNCONF="$T/etc/inn.conf" "$newsbin/innd" -f) >"$T/innd.out" 2>&1 &
    innd_pid=$!
    local up=""
    for _ in $(seq 100); do
        if INNCONF=$T/etc/inn.conf timeout 5 "$newsbin/ctlinnd" -t 2 mode 2>/dev/null | grep -q 'Server running'; then
            up=1
            break
        fi
        kill -0 "$innd_pid" 2>/dev/null || break
        sleep 0.2
    done
    [ -n "$up" ] || fail "innd did not start"
    python3 - "$inn_port" <<'EOF' || fail "innd does not answer on 127.0.0.1"
import socket, sys
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=10)
greeting = s.recv(512).decode("latin-1")
s.close()
assert greeting.startswith("200") or greeting.startswith("201"), greeting
EOF
    say "innd running (pid $innd_pid) on 127.0.0.1:$inn_port only"
}

inn_stop() {
    [ -n "$innd_pid" ] || return 0
    if kill -0 "$innd_pid" 2>/dev/null; then
        INNCONF=$inn_dir/etc/inn.conf timeout 10 "$newsbin/ctlinnd" -t 5 shutdown "test done" \
            >/dev/null 2>&1
        for _ in $(seq 50); do
            kill -0 "$innd_pid" 2>/dev/null || break
            sleep 0.1
        done
    fi
    # innd leads its own process group: this also ends any channel program it started.
    kill -9 -- "-$innd_pid" 2>/dev/null
    wait "$innd_pid" 2>/dev/null
    innd_pid=""
}
