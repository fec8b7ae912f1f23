#!/usr/bin/env bash
# Builds the plug-in and the renderer stand-in and starts them side by side:
# the Standalone plug-in finds the stand-in by service discovery, links to it,
# and its object follows the stand-in's animation. The stand-in prints every
# message the plug-in sends. Closing the plug-in's window (or Ctrl-C) ends both.
#
# Both run in a private network namespace whose only interface is loopback, so
# that nothing they announce leaves this machine: every plug-in host on a
# network adopts a renderer it hears, and the stand-in announces itself as one.
#
# Usage: Tools/run.sh [--build-dir DIR] [STAND-IN OPTIONS...]
#        Tools/run.sh --real-network [--build-dir DIR]
#
#   STAND-IN OPTIONS   passed to cm_renderer_standin (default: --animate 1);
#                      see build/Tools/renderer-standin/cm_renderer_standin --help
#   --real-network     starts the Standalone alone, WITHOUT the stand-in, on this
#                      machine's own network, to work with a real renderer there
#   --build-dir DIR    builds in DIR instead of build
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
real_network=no
standin_options=()

while [ $# -gt 0 ]; do
    case "$1" in
        -h|--help) sed -n '2,/^set -euo/{/^set -euo/d; s/^# \{0,1\}//; p}' "$0"; exit 0 ;;
        --real-network) real_network=yes ;;
        --build-dir) build=${2:?--build-dir needs a directory}; shift ;;
        *) standin_options+=("$1") ;;
    esac
    shift
done

if [ ${#standin_options[@]} -eq 0 ]; then
    standin_options=(--animate 1)
fi

Tools/install-dependencies.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$build" --parallel "$(nproc)" \
    --target CorvanthRuvirev_Standalone CorvanthRuvirev_VST3 CorvanthRuvirev_LV2 cm_renderer_standin

standalone=$(realpath "$build/CorvanthRuvirev_artefacts/RelWithDebInfo/Standalone/Corvanth-Ruvirev-v2")
standin=$(realpath "$build/Tools/renderer-standin/cm_renderer_standin")

if [ "$real_network" = yes ]; then
    echo "Starting the plug-in on this machine's network; it looks for a real renderer there."
    exec "$standalone"
fi

case "${DISPLAY:-}" in
    :*|unix:*) ;;
    *)
        echo "The plug-in's window needs a display on this machine (DISPLAY=:0 or similar);" >&2
        echo "DISPLAY='${DISPLAY:-}' cannot be reached from the private network." >&2
        exit 1 ;;
esac

# Runs inside the private namespace, as root there. Loopback carries no
# multicast by default, and the discovery engine never uses 127.0.0.1 itself:
# with the multicast flag and a second address, 127.0.0.2, loopback becomes
# the one network the two programs discover each other on. As a host address
# of its own, 127.0.0.2 is also the source of what is sent to it, so the
# plug-in shows the stand-in's discovered address rather than its default.
inside='
set -euo pipefail
standin=$1 standalone=$2 run_as=$3
shift 3
ip link set lo up
ip link set lo multicast on
ip addr add 127.0.0.2/32 dev lo

as_user=()
if [ -n "$run_as" ]; then
    as_user=(setpriv --reuid="${run_as%:*}" --regid="${run_as#*:}" --init-groups --)
fi

"${as_user[@]}" "$standin" "$@" &
standin_pid=$!
trap "kill -INT $standin_pid 2>/dev/null; wait $standin_pid" EXIT
# The stand-in answers at once; a plug-in that looks a moment earlier is
# found anyway, when the stand-in asks for plug-in hosts as it starts.
sleep 0.5
if ! kill -0 "$standin_pid" 2> /dev/null; then
    trap - EXIT
    wait "$standin_pid"
    exit
fi
"${as_user[@]}" "$standalone"
'

# A user namespace gives the network namespace without root; where the system
# does not allow that, root makes the namespace and the programs run as the user.
if unshare --user --map-root-user --net true 2> /dev/null; then
    exec unshare --user --map-root-user --net -- bash -c "$inside" run "$standin" "$standalone" "" "${standin_options[@]}"
elif [ "$(id -u)" -eq 0 ]; then
    exec unshare --net -- bash -c "$inside" run "$standin" "$standalone" "" "${standin_options[@]}"
else
    exec sudo --preserve-env=DISPLAY,XAUTHORITY,HOME,XDG_RUNTIME_DIR unshare --net -- \
        bash -c "$inside" run "$standin" "$standalone" "$(id -u):$(id -g)" "${standin_options[@]}"
fi
