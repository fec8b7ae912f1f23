#!/bin/sh
# Renders the editor screenshots in this folder with the render tool of a build:
#   Resources/screenshots/make_screenshots.sh build-editor
# The tool isolates itself from the machine's network before it creates the
# plug-in instance, so it needs root or an unshare -n around it. The renderers
# it lets discovery find are made up inside the tool; nothing is sent to them.
# The open drop-down is a menu window, which needs a display: xvfb-run.
set -eu

tool="${1:?build directory}/Tools/editor-snapshot/cm_editor_snapshot"
here="$(dirname "$0")"

"$tool" x=0.3 y=0.7 z=0.2 "layer level=-6" width=1.4 "$here/editor-cartesian.png"
"$tool" x=0.8 y=0.6 z=0.7 coordinate=1 "render mode=1" "$here/editor-spherical.png"
"$tool" x=0.3 y=0.35 z=0.2 "pair on=1" x2=0.75 y2=0.7 z2=0.9 spread=1.4 "reverb level=-12" space=2 "$here/editor-pair.png"

# The same at half and at twice the default size.
"$tool" --scale 0.5 x=0.3 y=0.35 z=0.2 "pair on=1" x2=0.75 y2=0.7 z2=0.9 spread=1.4 "reverb level=-12" space=2 "$here/editor-half.png"
"$tool" --scale 2 x=0.3 y=0.35 z=0.2 "pair on=1" x2=0.75 y2=0.7 z2=0.9 spread=1.4 "reverb level=-12" space=2 "$here/editor-twice.png"

# The link lamp in its three states, each with its tooltip.
"$tool" --renderer=Main@192.168.1.20:5341 --reporting --link-tip x=0.3 y=0.7 "$here/editor-link-alive.png"
"$tool" --renderer=Main@192.168.1.20:5341 --link-tip x=0.3 y=0.7 "$here/editor-link-silent.png"
"$tool" --renderer=Main@192.168.1.20:5341 --link-tip "osc on=0" x=0.3 y=0.7 "$here/editor-link-off.png"

# Two renderers found, the drop-down of the address field open.
xvfb-run -a "$tool" --renderer=Main@192.168.1.20:5341 --renderer=Backup@192.168.1.21:5341 --reporting \
    --renderer-menu x=0.3 y=0.7 "$here/editor-renderers.png"

# ADM-OSC on, its settings panel open over the knobs.
"$tool" --adm=192.168.1.40:4001 --adm-panel x=0.3 y=0.7 "$here/editor-adm.png"

# Eight other instances of the session on the surface, the first with this
# instance's object number; and the list of every instance open.
"$tool" --others=8 --duplicate x=0.3 y=0.7 z=0.2 "$here/editor-session.png"
"$tool" --others=8 --duplicate --session-list x=0.3 y=0.7 z=0.2 "$here/editor-session-list.png"

# The list with the objects another computer drives, one of them also driven
# here (Bass, object 3).
"$tool" --others=4 --computer=stage:3,6,7 --session-list x=0.3 y=0.7 z=0.2 "$here/editor-computers-list.png"
