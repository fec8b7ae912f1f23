#!/bin/sh
# Renders the editor screenshots in this folder with the render tool of a build:
#   Resources/screenshots/make_screenshots.sh build-editor
# The tool isolates itself from the machine's network before it creates the
# plug-in instance, so it needs root or an unshare -n around it.
set -eu

tool="${1:?build directory}/Tools/editor-snapshot/cm_editor_snapshot"
here="$(dirname "$0")"

"$tool" x=0.3 y=0.7 z=0.2 "layer level=-6" width=1.4 "$here/editor-cartesian.png"
"$tool" x=0.8 y=0.6 z=0.7 coordinate=1 "render mode=1" "$here/editor-spherical.png"
"$tool" x=0.3 y=0.35 z=0.2 "pair on=1" x2=0.75 y2=0.7 z2=0.9 spread=1.4 "reverb level=-12" space=2 "$here/editor-pair.png"
