#!/usr/bin/env bash
# Builds the programs, writes a small demo installation under ./demo and starts the reader
# on it at the local console. Installs what is missing on Debian.
#
#   scripts/demo.sh          build, write ./demo (anew), start vek
#   scripts/demo.sh --keep   keep an existing ./demo (the caller's settings and joins)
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
    cmake --build "$BUILD" -j "$(nproc 2>/dev/null || echo 2)" --target vek vekpost vekmail vekcat
}

# The Maximus last-user record of node 0 (240 bytes): name, alias, privilege, keys.
write_last_user() {
    local file=$1 name=$2 alias=$3
    head -c 240 /dev/zero >"$file"
    printf '%s' "$name" | dd of="$file" bs=1 seek=0 conv=notrunc status=none
    printf '%s' "$alias" | dd of="$file" bs=1 seek=72 conv=notrunc status=none
    # privilege 10 (sysop), little-endian
    printf '\012\000' | dd of="$file" bs=1 seek=140 conv=notrunc status=none
}

# One article file: header lines, an empty line, the body.
write_article() {
    local group=$1 number=$2 subject=$3 from=$4 body=$5
    local dir="$DEMO/news/${group//.//}"
    mkdir -p "$dir"
    cat >"$dir/$number" <<ARTICLE
Path: demo!not-for-mail
From: $from
Newsgroups: $group
Subject: $subject
Message-ID: <$number.${group}@demo.example.org>
Date: Wed, 16 Dec 2026 08:00:00 GMT

$body
ARTICLE
}

# Writes the whole demo installation. Add groups, articles and users here.
write_installation() {
    rm -rf "$DEMO"
    mkdir -p "$DEMO/vek/help" "$DEMO/news" "$DEMO/users/$DEMO_USER" "$DEMO/max" "$DEMO/spool"

    cat >"$DEMO/vek/Vek.Ctl" <<CTL
; Demo installation of the news door
UserBase: $DEMO/users
NewUsers: 1
NewsBase: $DEMO/news
NewsList: $DEMO/vek/newsgroups
ListFormat: VEK
HelpDir: $DEMO/vek/help
LogFile: $DEMO/vek/vek.log
LogLevel: 5
Domain: demo.example.org
Organization: The Demo Board
SiteName: demo
MaxDir: $DEMO/max
SpoolDir: $DEMO/spool
CTL

    cat >"$DEMO/vek/newsgroups" <<GROUPS
local.general /keep=200
GROUPS

    cat >"$DEMO/users/$DEMO_USER/User.Vek" <<USER
ShortName: sysop
FullName: Sys Op
Rows: 24
Cols: 80
Hotkeys: 1
MoreAfterHeader: 0
NewsGroup: local.general
USER
    printf 'local.general 0 \n' >"$DEMO/users/$DEMO_USER/Join.Vek"
    write_last_user "$DEMO/max/lastus00.BBS" "Sys Op" "sysop"

    write_article local.general 1 "Welcome to the demo board" "sysop@demo.example.org (Sys Op)" \
        "This is the first article of the demo installation."
    write_article local.general 2 "Re: Welcome to the demo board" "jane@demo.example.org (Jane)" \
        "> This is the first article of the demo installation.

Thanks, it works."
}

start_reader() {
    export VEKDIR="$DEMO/vek"
    export COMSPEC=/bin/sh
    export PATH="$BUILD/bin:$PATH"
    cd "$DEMO"
    exec "$BUILD/bin/vek" -p0 "-u$DEMO_USER"
}

install_missing
build_programs
if [ "${1:-}" != "--keep" ] || [ ! -d "$DEMO" ]; then
    write_installation
fi
start_reader
