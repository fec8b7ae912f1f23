#!/usr/bin/env bash
# Builds the plug-in, the tests and the tools, and runs every test stage:
#   1. the whole suite on the normal build,
#   2. the whole suite again with AddressSanitizer and UndefinedBehaviorSanitizer.
# Tests run inside a private network namespace with only loopback up, so that
# nothing they send reaches the machine's network. Needs root (for the
# namespaces the discovery tests create); re-runs itself with sudo otherwise.
#
# Usage: Tools/test.sh [--quick]     --quick runs stage 1 only
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
    exec sudo --preserve-env=PATH "$0" "$@"
fi

cd "$(dirname "$0")/.."
root=$(pwd)
quick=no
[ "${1:-}" = "--quick" ] && quick=yes

Tools/install-dependencies.sh

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
jobs=$(nproc)

configure_and_build() {
    local dir=$1; shift
    cmake -S "$root" -B "$root/$dir" -G Ninja "$@" > /dev/null
    cmake --build "$root/$dir" --parallel "$jobs"
}

run_suite() {
    local dir=$1
    # A private network namespace: loopback only, no route to any other host.
    unshare --net -- bash -c "ip link set lo up && ctest --test-dir '$root/$dir' --output-on-failure --no-tests=error"
}

stage() { echo; echo "=== $* ==="; }

stage "build"
configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
stage "tests"
run_suite build

if [ "$quick" = yes ]; then
    exit 0
fi

stage "build with AddressSanitizer and UndefinedBehaviorSanitizer"
configure_and_build build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCM_SANITIZERS=address,undefined \
    -DCM_BUILD_BENCHMARKS=OFF
stage "tests with AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 run_suite build-asan

stage "all stages passed"
