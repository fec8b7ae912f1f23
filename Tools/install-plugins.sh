#!/usr/bin/env bash
# Copies the built VST3 and LV2 bundles into the current user's plug-in folders,
# and the renderer stand-in into the user's program folder beside them.
set -euo pipefail
cd "$(dirname "$0")/.."

artefacts=build/CorvanthRuvirev_artefacts/RelWithDebInfo
standin=build/Tools/renderer-standin/cm_renderer_standin
for built in "$artefacts/VST3/Corvanth-Ruvirev-v2.vst3" "$artefacts/LV2/Corvanth-Ruvirev-v2.lv2" "$standin"; do
    if [ ! -e "$built" ]; then
        echo "not built yet: $built (run Tools/run.sh or Tools/test.sh first)" >&2
        exit 1
    fi
done

mkdir -p ~/.vst3 ~/.lv2 ~/.local/bin
rm -rf ~/.vst3/Corvanth-Ruvirev-v2.vst3 ~/.lv2/Corvanth-Ruvirev-v2.lv2
cp -r "$artefacts/VST3/Corvanth-Ruvirev-v2.vst3" ~/.vst3/
cp -r "$artefacts/LV2/Corvanth-Ruvirev-v2.lv2" ~/.lv2/
install -m 755 "$standin" ~/.local/bin/cm_renderer_standin
echo "Installed into ~/.vst3 and ~/.lv2, and the renderer stand-in as ~/.local/bin/cm_renderer_standin"
