#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
# Safe to run again: packages already present are not fetched a second time.
set -euo pipefail

packages=(
    # build
    cmake ninja-build ccache pkg-config g++ clang clang-format libclang-rt-14-dev
    juce-modules-source lv2-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev
    libfreetype-dev libfontconfig1-dev libasound2-dev libjack-jackd2-dev
    libcurl4-openssl-dev libgl-dev
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev
    iproute2 util-linux procps
    liblo-dev python3-liblo python3-zeroconf python3-pil
    avahi-utils avahi-daemon dbus tshark bind9-dnsutils
    lilv-utils jalv
    # the daw group: Ardour 7, headless (ardour7-lua, ardour-vst3-scanner)
    ardour
    xvfb xauth x11-apps x11-utils
    # a host's window for the plug-in on Xvfb: a window manager, and the X
    # server's test extension that types and clicks into it
    openbox libxtst-dev
    # the Windows build (Tools/build-windows.sh): MinGW-w64, Wine, and what
    # unpacks Debian's source packages of libpng and libjpeg-turbo
    g++-mingw-w64-x86-64-posix wine64 libz-mingw-w64-dev googletest dpkg-dev
    # the packages (Tools/package.sh): dpkg-shlibdeps from dpkg-dev above,
    # Debian's package checker, the Windows installer's compiler (CMake itself
    # writes the zip)
    lintian nsis
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

sudo_if_needed=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_if_needed=(sudo)
fi

# The Windows build compiles libpng and libjpeg-turbo from Debian's source
# packages: source lines for the main suite of the mirror the machine's own
# package lines name. Without such a line there is no mirror to take, and no
# other is made up.
update_lists=no
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
configured=$(apt-get indextargets --no-release-info --format '$(CREATED_BY) $(RELEASE) $(REPO_URI)')
if ! grep -q "^Sources $codename " <<< "$configured"; then
    mirror=$(awk -v suite="$codename" '$1 == "Packages" && $2 == suite { print $3; exit }' <<< "$configured")
    if [ -z "$mirror" ]; then
        echo "$(basename "$0"): this machine names no package source for $codename (apt-get indextargets lists none)." >&2
        echo "Configure one in /etc/apt/sources.list or /etc/apt/sources.list.d/, run apt-get update, and run this again." >&2
        exit 1
    fi
    printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\n' "$mirror" "$codename" \
        | "${sudo_if_needed[@]}" tee /etc/apt/sources.list.d/corvanth-ruvirev-sources.sources > /dev/null
    update_lists=yes
fi

if [ ${#missing[@]} -eq 0 ] && [ "$update_lists" = no ]; then
    exit 0
fi

"${sudo_if_needed[@]}" apt-get update -q
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
# tshark asks whether ordinary users may capture; the answer does not matter here.
echo "wireshark-common wireshark-common/install-setuid boolean false" | "${sudo_if_needed[@]}" debconf-set-selections
DEBIAN_FRONTEND=noninteractive "${sudo_if_needed[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
