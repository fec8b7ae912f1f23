#!/usr/bin/env bash
# Runs a Windows program of the build under wine64 with the build's own Wine
# prefix: the emulator through which the build lists a test program's tests
# and ctest runs them.
#
#   wine-launcher.sh PREFIX PROGRAM [ARGUMENT...]
#
# Now and then Wine ends a program before the program has run at all: an
# error status, no output, a few hundredths of a second after the start. Such
# a start is tried again, twice at most, and said on stderr. A program that
# printed anything keeps its status, so that no failure of a test is hidden.
set -u
export WINEPREFIX="$1" WINEDEBUG=-all
shift

output=$(mktemp)
trap 'rm -f "$output"' EXIT

for attempt in 1 2 3; do
    /usr/lib/wine/wine64 "$@" | tee "$output"
    status=${PIPESTATUS[0]}
    if [ "$status" -eq 0 ] || [ -s "$output" ] || [ "$attempt" -eq 3 ]; then
        exit "$status"
    fi
    echo "wine-launcher: Wine ended $1 with status $status before it printed anything; starting it again" >&2
done
