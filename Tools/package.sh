#!/usr/bin/env bash
# Builds the packages a user installs into one folder, named with the version
# and the platform, with their SHA-256 sums beside them in SHA256SUMS:
#
#   corvanth-ruvirev-<version>-linux-x86_64.deb          Debian and Ubuntu
#   corvanth-ruvirev-<version>-linux-x86_64.tar.gz       other distributions
#   corvanth-ruvirev-<version>-windows-x86_64-setup.exe  the Windows installer
#   corvanth-ruvirev-<version>-windows-x86_64.zip        Windows, by hand
#
# Usage: Tools/package.sh [--linux] [--windows] [--check] [--out DIR]
#
#   --linux     the Debian package and the tarball, from the normal build in
#               build/ (configured and built here when needed)
#   --windows   the installer and the zip, from the MinGW build in
#               build-windows/build/ (or $CM_WINDOWS_BUILD_DIR/build; made
#               with Tools/build-windows.sh --ci when it is not there yet)
#               With neither option, both. A run for one system keeps the
#               other's packages in the folder; SHA256SUMS lists them all.
#   --check     then prove the packages just made: lintian on the Debian package, which
#               is installed with dpkg, loaded by the host test from
#               /usr/lib/vst3, listed by lv2ls and removed again; the tarball
#               holds the same files; the installer runs silently under Wine
#               in a prefix of its own, the Windows host test loads the VST3
#               from Common Files\VST3 and the uninstaller removes it all.
#               Needs root (dpkg, network namespaces); re-runs with sudo.
#   --out DIR   the folder for the packages (default: packages/)
set -euo pipefail

linux=no
windows=no
check=no
out=""
while [ $# -gt 0 ]; do
    case "$1" in
        --linux) linux=yes ;;
        --windows) windows=yes ;;
        --check) check=yes ;;
        --out) out=${2:?--out needs a folder}; shift ;;
        *) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2 ;;
    esac
    shift
done
if [ "$linux" = no ] && [ "$windows" = no ]; then
    linux=yes
    windows=yes
fi

if [ "$check" = yes ] && [ "$(id -u)" -ne 0 ]; then
    exec sudo --preserve-env=PATH,CM_WINDOWS_BUILD_DIR "$0" "$@"
fi

cd "$(dirname "$0")/.."
root=$(pwd)
out=$(realpath -m "${out:-$root/packages}")
build="$root/build"
windows_build="${CM_WINDOWS_BUILD_DIR:-$root/build-windows}/build"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
jobs=$(nproc)

Tools/install-dependencies.sh

stage() { echo; echo "=== $* ==="; }

# Moves the one package that matches the pattern into the output folder.
deliver() {
    local made
    # shellcheck disable=SC2206 # the pattern is meant to expand
    made=($1)
    if [ ${#made[@]} -ne 1 ] || [ ! -f "${made[0]}" ]; then
        echo "expected one package $1, found: ${made[*]}" >&2
        exit 1
    fi
    mv -f "${made[0]}" "$out/"
    echo "  $(basename "${made[0]}")  $(du -h "$out/$(basename "${made[0]}")" | cut -f1)"
}

mkdir -p "$out"

if [ "$linux" = yes ]; then
    stage "packages: Linux (Debian package and tarball)"
    rm -f "$out"/corvanth-ruvirev-*-linux-*
    if [ ! -f "$build/CMakeCache.txt" ]; then
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
    fi
    cmake --build "$build" --parallel "$jobs" --target \
        CorvanthRuvirev_VST3 CorvanthRuvirev_LV2 CorvanthRuvirev_Standalone cm_renderer_standin
    rm -rf "$build/packages"
    (cd "$build" && cpack --config CPackConfig.cmake > "$build/cpack.log") || { cat "$build/cpack.log"; exit 1; }
    deliver "$build/packages/corvanth-ruvirev-*-linux-x86_64.deb"
    deliver "$build/packages/corvanth-ruvirev-*-linux-x86_64.tar.gz"
fi

if [ "$windows" = yes ]; then
    stage "packages: Windows (installer and zip)"
    rm -f "$out"/corvanth-ruvirev-*-windows-*
    if [ ! -f "$windows_build/CMakeCache.txt" ]; then
        Tools/build-windows.sh --ci
    fi
    rm -rf "$windows_build/packages"
    cmake --build "$windows_build" --parallel "$jobs" --target cm_windows_packages
    deliver "$windows_build/packages/corvanth-ruvirev-*-windows-x86_64-setup.exe"
    deliver "$windows_build/packages/corvanth-ruvirev-*-windows-x86_64.zip"
fi

# Every package in the folder: those of the other system made earlier too.
(cd "$out" && sha256sum corvanth-ruvirev-* > SHA256SUMS)
echo "  SHA256SUMS"

if [ "$check" = no ]; then
    exit 0
fi

if [ "$linux" = yes ]; then
    stage "packages: check the Debian package and the tarball"
    cmake --build "$build" --parallel "$jobs" --target cm_host_tests cm_vst3_state_probe
    # The Debian package is installed into the machine and removed again: the
    # checks of two clones on one machine take turns.
    flock /run/lock/corvanth-ruvirev-package-check \
        bash Tests/packaging/linux_packages_check.sh "$out"/corvanth-ruvirev-*-linux-x86_64.deb \
        "$out"/corvanth-ruvirev-*-linux-x86_64.tar.gz "$build"
fi

if [ "$windows" = yes ]; then
    stage "packages: check the Windows installer and zip"
    cmake --build "$windows_build" --parallel "$jobs" --target cm_host_tests cm_vst3_state_probe
    bash Tests/packaging/windows_packages_check.sh "$out"/corvanth-ruvirev-*-windows-x86_64-setup.exe \
        "$out"/corvanth-ruvirev-*-windows-x86_64.zip "$windows_build"
fi

stage "packages: all made and checked in $out"
