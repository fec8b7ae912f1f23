#!/usr/bin/env bash
# Runs the host-window tests on an X server of their own with a window
# manager, as a DAW runs: JUCE's windows read the properties that a window
# manager keeps, and fail on a bare X server.
#
#   host_window_test.sh TEST_PROGRAM [gtest options ...]
#
# The plug-in starts service discovery, so everything runs in a network
# namespace of this test's own with only loopback up. Exit status 77
# (skipped) when this machine cannot make one (not root) or has no window
# manager (Tools/install-dependencies.sh installs openbox).
set -euo pipefail

program=${1:?the test program}
shift

if [ "${CM_HOST_WINDOW_ISOLATED:-}" != yes ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "skipped: a network namespace needs root"
        exit 77
    fi
    if ! command -v openbox > /dev/null; then
        echo "skipped: no window manager (openbox) to run the host's windows under"
        exit 77
    fi
    export CM_HOST_WINDOW_ISOLATED=yes
    exec unshare --net -- bash -c 'ip link set lo up && exec xvfb-run -a -s "-screen 0 3200x2000x24" bash "$0" "$@"' \
        "$0" "$program" "$@"
fi

openbox > /dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null || true' EXIT

# The window manager has taken the screen once it names itself on the root window.
for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q "window id" && break
    sleep 0.1
done

"$program" "$@"
