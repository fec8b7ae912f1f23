# shellcheck shell=bash
# Starting Wine, for the scripts that run Windows programs under it (sourced,
# not run): Tools/build-windows.sh for the test lanes and their prefixes, and
# Tests/packaging/windows_packages_check.sh for the installer's prefix. Every
# start of Wine before a program of ours runs goes through start_wine, so that
# each is made, retried and reported the same way.

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

# A start is tried this often, each try for at most this long: making a new
# prefix takes about ten seconds on two busy cores, starting a made one about
# two, and a start that hangs must not hold a run until its own time-out.
wine_start_tries=3
wine_start_seconds=300

# Starts Wine in $WINEPREFIX, making the prefix when it is new, and returns once
# Wine's own services are up. Now and then a start fails before any program of
# ours has run, at times without a word of why: such a start is tried again
# from a stopped server, each failed try said on stderr (with what Wine said
# and its exit status) by a line that begins "Wine did not start", so that a
# run's output shows how often it happened. After the last try it says so and
# fails. Only the start is retried: what runs after it runs once, and its
# failure stands.
# With --persistent, the server stays up after the start, and Wine's services
# with it, until `wineserver -k`: the programs that follow talk to this server,
# which opens their sockets in the network namespace it was started in.
# Without it, the server ends a few seconds after the last program.
start_wine() {
    local persistent=no output try status reason
    if [ "${1:-}" = --persistent ]; then
        persistent=yes
    fi
    output=$(mktemp)
    for ((try = 1; try <= wine_start_tries; try++)); do
        # Into a file, not a pipe: the server and Wine's services live on with
        # the start's output open.
        status=0
        { { [ "$persistent" = no ] || "$wineserver" -p; } \
            && timeout --kill-after=10 "$wine_start_seconds" "$wine" cmd /c exit; } > "$output" 2>&1 || status=$?
        if [ "$status" -eq 0 ]; then
            tr -d '\r' < "$output" >&2
            rm -f "$output"
            return 0
        fi
        reason="exit status $status"
        if [ "$status" -eq 124 ]; then
            reason="no answer within $wine_start_seconds s"
        fi
        if [ -s "$output" ]; then
            echo "Wine did not start (try $try of $wine_start_tries, $reason); Wine said:" >&2
            tr -d '\r' < "$output" | sed 's/^/    /' >&2
        else
            echo "Wine did not start (try $try of $wine_start_tries, $reason); Wine said nothing" >&2
        fi
        "$wineserver" -k 2> /dev/null || true
        "$wineserver" -w
    done
    rm -f "$output"
    echo "Wine could not be started in $wine_start_tries tries: nothing ran in it" >&2
    return 1
}
