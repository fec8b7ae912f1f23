#!/usr/bin/env bash
# Proves the Windows packages under Wine, as a user would meet them:
#
#   windows_packages_check.sh INSTALLER ZIP WINDOWS_BUILD_DIR
#
# In a Wine prefix of its own, made here and removed at the end, the installer
# runs silently (/S): the VST3 bundle lands in Common Files\VST3, the
# Standalone under Program Files with a Start-menu entry, and the program is in
# the system's list of programs. The Windows host test (from the MinGW build)
# loads the VST3 from Common Files\VST3. The uninstaller that the list names
# then runs silently and leaves none of the installer's files, folders or its
# entry behind. The zip holds the same files, bit for bit.
#
# Everything runs in a private network namespace with only loopback up: the
# plug-in starts service discovery, and Wine's server opens every socket of its
# programs in the namespace it started in. Needs root.
set -euo pipefail

if [ "${CM_PACKAGE_CHECK_ISOLATED:-}" != yes ]; then
    export CM_PACKAGE_CHECK_ISOLATED=yes
    exec unshare --net -- bash -c 'ip link set lo up && exec bash "$0" "$@"' "$0" "$@"
fi

setup=$(realpath "${1:?the installer}")
zip=$(realpath "${2:?the zip}")
build=$(realpath "${3:?the MinGW build folder with the host test}")
host_tests="$build/Tests/host/cm_host_tests.exe"
name=Corvanth-Ruvirev-v2
company=Brenlow
version=$(basename "$setup" | sed -n 's/^corvanth-ruvirev-\(.*\)-windows-x86_64-setup\.exe$/\1/p')
uninstall_key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$name"
# shellcheck source=Tools/wine-start.sh
source "$(dirname "$0")/../../Tools/wine-start.sh"

fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "--- $*"; }

[ -f "$host_tests" ] || fail "the Windows host test is not built: $host_tests"
[ -n "$version" ] || fail "no version in the installer's name: $setup"

work=$(mktemp -d)
# A program that crashes fails at once instead of waiting in Wine's debugger.
export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES=winedbg.exe=d
cleanup() {
    "$wineserver" -k 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

drive_c="$WINEPREFIX/drive_c"
vst3_bundle="$drive_c/Program Files/Common Files/VST3/$name.vst3"
program_folder="$drive_c/Program Files/$company/$name"
shortcut="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/$name.lnk"

# Runs a Windows program and waits until every process it started has ended
# (the uninstaller goes on in a copy of itself); each for at most ten minutes.
run() {
    local status=0
    timeout 600 "$wine" "$@" || status=$?
    timeout 600 "$wineserver" -w || fail "Wine's processes did not end within ten minutes"
    return "$status"
}

# What the installer may touch: everything but Windows' own folder and the
# users' folders (temporary files, settings of the programs that ran).
files_outside_system() {
    (cd "$drive_c" && find . \( -path ./windows -o -path ./users \) -prune -o -print | sort)
}

registered() { run reg query "$uninstall_key" /reg:64 > /dev/null 2>&1; }
listed_as_program() { run uninstaller --list 2> /dev/null | grep -qF "$name"; }

step "a Wine prefix of its own"
start_wine || fail "Wine did not start in a new prefix"
timeout 600 "$wineserver" -w || fail "Wine's processes did not end within ten minutes"
# With no display, Wine's null graphics driver still gives JUCE the hidden
# window its message loop runs on.
run reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f > /dev/null 2>&1
files_outside_system > "$work/before"
registered && fail "the uninstall entry exists before installing"

step "the installer runs silently"
run "$setup" /S || fail "the installer failed (exit status $?)"
for file in "$vst3_bundle/Contents/x86_64-win/$name.vst3" "$program_folder/$name.exe" "$program_folder/Uninstall.exe" \
    "$shortcut"; do
    [ -f "$file" ] || fail "not installed: ${file#"$drive_c/"}"
done
registered || fail "no uninstall entry"
entry=$(run reg query "$uninstall_key" /reg:64 | tr -d '\r')
for value in "DisplayName REG_SZ $name" "DisplayVersion REG_SZ $version" "Publisher REG_SZ $company"; do
    read -r field kind data <<< "$value"
    grep -Eq "^ +$field +$kind +$data\$" <<< "$entry" || fail "the entry's $field is not $data: $entry"
done
listed_as_program || fail "the system's list of programs does not show $name"

step "the installed files are the zip's, bit for bit"
mkdir "$work/zip"
(cd "$work/zip" && cmake -E tar xf "$zip")
top="$work/zip/$(basename "$zip" .zip)"
[ -d "$top" ] || fail "the zip's files are not in one folder named after it"
(cd "$top/$name.vst3" && find . -type f | sort) > "$work/zip-bundle"
(cd "$vst3_bundle" && find . -type f | sort) > "$work/installed-bundle"
diff "$work/zip-bundle" "$work/installed-bundle" || fail "the installed VST3 bundle differs from the zip's"
while IFS= read -r file; do
    cmp -s "$top/$name.vst3/$file" "$vst3_bundle/$file" || fail "$name.vst3/$file differs"
done < "$work/zip-bundle"
for file in "$name.exe" README.txt LICENSE.txt CHANGELOG.md; do
    cmp -s "$top/$file" "$program_folder/$file" || fail "$file differs between the zip and the installed program"
done

step "the Windows host test loads the VST3 from Common Files\\VST3"
# All but the editor's test: under Wine's null graphics driver JUCE's host
# side crashes when the editor opens (in VBlankDispatcher::reconfigureDisplays),
# with the build's own VST3 as with the installed one.
CM_VST3_BUNDLE="C:\\Program Files\\Common Files\\VST3\\$name.vst3" run "$host_tests" \
    --gtest_filter='Vst3Host.*:-Vst3Host.OpensAndClosesItsEditorWhileTheAudioThreadProcesses' \
    > "$work/host-test.log" 2>&1 || { cat "$work/host-test.log"; fail "the host test with the installed VST3"; }
tail -n 1 "$work/host-test.log"

step "the uninstaller that the entry names runs silently"
uninstaller=$(sed -n 's/^ *UninstallString *REG_SZ *"\(.*\)"$/\1/p' <<< "$entry")
[ -n "$uninstaller" ] || fail "no UninstallString in the entry: $entry"
run "$uninstaller" /S || fail "the uninstaller failed"
registered && fail "the uninstall entry is left behind"
listed_as_program && fail "the system's list of programs still shows $name"
files_outside_system > "$work/after"
diff "$work/before" "$work/after" || fail "the uninstaller leaves these behind (>) or took these (<)"

echo "Windows packages OK: $(basename "$setup"), $(basename "$zip")"
