#!/usr/bin/env bash
# Builds the programs, writes a small demo installation under ./demo and starts the reader
# on it at the local console. Installs what is missing on Debian.
#
#   scripts/demo.sh          build, write ./demo (anew), start vek
#   scripts/demo.sh --keep   keep an existing ./demo (the caller's settings and joins)
#   scripts/demo.sh --telnet [port]
#                            the demo board behind a listener on 127.0.0.1 (port 2323):
#                            every connection is asked for a name and gets its own door as
#                            a normal caller (level 20), who cannot read local.sysop; try
#                            `telnet 127.0.0.1 2323`
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
TOP=$PWD
DEMO=$TOP/demo
BUILD=$TOP/build
DEMO_USER=sysop

install_missing() {
    local missing=()
    command -v cmake >/dev/null 2>&1 || missing+=(cmake)
    command -v g++ >/dev/null 2>&1 || missing+=(g++)
    command -v make >/dev/null 2>&1 || missing+=(make)
    dpkg -s libgtest-dev >/dev/null 2>&1 || missing+=(libgtest-dev)
    if ((${#missing[@]} > 0)); then
        local as_root=()
        [ "$(id -u)" = 0 ] || as_root=(sudo)
        "${as_root[@]}" apt-get update
        DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y "${missing[@]}"
    fi
}

build_programs() {
    cmake -S "$TOP" -B "$BUILD" >/dev/null
    cmake --build "$BUILD" -j "$(nproc 2>/dev/null || echo 2)" --target vek vekpost vekmail vekcat veked
}

# Writes the whole demo installation: a dozen groups with threads, quoted replies, long
# lines and a ROT13 article, help files with colours, menus and paging, and a demo caller.
write_installation() {
    bash "$TOP/scripts/demo-installation.sh" "$DEMO" "$DEMO_USER" >/dev/null
}

start_reader() {
    export VEKDIR="$DEMO/vek"
    export COMSPEC=/bin/sh
    # The demo's own sendmail first: mail replies go into $DEMO/mail/mbox.
    export PATH="$DEMO/bin:$BUILD/bin:$PATH"
    cd "$DEMO"
    # The system operator's own DOOR32.SYS: the console, level 90.
    exec "$BUILD/bin/vek" -p0 "-D$DEMO/door/sysop.sys"
}

# Each connection gets a door of its own on the accepted socket (descriptor 3), as a BBS or
# a systemd socket unit would hand it over: the installation's visitor door asks for a name
# and starts vek with a DOOR32.SYS of level 20; the door speaks telnet on the socket.
start_listener() {
    local port=$1
    if ! command -v systemd-socket-activate >/dev/null 2>&1; then
        local as_root=()
        [ "$(id -u)" = 0 ] || as_root=(sudo)
        "${as_root[@]}" apt-get update
        DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y systemd
    fi
    cd "$DEMO"
    echo "Demo board on 127.0.0.1 port $port: connect with  telnet 127.0.0.1 $port  (Ctrl-C here ends it)"
    exec systemd-socket-activate -l "127.0.0.1:$port" -a \
        -E PATH="$DEMO/bin:$BUILD/bin:$PATH" -E TZ="${TZ:-UTC}" "$DEMO/door/visitor"
}

install_missing
build_programs
case "${1:-}" in
--telnet)
    [ -d "$DEMO" ] || write_installation
    start_listener "${2:-2323}"
    ;;
--keep)
    [ -d "$DEMO" ] || write_installation
    start_reader
    ;;
*)
    write_installation
    start_reader
    ;;
esac
