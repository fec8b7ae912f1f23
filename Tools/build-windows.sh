#!/usr/bin/env bash
# Cross-builds the plug-in for 64-bit Windows with MinGW-w64 and runs its tests
# under wine64, inside private network namespaces like the native tests:
# the discovery and session libraries and their tests, the VST3 and the
# Standalone, and the core, link and host tests. The host tests open editors, which need a display:
# they run on an Xvfb display with Wine's X11 driver, the others with Wine's
# null graphics driver, in lanes side by side.
#
#   Tools/build-windows.sh            all of it
#   Tools/build-windows.sh --ci       the same
#   Tools/build-windows.sh --build    the libraries and the build only
#   Tools/build-windows.sh --tests    the tests only, of the build made before
#                                     (CI builds beside the native suites and
#                                     runs the tests after them)
#
# Everything goes into build-windows/ (or $CM_WINDOWS_BUILD_DIR): the libraries
# Debian has no MinGW package of (GoogleTest from /usr/src/googletest, libpng
# and libjpeg-turbo from Debian's source packages) under deps/, the project
# under build/ with its Wine prefix build/wine (the test lanes' copies of it
# in build/wine-lanes/ while the tests run, beside their logs). The plug-in
# ends up in build/CorvanthRuvirev_artefacts/<config>/VST3 and .../Standalone.
# Needs root for the namespaces; re-runs itself with sudo otherwise.
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
    exec sudo --preserve-env=PATH,CM_WINDOWS_BUILD_DIR "$0" "$@"
fi

cd "$(dirname "$0")/.."
root=$(pwd)
build_part=yes
test_part=yes
case "${1:-}" in
    "" | --ci) ;;
    --build) test_part=no ;;
    --tests) build_part=no ;;
    *) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2 ;;
esac

Tools/install-dependencies.sh

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
jobs=$(nproc)
dir="${CM_WINDOWS_BUILD_DIR:-$root/build-windows}"
deps="$dir/deps"
prefix="$deps/prefix"
build="$dir/build"
toolchain="$root/cmake/MinGWToolchain.cmake"
# The versions of Debian 12's main suite; a security update may be missing
# from the mirror's pool.
libpng_source="libpng1.6=1.6.39-2+deb12u5"
libjpeg_source="libjpeg-turbo=1:2.1.5-2"

export WINEPREFIX="$build/wine" WINEDEBUG=-all
wine_start="$root/Tools/wine-start.sh"
# shellcheck source=Tools/wine-start.sh
source "$wine_start"

# Each stage says how long the script has run when it starts.
stage() { echo; echo "=== $* (at ${SECONDS} s) ==="; }

# Builds and installs one library into the prefix, once.
dependency() {
    local name=$1 source=$2; shift 2
    [ -e "$deps/$name.installed" ] && return 0
    cmake -S "$source" -B "$deps/build-$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -Wno-dev "$@" > /dev/null
    cmake --build "$deps/build-$name" --parallel "$jobs" --target install > /dev/null
    touch "$deps/$name.installed"
}

# Unpacks a Debian source package (patches applied) and prints its directory.
source_package() {
    local package=$1
    mkdir -p "$deps/src"
    if ! ls -d "$deps/src/${package%%=*}"-*/ > /dev/null 2>&1; then
        (cd "$deps/src" && apt-get -q -o APT::Sandbox::User=root source "$package" > /dev/null)
    fi
    ls -d "$deps/src/${package%%=*}"-*/ | head -n 1
}

# Runs a command in a private network namespace with loopback only; with
# --display first, on an Xvfb display of its own as well; with --lane DIR
# first, in the Wine prefix DIR, a copy of the build's, which stands in the
# build's place in a mount namespace of the run: the test programs run
# through the build's prefix by its path, and each lane's programs talk to
# their own Wine server. Wine's server opens every socket of its programs in
# the namespace it was started in, so a server of the prefix left from
# elsewhere is ended first, and this one at the end. Wine's own services come
# up before the command runs, as ctest gives a test program only seconds to
# list its tests; a start of Wine that fails is tried again (start_wine), and
# when none succeeds the command does not run and the run's output says why.
isolated() {
    local display=() prefix=$WINEPREFIX bind=""
    while :; do
        case "$1" in
            --display) display=(xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24"); shift ;;
            --lane) prefix=$2; bind="mount --bind '$2' '$WINEPREFIX' && "; shift 2 ;;
            *) break ;;
        esac
    done
    mkdir -p "$prefix"
    WINEPREFIX="$prefix" "$wineserver" -k 2> /dev/null || true
    WINEPREFIX="$prefix" "$wineserver" -w
    unshare --net --mount -- "${display[@]}" bash -c "$bind ip link set lo up && source '$wine_start' \
        && start_wine --persistent && $1; status=\$?; '$wineserver' -k 2> /dev/null; exit \$status"
}

# Wine's graphics driver for the programs of the isolated runs that follow
# (in the lane given after it, or in the build's prefix): "null" gives JUCE the
# hidden window its message loop runs on without a display; "x11" draws on the
# display of the run, where JUCE can also make the windows of editors (it needs
# DXGI, which Wine gives with a display only). A crash prints Wine's report of
# the stack instead of a dialog that nobody would ever close. The first of
# these makes Wine's prefix.
wine_settings() {
    local driver=$1
    shift
    isolated "$@" "$wine reg add 'HKCU\\Software\\Wine\\Drivers' /v Graphics /d $driver /f > /dev/null \
        && $wine reg add 'HKCU\\Software\\Wine\\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f > /dev/null"
}

build() {
    stage "Windows: libraries"
    dependency googletest /usr/src/googletest -DBUILD_GMOCK=OFF
    local libjpeg_directory
    libjpeg_directory=$(source_package "$libjpeg_source")
    dependency libjpeg-turbo "$libjpeg_directory" \
        -DENABLE_SHARED=OFF -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF
    # JUCE's JPEG loader includes the library's private header too, which Debian's
    # libjpeg62-turbo-dev installs beside the public ones.
    cp "$libjpeg_directory/jpegint.h" "$prefix/include/"
    # JUCE includes jpeglib.h inside a namespace of its own and names that
    # namespace's boolean, which jconfig.h leaves out on Windows once windows.h has
    # declared the same type; the same typedef may be given twice.
    sed -i '/^#ifndef __RPCNDR_H__/,/^#endif/{/^#ifndef __RPCNDR_H__\|^#endif/d}' "$prefix/include/jconfig.h"
    dependency libpng "$(source_package "$libpng_source")" -DPNG_SHARED=OFF -DPNG_TESTS=OFF

    stage "Windows: configure"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCM_DEBUG_INFO=lines \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCM_WINDOWS_DEPENDENCIES="$prefix" \
        -DJUCE_DIR="$(dirname "$(dpkg -L juce-modules-source | grep -m 1 '/JUCEConfig.cmake$')")" \
        -DCM_BUILD_BENCHMARKS=OFF -DCM_BUILD_TOOLS=OFF > /dev/null

    # One build of everything, so that the compiler always has work for every core.
    local targets=(cm_discovery_tests cm_discovery_isolated_tests cm_discovery_probe
        CorvanthRuvirev_VST3 CorvanthRuvirev_Standalone
        cm_core_tests cm_link_tests cm_host_tests cm_vst3_state_probe cm_session_tests cm_session_probe)

    stage "Windows: the plug-in and the test programs"
    cmake --build "$build" --parallel "$jobs" --target "${targets[@]}"
}

# The discovery, session, core and link tests run in lanes side by side, each a network
# namespace with a Wine server and a prefix of its own (two test programs in
# one namespace would meet on loopback, as in the native suites); the host
# tests run beside them in a lane of their own, on a display.
lanes=3

run_tests() {
    local failed=no lane_dir="$build/wine-lanes" lane names=() pids=()

    stage "Windows: the test programs' lists, and a prefix for each lane"
    wine_settings null
    # ctest has each test program list its tests when it first reads them and
    # keeps the lists in the build tree: listed here once, the lanes only read them.
    isolated "ctest --test-dir '$build' -N > /dev/null"
    rm -rf "$lane_dir"
    mkdir -p "$lane_dir"
    for lane in $(seq "$lanes") display; do
        cp -a "$WINEPREFIX" "$lane_dir/$lane"
    done
    wine_settings x11 --lane "$lane_dir/display"

    stage "Windows: discovery, session, core and link tests in $lanes lanes; host tests on a display beside them"
    for lane in $(seq "$lanes"); do
        isolated --lane "$lane_dir/$lane" "ctest --test-dir '$build' -L '^(discovery|session|core|link)\$' \
            -I $lane,,$lanes --output-on-failure --no-tests=error" > "$lane_dir/$lane.log" 2>&1 &
        names+=("$lane")
        pids+=($!)
    done
    isolated --display --lane "$lane_dir/display" "ctest --test-dir '$build' -L '^host\$' \
        --output-on-failure --no-tests=error" > "$lane_dir/display.log" 2>&1 &
    names+=(display)
    pids+=($!)

    # Every lane runs to its end, whatever another found, so that one run shows every failure.
    for i in "${!pids[@]}"; do
        wait "${pids[$i]}" || failed=yes
        echo
        echo "--- lane ${names[$i]} ---"
        cat "$lane_dir/${names[$i]}.log"
    done
    # On a display every host test runs: one that skips here says that Wine drew nothing.
    if grep -q '(Skipped)$' "$lane_dir/display.log"; then
        echo "a host test skipped on the display"
        failed=yes
    fi
    rm -rf "${names[@]/#/$lane_dir/}"

    if [ "$failed" = yes ]; then
        stage "Windows: tests failed"
        return 1
    fi
}

if [ "$build_part" = yes ]; then
    build
fi
if [ "$test_part" = yes ]; then
    run_tests
    stage "Windows: all stages passed"
else
    stage "Windows: built"
fi
