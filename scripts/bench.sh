#!/bin/sh
# Builds the benchmarks in a Release tree and runs every one of them. Each benchmark program
# (bench/bench_<figure>.cpp) prints "FIGURE" lines: a value, a baseline measured in the same
# run (or a fixed budget), their ratio and the highest ratio allowed. This script prints them
# as a table and fails when a ratio is above its limit.
#
# Usage: scripts/bench.sh [build-dir] [name-filter]
#   build-dir    defaults to build-bench
#   name-filter  runs only the bench programs whose name contains it
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-bench}
filter=${2:-}
case "$build" in
/*) ;;
*) build="$root/$build" ;;
esac

# On a fresh Debian machine: install the compiler and CMake first.
missing=""
command -v cmake >/dev/null 2>&1 || missing="$missing cmake"
command -v g++ >/dev/null 2>&1 || missing="$missing g++"
command -v make >/dev/null 2>&1 || missing="$missing make"
if [ -n "$missing" ]; then
    as_root=""
    [ "$(id -u)" = 0 ] || as_root=sudo
    $as_root apt-get update
    DEBIAN_FRONTEND=noninteractive $as_root apt-get install -y $missing
fi

mkdir -p "$build"
log="$build/bench-build.log"
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVEK_BENCH=ON -DVEK_TESTS=OFF &&
    cmake --build "$build" -j2 --target benchmarks; } >"$log" 2>&1; then
    tail -n 30 "$log" >&2
    echo "bench.sh: the build failed (full output in $log)" >&2
    exit 2
fi

status=0
printf '%-26s %14s %14s %8s %7s  %s\n' figure value baseline ratio limit result
for program in "$build"/bench/bench_*; do
    [ -x "$program" ] || continue
    case "$(basename "$program")" in
    *"$filter"*) ;;
    *) continue ;;
    esac
    if ! output=$("$program"); then
        echo "$(basename "$program"): failed" >&2
        status=1
        continue
    fi
    lines=$(printf '%s\n' "$output" | grep '^FIGURE ' || true)
    [ -n "$lines" ] || continue
    printf '%s\n' "$lines" | awk '
        {
            name = $2
            for (i = 3; i <= NF; i++) {
                split($i, kv, "=")
                v[kv[1]] = substr($i, length(kv[1]) + 2)
            }
            result = (v["ratio"] + 0 <= v["limit"] + 0) ? "ok" : "OVER"
            printf "%-26s %14s %14s %8s %7s  %s  (%s)\n", name, v["value"], v["baseline"],
                   v["ratio"], v["limit"], result, v["unit"]
            if (result != "ok")
                over = 1
        }
        END { exit over }' || status=1
done
exit $status
