#!/usr/bin/env bash
# The Standalone plug-in starts on an X server with no audio device and opens
# its window, the plug-in's editor, mapped and at the editor's size; then it
# ends when asked to.
#
#   standalone_window_test.sh STANDALONE
#
# The plug-in instance starts service discovery, so the program runs in a
# network namespace of this test's own with only loopback up. Exit status 77
# (skipped) when this machine cannot make one (not root).
set -euo pipefail

standalone=${1:?the Standalone program}
title="Corvanth-Ruvirev-v2"

if [ "${CM_STANDALONE_ISOLATED:-}" != yes ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "skipped: a network namespace needs root"
        exit 77
    fi
    export CM_STANDALONE_ISOLATED=yes
    exec unshare --net -- bash -c 'ip link set lo up && exec xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" "$1"' "$0" "$standalone"
fi

log=$(mktemp)
"$standalone" > "$log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; rm -f "$log"' EXIT

# Its line in the window tree: 0x200006 "Corvanth-Ruvirev-v2": (...)  652x478+224+161  +224+161
window_line() { xwininfo -root -tree | grep -F "\"$title\":" || true; }

line=""
for _ in $(seq 1 150); do
    line=$(window_line)
    [ -n "$line" ] && break
    kill -0 "$pid" 2>/dev/null || { echo "the Standalone ended before opening its window:"; cat "$log"; exit 1; }
    sleep 0.1
done

if [ -z "$line" ]; then
    echo "no window titled $title within 15 s"
    cat "$log"
    exit 1
fi

id=$(awk '{ print $1 }' <<< "$line")
size=$(grep -oE '[0-9]+x[0-9]+\+' <<< "$line" | head -1 | tr -d '+')
width=${size%x*}
height=${size#*x}
echo "window $id, ${width}x${height}"

state=$(xwininfo -id "$id" | awk -F': *' '/Map State/ { print $2 }')
[ "$state" = IsViewable ] || { echo "the window is not shown: $state"; exit 1; }

# The editor is larger than JUCE's default window with no editor in it.
if [ "$width" -lt 500 ] || [ "$height" -lt 350 ]; then
    echo "the window is too small for the editor: ${width}x${height}"
    exit 1
fi

kill -TERM "$pid"
for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done

if kill -0 "$pid" 2>/dev/null; then
    echo "the Standalone did not end within 10 s of SIGTERM"
    exit 1
fi

echo "the Standalone opened its window and ended"
