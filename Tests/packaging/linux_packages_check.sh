#!/usr/bin/env bash
# Proves the Linux packages on this machine, as a user would meet them:
#
#   linux_packages_check.sh DEB TARBALL BUILD_DIR
#
# The Debian package passes lintian with no error and depends on the package
# of every library its programs and modules link; dpkg installs it, the host
# test loads the VST3 from /usr/lib/vst3, lv2ls lists the LV2 from /usr/lib/lv2
# and the Standalone opens its window from /usr/bin; dpkg -r then leaves none
# of its files and folders behind. The package is purged at the end whatever
# happened, so that later test stages find the machine as it was. The tarball
# holds the same files, and the per-user install its README gives puts a
# plug-in where hosts find it and removes it again.
#
# Needs root (dpkg, network namespaces) and the host test built in BUILD_DIR.
set -euo pipefail

deb=$(realpath "${1:?the Debian package}")
tarball=$(realpath "${2:?the tarball}")
build=$(realpath "${3:?the build folder with the host test}")
here=$(cd "$(dirname "$0")" && pwd)
host_tests="$build/Tests/host/cm_host_tests"
name=Corvanth-Ruvirev-v2
uri=https://brenlow.example/plugins/corvanth-ruvirev-v2
package=$(dpkg-deb --field "$deb" Package)

fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "--- $*"; }

# dpkg takes its lock at once or fails; another apt or dpkg run may hold it
# for a while, so wait for it, for at most two minutes.
dpkg_waiting_for_lock() {
    local output
    for _ in $(seq 1 60); do
        if output=$(dpkg "$@" 2>&1); then
            return 0
        fi
        grep -q 'lock' <<< "$output" || { echo "$output" >&2; return 1; }
        sleep 2
    done
    echo "$output" >&2
    return 1
}

# Known to dpkg in any state but "not installed" (installed, half-installed,
# or removed with its configuration kept).
known_to_dpkg() {
    local status
    status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2> /dev/null) || return 1
    [ "${status:1:1}" != n ]
}

purge() {
    if known_to_dpkg; then
        dpkg_waiting_for_lock --purge "$package"
    fi
}

work=$(mktemp -d)
cleanup() {
    purge || echo "could not purge $package: remove it by hand (dpkg --purge $package)" >&2
    rm -rf "$work"
}
trap cleanup EXIT

# The package that owns a library file, whichever of its names (through
# symbolic links, or the merged /usr) dpkg knows it by.
owner_of() {
    local path=$1 real candidate
    real=$(realpath "$path")
    for candidate in "$path" "$real" "${path#/usr}" "${real#/usr}" "/usr$path" "/usr$real"; do
        if dpkg -S "$candidate" > "$work/owner" 2> /dev/null; then
            head -n 1 "$work/owner" | cut -d: -f1
            return 0
        fi
    done
    return 1
}

# The host test loads the VST3 that CM_VST3_BUNDLE names, inside a network
# namespace of its own (the plug-in starts service discovery).
host_test_with_bundle() {
    local bundle=$1 filter=$2
    unshare --net -- bash -c "ip link set lo up && CM_VST3_BUNDLE='$bundle' '$host_tests' --gtest_filter='$filter'" \
        > "$work/host-test.log" 2>&1 || { cat "$work/host-test.log"; fail "the host test with $bundle"; }
    tail -n 1 "$work/host-test.log"
}

lv2_listed() { env -u LV2_PATH HOME="$1" lv2ls | grep -qxF "$uri"; }

[ -x "$host_tests" ] || fail "the host test is not built: $host_tests"

step "lintian"
lintian_status=0
lintian --fail-on error "$deb" > "$work/lintian.log" 2>&1 || lintian_status=$?
grep -v '^running with root privileges' "$work/lintian.log" || true
[ "$lintian_status" -eq 0 ] || fail "lintian reports an error"

step "dependencies: the package of every library the shipped files link or load"
dpkg-deb -x "$deb" "$work/deb"
depends=$(dpkg-deb --field "$deb" Depends)
[ -n "$depends" ] || fail "no dependencies"
# The names in Depends and Recommends, without versions, alternatives one by one.
dpkg-deb --field "$deb" Depends Recommends | sed 's/^[A-Za-z]*: //' | tr ',|' '\n' \
    | sed 's/(.*)//; s/:any//; s/^ *//; s/ *$//' > "$work/depends"
find "$work/deb" -type f -exec sh -c 'readelf -d "$1" 2> /dev/null' _ {} \; \
    | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort -u > "$work/linked"
# JUCE opens the X11 libraries by name when it needs them: the names in the files.
find "$work/deb" -type f -exec sh -c 'readelf -h "$1" > /dev/null 2>&1 && strings -a "$1"' _ {} \; \
    | grep -E '^lib[A-Za-z0-9_+-]+\.so\.[0-9]+$' | sort -u > "$work/loaded"
while IFS= read -r library; do
    # awk reads to the end: ldconfig must not see a closed pipe.
    path=$(ldconfig -p | awk -v soname="$library" '$1 == soname && /x86-64/ && !found { print $NF; found = 1 }')
    if [ -z "$path" ]; then
        grep -qxF "$library" "$work/linked" && fail "$library is linked but not found on this machine"
        echo "not on this machine, so not checked: $library (loaded by name)"
        continue
    fi
    owner=$(owner_of "$path") || fail "no package owns $path"
    grep -qxF "$owner" "$work/depends" || fail "$library comes from $owner, which neither Depends nor Recommends names"
done < <(sort -u "$work/linked" "$work/loaded")
echo "Depends: $depends"
echo "Recommends: $(dpkg-deb --field "$deb" Recommends)"

# The package's own paths, and which of its folders exist before it comes.
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|; s|/$||' | grep -v '^/\?$' > "$work/paths"
: > "$work/folders-before"
while IFS= read -r path; do
    [ -d "$path" ] && echo "$path" >> "$work/folders-before"
done < "$work/paths"

purge
lv2_listed "$work/empty-home" && fail "lv2ls lists $uri before the package is installed"

step "dpkg -i"
dpkg_waiting_for_lock -i "$deb"
for path in "/usr/lib/vst3/$name.vst3/Contents/x86_64-linux/$name.so" "/usr/lib/lv2/$name.lv2/manifest.ttl" \
    "/usr/bin/$name" /usr/bin/cm_renderer_standin /usr/share/applications/corvanth-ruvirev.desktop \
    /usr/share/icons/hicolor/256x256/apps/corvanth-ruvirev.png "/usr/share/doc/$package/copyright" \
    "/usr/share/doc/$package/changelog.gz" "/usr/share/doc/$package/README.md"; do
    [ -f "$path" ] || fail "not installed: $path"
done

step "the host test loads the VST3 from /usr/lib/vst3"
host_test_with_bundle "/usr/lib/vst3/$name.vst3" 'Vst3Host.*'

step "lv2ls lists the LV2 from /usr/lib/lv2"
lv2_listed "$work/empty-home" || fail "lv2ls does not list $uri"
bash "$here/../host/lv2_bundle_test.sh" "/usr/lib/lv2/$name.lv2"

step "the Standalone from /usr/bin opens its window; the stand-in starts"
bash "$here/../host/standalone_window_test.sh" "/usr/bin/$name"
help=$(cm_renderer_standin --help) || fail "cm_renderer_standin --help fails"
grep -q '^usage: cm_renderer_standin' <<< "$help" || fail "cm_renderer_standin --help shows no usage"

step "dpkg -r"
dpkg_waiting_for_lock -r "$package"
known_to_dpkg && fail "after dpkg -r dpkg still knows $package: $(dpkg-query -W -f='${db:Status-Abbrev}' "$package")"
while IFS= read -r path; do
    if [ -d "$path" ]; then
        grep -qxF "$path" "$work/folders-before" || fail "left behind: the folder $path"
    elif [ -e "$path" ] || [ -L "$path" ]; then
        fail "left behind: $path"
    fi
done < "$work/paths"
lv2_listed "$work/empty-home" && fail "lv2ls still lists $uri"
echo "nothing of $package is left"

step "the tarball holds the shipped files of the Debian package, bit for bit"
mkdir "$work/tarball"
tar -xzf "$tarball" -C "$work/tarball"
top=$(find "$work/tarball" -mindepth 1 -maxdepth 1)
if [ "$(wc -l <<< "$top")" -ne 1 ] || [ "$(basename "$top")" != "$(basename "$tarball" .tar.gz)" ]; then
    fail "the tarball's files are not in one folder named after it: $top"
fi
(cd "$work/deb/usr" && find lib bin share -type f ! -path 'share/doc/*' | sort) > "$work/deb-files"
(cd "$top" && find lib bin share -type f | sort) > "$work/tarball-files"
diff "$work/deb-files" "$work/tarball-files" || fail "the tarball's files differ from the Debian package's"
while IFS= read -r file; do
    cmp -s "$work/deb/usr/$file" "$top/$file" || fail "$file differs between the packages"
done < "$work/deb-files"
for file in README.txt LICENSE CHANGELOG.md; do
    [ -f "$top/$file" ] || fail "the tarball has no $file"
done

step "the tarball's README installs for one user into ~/.vst3 and ~/.lv2, and removes it again"
# Its commands, as the user would type them in the tarball's folder.
commands() { sed -n "/^Install for yourself/,/^Install for every user/p" "$top/README.txt" | sed -n "$1" | grep '^  [a-z]'; }
home="$work/home"
mkdir "$home"
(cd "$top" && HOME="$home" bash -euxc "$(commands '/^Install for yourself/,/^Remove it again/p')")
[ -f "$home/.vst3/$name.vst3/Contents/x86_64-linux/$name.so" ] || fail "the README's commands put no VST3 into ~/.vst3"
lv2_listed "$home" || fail "lv2ls does not list $uri from ~/.lv2"
host_test_with_bundle "$home/.vst3/$name.vst3" 'Vst3Host.LoadsThePluginFromTheBundleUnderTest:Vst3Host.SeesThe*'
(cd "$top" && HOME="$home" bash -euxc "$(commands '/^Remove it again/,$p')")
leftover=$(find "$home" ! -type d)
[ -z "$leftover" ] || fail "the README's removal leaves: $leftover"

echo "Linux packages OK: $(basename "$deb"), $(basename "$tarball")"
