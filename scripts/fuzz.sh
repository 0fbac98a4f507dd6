#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (AddressSanitizer and UndefinedBehavior-
# Sanitizer on) and runs each of them: first on its corpus (tests/fuzz/corpus/<target>), then
# on new inputs for the given time. A property that does not hold, a crash or a hang stops with
# the failing input kept in the artifacts folder (printed). Installs clang when it is missing.
#
#   scripts/fuzz.sh [seconds] [target...]   (default: 10 seconds each, every target)
#   scripts/fuzz.sh --runs N [target...]     (N new inputs each, from a fixed seed)
#
# One target for ten minutes:   scripts/fuzz.sh 600 help
# The test script uses --runs: the same code and corpus then give the same inputs and the
# same verdict on every machine, however fast it is; timed runs are for searching.
# VEK_FUZZ_BUILD_DIR chooses the build folder (default build-fuzz); new inputs found are kept
# in <build>/fuzz-corpus/<target>, never in the tree. VEK_FUZZ_TIMEOUT is the seconds one input
# may take before it counts as a hang (default 10; on a loaded machine a help file that repeats
# display codes at the console can take longer without hanging).
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
LIMIT=(-max_total_time=10)
WHAT="10s"
if [ "${1:-}" = --runs ]; then
    LIMIT=(-runs="$2" -seed=1)
    WHAT="$2 runs"
    shift 2
elif [ $# -gt 0 ]; then
    LIMIT=(-max_total_time="$1")
    WHAT="${1}s"
    shift
fi
BUILD_DIR=${VEK_FUZZ_BUILD_DIR:-build-fuzz}
ALL_TARGETS=(control grouplist join settings passwd mailheader help keys telnet store display veked)
TARGETS=("$@")
if ((${#TARGETS[@]} == 0)); then
    TARGETS=("${ALL_TARGETS[@]}")
fi

if ! command -v clang++ >/dev/null 2>&1; then
    echo "== installing: clang"
    as_root=()
    if [ "$(id -u)" != 0 ]; then
        as_root=(sudo)
    fi
    "${as_root[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y clang
fi

echo "== configure $BUILD_DIR"
launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -DVEK_FUZZ=ON -DVEK_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=Debug "${launcher[@]}" >/dev/null
echo "== build $BUILD_DIR"
cmake --build "$BUILD_DIR" -j "$(nproc 2>/dev/null || echo 2)" \
    --target "${TARGETS[@]/#/fuzz_}" >/dev/null

# The door programs keep their records for the whole run by design: no leak reports.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Absolute paths: a target may change its working folder.
root=$(pwd)
build=$(cd "$BUILD_DIR" && pwd)
artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"
# One target's run; its verdict goes to a file, so that targets can run side by side.
run_target() {
    local target=$1
    local work="$build/fuzz-corpus/$target"
    local log="$build/fuzz-$target.log"
    mkdir -p "$work"
    # New inputs go to the first folder; the tree's corpus is only read.
    if "$build/fuzz/fuzz_$target" "$work" "$root/tests/fuzz/corpus/$target" \
        "${LIMIT[@]}" -timeout="${VEK_FUZZ_TIMEOUT:-10}" -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$artifacts/$target-" >"$log" 2>&1; then
        echo ok >"$build/fuzz-$target.verdict"
    else
        echo failed >"$build/fuzz-$target.verdict"
    fi
}
# As many targets at once as there are cores: each has a fixed number of runs from a fixed
# seed, so running them side by side changes no verdict, only the time the step takes.
jobs_at_once=$(nproc 2>/dev/null || echo 1)
for target in "${TARGETS[@]}"; do
    rm -f "$build/fuzz-$target.verdict"
    echo "== fuzz $target for $WHAT"
    run_target "$target" &
    while (($(jobs -rp | wc -l) >= jobs_at_once)); do
        wait -n || true
    done
done
wait
failed=()
for target in "${TARGETS[@]}"; do
    log="$build/fuzz-$target.log"
    if [ "$(cat "$build/fuzz-$target.verdict" 2>/dev/null)" = ok ]; then
        grep -E '^stat::number_of_executed_units' "$log" | sed "s/^/   $target /" || true
    else
        echo "!! $target found a failure:"
        grep -E 'property does not hold|ERROR|SUMMARY|Test unit written' "$log" | head -10
        failed+=("$target")
    fi
done
if ((${#failed[@]} > 0)); then
    echo "== fuzz targets with findings: ${failed[*]} (inputs in $artifacts, logs in $BUILD_DIR)"
    exit 1
fi
echo "== fuzz targets passed"
