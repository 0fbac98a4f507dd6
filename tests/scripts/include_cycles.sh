#!/usr/bin/env bash
# The include-loop check finds a loop that runs through a source file and its header, names
# its files, and fails; without the loop (and with one only in a build folder) it passes.
#
#   tests/scripts/include_cycles.sh <the check script>
set -euo pipefail

check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/lib" "$tree/app" "$tree/build-x"

# app/loop.cpp needs lib/list.h, and lib/list.cpp needs app/loop.h: neither header includes the
# other, yet app/loop and lib/list include one another.
printf '#pragma once\n' >"$tree/lib/list.h"
printf '#include "lib/list.h"\n#include "app/loop.h"\n' >"$tree/lib/list.cpp"
printf '#pragma once\n#include <string>\n' >"$tree/app/loop.h"
printf '#include "app/loop.h"\n#include "lib/list.h"\n' >"$tree/app/loop.cpp"
printf '#include "lib/list.h"\n' >"$tree/app/main.cpp"

fail() {
    echo "FAIL: $*"
    exit 1
}

if out=$(bash "$check" "$tree"); then
    fail "a loop passed: $out"
fi
echo "$out" | grep -q '^include loop of 2 files: app/loop lib/list$' || fail "loop not named: $out"

# Without the loop it passes; a loop in a build folder is not the project's.
printf '#include "lib/list.h"\n' >"$tree/lib/list.cpp"
printf '#pragma once\n#include "q.h"\n' >"$tree/build-x/p.h"
printf '#pragma once\n' >"$tree/build-x/q.h"
printf '#include "p.h"\n' >"$tree/build-x/q.cpp"
out=$(bash "$check" "$tree") || fail "no loop, yet it failed: $out"
echo "$out" | grep -q '^no include loop' || fail "unexpected output: $out"
echo "ok"
