#!/usr/bin/env bash
# Builds the benchmark suite and runs all of it once, then writes the figures
# of this run, with each one's ratio against its limit, into BENCHMARKS.md.
#
# Every program that creates a plug-in instance leaves the machine's network
# for a namespace of its own first; all traffic stays on loopback there. The
# run needs root: for those namespaces, for the real-time priority of the
# simulated audio thread and for the large receive buffer of the UDP peers.
# It re-runs itself with sudo otherwise.
#
# Usage: Tools/benchmark.sh [--build-dir DIR] [--wait-for-quiet MINUTES]
#
#   --build-dir DIR           builds in DIR instead of build-bench
#   --wait-for-quiet MINUTES  after building, waits at most that long until the
#                             machine's 1-minute load average is below 1.0, so
#                             that other work does not skew the figures
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
    exec sudo --preserve-env=PATH "$0" "$@"
fi

cd "$(dirname "$0")/.."
root=$(pwd)
build=build-bench
quiet_minutes=0

while [ $# -gt 0 ]; do
    case "$1" in
        -h|--help) sed -n '2,/^set -euo/{/^set -euo/d; s/^# \{0,1\}//; p}' "$0"; exit 0 ;;
        --build-dir) build=${2:?--build-dir needs a directory}; shift ;;
        --wait-for-quiet) quiet_minutes=${2:?--wait-for-quiet needs minutes}; shift ;;
        *) echo "unknown option: $1" >&2; exit 2 ;;
    esac
    shift
done

started=$(date +%s)
Tools/install-dependencies.sh

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
echo "=== build ($build) ==="
cmake -S "$root" -B "$root/$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCM_BUILD_BENCHMARKS=ON > /dev/null
# The empty baseline plug-in is not part of the normal build; it is built here.
cmake --build "$root/$build" --parallel "$(nproc)" --target \
    cm_tick_benchmark cm_audio_benchmark cm_discovery_benchmark cm_surface_benchmark cm_adm_inbox_benchmark \
    cm_post_latency cm_change_latency cm_incoming_throughput cm_session_latency cm_idle_host \
    CorvanthRuvirev_VST3 cm_baseline_plugin_VST3

built=$(date +%s)
one_minute_load() { cut -d' ' -f1 /proc/loadavg; }

if [ "$quiet_minutes" -gt 0 ]; then
    deadline=$(( $(date +%s) + quiet_minutes * 60 ))
    while awk -v load="$(one_minute_load)" 'BEGIN { exit !(load >= 1.0) }' && [ "$(date +%s)" -lt "$deadline" ]; do
        echo "load average $(one_minute_load): waiting for a quieter machine"
        sleep 60
    done
fi

bin="$root/$build/Benchmarks"
results="$root/$build/benchmark-results"
rm -rf "$results"
mkdir -p "$results"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
measuring_started=$(date +%s)

google_benchmark() {
    local name=$1; shift
    echo "=== $name ==="
    "$bin/$name" --benchmark_out="$results/$name.json" --benchmark_out_format=json "$@"
}

harness() {
    local output=$1; shift
    echo "=== $output ==="
    "$@" | tee "$results/$output.json"
}

google_benchmark cm_tick_benchmark
google_benchmark cm_audio_benchmark
google_benchmark cm_discovery_benchmark
google_benchmark cm_surface_benchmark
google_benchmark cm_adm_inbox_benchmark
harness post-latency "$bin/cm_post_latency"
harness change-latency "$bin/cm_change_latency"
harness incoming-throughput "$bin/cm_incoming_throughput"
harness session-latency "$bin/cm_session_latency"

# The two hosts take turns in the order ours, empty, empty, ours, so that a
# steady change in the machine's load during the run weighs on both alike.
idle_host() { harness "idle-$1-$2" "$bin/cm_idle_host" "$1" 128 4 4 4; }
idle_host ours 1
idle_host baseline 1
idle_host baseline 2
idle_host ours 2
# Both hosts at once over the same forty 1 s windows: the difference per
# window, which a change in the machine's load weighs on alike.
harness idle-paired "$bin/cm_idle_host" paired 128 4 1 40
# The tick alone, timed in this process, and the plug-in's threads beside it.
harness idle-tick "$bin/cm_idle_host" tick 128 4 4 4
# 128 instances over four host processes of one computer against one host
# process, each beside as many with the empty plug-in, over the same windows.
harness idle-spread "$bin/cm_idle_host" spread 128 4 1 40

finished=$(date +%s)
cat > "$results/run.json" <<JSON
{"date": "$(date -u +%Y-%m-%dT%H:%MZ)", "commit": "$(git -C "$root" describe --always --dirty 2>/dev/null || echo unknown)",
 "cpu": "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')", "cores": $(nproc),
 "memory_gib": $(awk '/MemTotal/ { printf "%.0f", $2 / 1048576 }' /proc/meminfo), "kernel": "$(uname -r)",
 "load_before": "$load_before", "load_after": "$(cut -d' ' -f1-3 /proc/loadavg)",
 "build_seconds": $((built - started)), "waiting_seconds": $((measuring_started - built)),
 "measuring_seconds": $((finished - measuring_started)), "total_seconds": $((finished - started))}
JSON

/usr/bin/python3 Benchmarks/report/write_report.py "$results" BENCHMARKS.md
echo "=== BENCHMARKS.md written: $((finished - started)) s in all, $((finished - measuring_started)) s measuring ==="
