#!/usr/bin/env bash
# Checks the C++ files' format, builds the plug-in, the tests and the tools,
# and runs every test stage:
#   0. the format check (clang-format, the style in .clang-format),
#   1. the whole suite on the normal build,
#   2. the whole suite again with AddressSanitizer and UndefinedBehaviorSanitizer,
#   3. the Windows build (MinGW-w64): the plug-in, and the discovery, core,
#      link and host tests under Wine,
#   4. the concurrency tests, the link, session and core tests, the last instance
#      closing as a browse ends, a short soak and the host's check of an editor
#      opening beside the audio thread with ThreadSanitizer, failing on any
#      report,
#   5. the packages (Tools/package.sh): the Windows installer and zip, the
#      Debian package and the tarball, the Linux ones installed and loaded
#      where they land and removed again,
#   6. every libFuzzer target for a bounded time (clang), from its seed corpus.
# The suites of 1 and 2 include the soak (a minute of 128 instances under every
# load at once; LeakSanitizer checks it in 2) and the fault-injection scenarios.
# Tests run inside a private network namespace with only loopback up, so that
# nothing they send reaches the machine's network, several at once, each test
# program in a namespace of its own. The builds of 2, 3, 4 and 6 run one after
# another in the background, at the lowest priority, beside the suites of the
# builds before them; a table of each stage's minutes ends the run. Needs root
# (for the namespaces the discovery tests create); re-runs itself with sudo
# otherwise.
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

# Each stage's minutes, printed as a table when the run ends, passed or not.
stage_names=()
stage_seconds=()
current_stage=""
current_start=0
end_stage() {
    if [ -n "$current_stage" ]; then
        stage_names+=("$current_stage")
        stage_seconds+=($((SECONDS - current_start)))
        current_stage=""
    fi
}
stage() {
    end_stage
    current_stage="$*"
    current_start=$SECONDS
    echo
    echo "=== $* ==="
}
print_stage_table() {
    local status=$1 failed=""
    if [ "$status" -ne 0 ]; then
        failed=" (failed)"
        current_stage+="$failed"
    fi
    end_stage
    echo
    echo "=== minutes per stage ==="
    for i in "${!stage_names[@]}"; do
        awk -v s="${stage_seconds[$i]}" -v name="${stage_names[$i]}" 'BEGIN { printf "%6.1f  %s\n", s / 60, name }'
    done
    awk -v s="$SECONDS" -v failed="$failed" 'BEGIN { printf "%6.1f  in all%s\n", s / 60, failed }'
}
on_exit() {
    local status=$?
    end_background_builds
    print_stage_table "$status"
}
trap on_exit EXIT

stage "install"
Tools/install-dependencies.sh

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
jobs=$(nproc)
# The suites' tests mostly wait on timers and on the network: ctest runs
# several at once, each test program in a network namespace of its own (the
# scenarios make their own namespaces, named after their run).
test_jobs=$((jobs * 3))
# Line tables only: what backtraces and the sanitizers' reports need, built in
# less time and space than full debug information.
debug_info=-DCM_DEBUG_INFO=lines

# Configures a build directory with the test builds' options and the given
# ones, and builds everything, or only the targets named after --target.
configure_and_build() {
    local dir=$1 options=() targets=()
    shift
    while [ $# -gt 0 ] && [ "$1" != --target ]; do
        options+=("$1")
        shift
    done
    [ $# -gt 0 ] && targets=("$@")
    cmake -S "$root" -B "$root/$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$debug_info" "${options[@]}" > /dev/null
    cmake --build "$root/$dir" --parallel "$jobs" "${targets[@]}"
}

run_suite() {
    local dir=$1
    # A private network namespace: loopback only, no route to any other host.
    unshare --net -- bash -c "ip link set lo up && ctest --test-dir '$root/$dir' --parallel $test_jobs \
        --output-on-failure --no-tests=error"
}

build_asan() {
    configure_and_build build-asan -DCM_SANITIZERS=address,undefined -DCM_BUILD_BENCHMARKS=OFF
}

build_tsan() {
    configure_and_build build-tsan -DCM_SANITIZERS=thread -DCM_BUILD_BENCHMARKS=OFF -DCM_BUILD_TOOLS=OFF \
        -DCM_SOAK_SECONDS=30 --target cm_concurrency_tests cm_core_tests cm_link_tests cm_session_tests \
        cm_discovery_isolated_tests cm_soak cm_controller_probe cm_discovery_probe cm_host_tests
}

build_fuzzers() {
    configure_and_build build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCM_BUILD_FUZZERS=ON \
        -DCM_BUILD_TESTS=OFF -DCM_BUILD_BENCHMARKS=OFF -DCM_BUILD_TOOLS=OFF --target cm_fuzzers
}

build_windows() {
    Tools/build-windows.sh --build
}

# Every build after the first runs in the background, one after another, at
# the lowest CPU and I/O priority, while the suites of the builds before it
# run: the suites leave the cores mostly idle, and take them back whenever
# they need them. Each build writes its output to a log and, when it ends,
# its status and seconds beside it; the suites wait for the build they need.
logs="$root/build-logs"
background_builds=(asan windows tsan fuzzers)
builder=""
start_background_builds() {
    rm -rf "$logs"
    mkdir -p "$logs"
    # Job control gives the builds a process group of their own, which the
    # run ends with them when it ends first.
    set -m
    (
        trap - EXIT
        renice -n 19 -p "$BASHPID" > /dev/null
        ionice -c 3 -p "$BASHPID" 2> /dev/null || true
        for name in "${background_builds[@]}"; do
            started=$SECONDS
            set +e
            (set -e; "build_$name") > "$logs/$name.log" 2>&1
            status=$?
            set -e
            echo "$status $((SECONDS - started))" > "$logs/$name.done"
            [ "$status" -eq 0 ] || exit "$status"
        done
    ) < /dev/null &
    builder=$!
    set +m
}
end_background_builds() {
    if [ -n "$builder" ]; then
        kill -- "-$builder" 2> /dev/null || true
        builder=""
    fi
}

# Waits for a background build, prints its output and adds its minutes to
# the table; fails when it failed or never ended.
await_build() {
    local name=$1 label=$2 status seconds
    stage "waiting for the build $label"
    until [ -e "$logs/$name.done" ]; do
        if ! kill -0 "$builder" 2> /dev/null && [ ! -e "$logs/$name.done" ]; then
            cat "$logs/$name.log" 2> /dev/null || true
            echo "the background builds ended before the build $label"
            return 1
        fi
        sleep 2
    done
    cat "$logs/$name.log"
    read -r status seconds < "$logs/$name.done"
    stage_names+=("build $label (in the background)")
    stage_seconds+=("$seconds")
    return "$status"
}

stage "format"
# The tracked C++ files as .clang-format writes them; any difference fails.
git -C "$root" ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

stage "build"
configure_and_build build
if [ "$quick" = no ]; then
    start_background_builds
fi
stage "tests"
run_suite build

if [ "$quick" = yes ]; then
    exit 0
fi

await_build asan "with AddressSanitizer and UndefinedBehaviorSanitizer"
stage "tests with AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 run_suite build-asan

await_build windows "for Windows (MinGW-w64): the plug-in and the test programs"
stage "Windows: discovery, core, link and host tests under Wine"
Tools/build-windows.sh --tests

await_build tsan "with ThreadSanitizer (the concurrency tests only)"
stage "tests with ThreadSanitizer"
# Only the tests of the binaries built above; any report fails its test.
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/Tests/reliability/tsan.supp" \
    unshare --net -- bash -c "ip link set lo up \
        && ctest --test-dir '$root/build-tsan' -L '^(concurrency|core|link|session|soak)\$' -LE netns --parallel $test_jobs \
            --output-on-failure --no-tests=error \
        && ctest --test-dir '$root/build-tsan' -R '^(discovery\.isolated|link\.netns\.last_instance_closes_as_browse_ends)\$' \
            --parallel $test_jobs --output-on-failure --no-tests=error \
        && ctest --test-dir '$root/build-tsan' -R '^Vst3Host\.OpensAndClosesItsEditorWhileTheAudioThreadProcesses\$' \
            --output-on-failure --no-tests=error"

stage "packages: Linux built, linted, installed, loaded and removed; Windows built"
# From the normal build and the Windows build above; removes what it installs.
# The Windows packages' check under Wine (Tools/package.sh --windows --check)
# runs apart: the run keeps its minutes for the suites.
Tools/package.sh --windows
Tools/package.sh --linux --check

await_build fuzzers "of the fuzzers (clang, libFuzzer)"
stage "fuzzers"
# Each fuzzer keeps one core busy: as many at once as there are cores.
unshare --net -- bash -c "ip link set lo up && ctest --test-dir '$root/build-fuzz' -L fuzz --parallel $jobs \
    --output-on-failure --no-tests=error"

end_stage
echo
echo "=== all stages passed ==="
