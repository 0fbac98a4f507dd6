#!/bin/sh
# Renders one manual page and fails on any warning or error of the formatter.
# Exit 77 (skipped) when no formatter is installed; scripts/test.sh installs groff-base.
page=$1
[ -r "$page" ] || { echo "no such page: $page"; exit 1; }
checked=0
if command -v groff >/dev/null 2>&1; then
    out=$(groff -man -ww -z "$page" 2>&1) || { echo "$out"; echo "FAIL: groff exit status"; exit 1; }
    if [ -n "$out" ]; then echo "$out"; echo "FAIL: groff warnings in $page"; exit 1; fi
    checked=1
fi
if command -v mandoc >/dev/null 2>&1; then
    # Style remarks (such as long source lines) are not faults; warnings and errors are.
    out=$(mandoc -Tlint -Wwarning "$page" 2>&1) || { echo "$out"; echo "FAIL: mandoc lint of $page"; exit 1; }
    if [ -n "$out" ]; then echo "$out"; echo "FAIL: mandoc warnings in $page"; exit 1; fi
    checked=1
fi
if [ $checked = 0 ]; then
    echo "SKIP: neither groff nor mandoc is installed"
    exit 77
fi
echo "ok: $page"
