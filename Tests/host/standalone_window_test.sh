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

# The window appears unmapped at a default size first, and the Standalone
# replaces it with one at the editor's size a moment later: wait for that, not
# for the first sight of it. Any window named by one query may be gone by the
# next (X answers BadWindow or BadDrawable then), so a failed query only means
# "not yet" and every figure of a window comes from one single query of it.
#
# The windows titled so, one id a line, from the window tree, whose lines read
#   0x200006 "Corvanth-Ruvirev-v2": (...)  652x478+224+161  +224+161
titled_windows() { { xwininfo -root -tree 2> /dev/null || true; } | awk -v title="\"$title\":" 'index($0, title) { print $1 }'; }
# "ID STATE WIDTH HEIGHT" of one window, or nothing when it is gone.
window_figures() {
    { xwininfo -id "$1" 2> /dev/null || true; } \
        | awk -v id="$1" '/Map State:/ { state = $3 } /  Width:/ { width = $2 } /  Height:/ { height = $2 }
                          END { if (state != "") print id, state, width, height }'
}

shown=no
seen=""
deadline=$((SECONDS + 15))
while [ "$SECONDS" -lt "$deadline" ]; do
    kill -0 "$pid" 2>/dev/null || { echo "the Standalone ended before showing its window:"; cat "$log"; exit 1; }

    for candidate in $(titled_windows); do
        figures=$(window_figures "$candidate")
        [ -n "$figures" ] || continue
        seen=$figures
        read -r id state width height <<< "$figures"
        # The editor is larger than JUCE's default window with no editor in it.
        if [ "$state" = IsViewable ] && [ "$width" -ge 500 ] && [ "$height" -ge 350 ]; then
            shown=yes
            break 2
        fi
    done

    sleep 0.1
done

if [ "$shown" != yes ]; then
    echo "no window titled $title shown at the editor's size within 15 s (last seen: ${seen:-none})"
    cat "$log"
    exit 1
fi

echo "window $id shown, ${width}x${height}"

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
