#!/usr/bin/env bash
# Builds everything and runs every test twice: once in a normal build, once with
# AddressSanitizer and UndefinedBehaviorSanitizer. Installs what is missing on Debian.
#
#   scripts/test.sh            (from anywhere; builds in build-test/ and build-test-sanitize/)
#
# VEK_BUILD_DIR and VEK_SANITIZE_BUILD_DIR choose other build folders. The test builds have
# folders of their own, so an installation build in build/ is never reused or changed.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
BUILD_DIR=${VEK_BUILD_DIR:-build-test}
SANITIZE_DIR=${VEK_SANITIZE_BUILD_DIR:-build-test-sanitize}
JOBS=$(nproc 2>/dev/null || echo 2)

# ---- tools ----
missing=()
command -v cmake >/dev/null 2>&1 || missing+=(cmake)
command -v g++ >/dev/null 2>&1 || missing+=(g++)
command -v make >/dev/null 2>&1 || missing+=(make)
dpkg -s libgtest-dev >/dev/null 2>&1 || missing+=(libgtest-dev)
command -v groff >/dev/null 2>&1 || missing+=(groff-base) # renders the manual pages in their tests
[ -x /usr/bin/telnet ] || missing+=(telnet)                # the caller's client in the telnet test
command -v tmux >/dev/null 2>&1 || missing+=(tmux)          # a real terminal: the charset question, the telnet caller's screen
command -v python3 >/dev/null 2>&1 || missing+=(python3)   # the include-loop check
[ -x /usr/sbin/exim4 ] || missing+=(exim4-daemon-light)    # the real mailer of the mail interop test
command -v rpost >/dev/null 2>&1 || missing+=(suck)        # the leaf site's tools (suck, lmove, rpost)
if ((${#missing[@]} > 0)); then
    echo "== installing: ${missing[*]}"
    as_root=()
    if [ "$(id -u)" != 0 ]; then
        as_root=(sudo)
    fi
    # A mailer package starts its daemon when it is installed: the tests want none running,
    # so services stay stopped during the install (unless the machine already decides that).
    made_policy=""
    if [ ! -e /usr/sbin/policy-rc.d ]; then
        printf '#!/bin/sh\nexit 101\n' | "${as_root[@]}" tee /usr/sbin/policy-rc.d >/dev/null
        "${as_root[@]}" chmod 755 /usr/sbin/policy-rc.d
        made_policy=1
    fi
    "${as_root[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y "${missing[@]}"
    if [ -n "$made_policy" ]; then
        "${as_root[@]}" rm -f /usr/sbin/policy-rc.d
    fi
fi

# Each step's time, printed at the end.
timings=()
step_start=$SECONDS
step_done() {
    timings+=("$1: $((SECONDS - step_start)) s")
    step_start=$SECONDS
}

# ---- build and test ----
run_suite() {
    local dir=$1
    shift
    echo "== configure $dir $*"
    cmake -S . -B "$dir" -DVEK_TESTS=ON -DVEK_WERROR=ON "$@"
    echo "== build $dir"
    cmake --build "$dir" -j "$JOBS"
    echo "== test $dir"
    ctest --test-dir "$dir" --output-on-failure -j "$JOBS" --timeout 120
}

run_suite "$BUILD_DIR"
step_done "normal build and tests"

# The door programs keep their records for the whole run by design; leak reports would
# only list them.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Unoptimised: the sanitizers find the same faults and the build takes far less time. (The
# false uninitialized-value warnings of instrumented regex code are off in CMakeLists.txt.)
run_suite "$SANITIZE_DIR" -DVEK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
step_done "sanitizer build and tests"

# ---- further checks ----
# Later steps (manual page lint, interoperability test, ...) run here, after both suites.

# No include loop between the project's files (a source file and its header count as one).
echo "== include loops"
bash scripts/include-cycles.sh
step_done "include loops"

# Fuzz targets: each on its corpus and then on 10000 new inputs from a fixed seed, so that a
# verdict here is the same on every run of the same code (clang is installed when missing).
# Longer searches are timed runs of scripts/fuzz.sh.
echo "== fuzz targets"
bash scripts/fuzz.sh --runs 10000
step_done "fuzz targets"

# Interop with a real news server (INN on loopback, both ways). It installs inn2 when it
# can and prints a SKIP line when it cannot; it leaves no server running.
echo "== interop with INN"
bash tests/interop/inn.sh "$BUILD_DIR"
step_done "interop with INN"

# A leaf site: INN as the upstream, the board exchanging with it through examples/leaf/ and
# suck, lmove and rpost. It installs what is missing when it can, else prints a SKIP line.
echo "== leaf site with INN"
bash tests/interop/leaf.sh "$BUILD_DIR"
step_done "leaf site with INN"

# Mail through a real mail transfer agent: vekmail's sendmail transport hands a reply to
# exim, which delivers it into a mailbox of the test's own (no daemon, no network).
echo "== interop with a mail transfer agent"
bash tests/interop/mta.sh "$BUILD_DIR"
step_done "interop with a mail transfer agent"

echo "== all tests passed in $SECONDS s"
printf '   %s\n' "${timings[@]}"
