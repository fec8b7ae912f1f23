#!/usr/bin/env bash
# Copies the built VST3 and LV2 bundles into the current user's plug-in folders.
set -euo pipefail
cd "$(dirname "$0")/.."

artefacts=build/CorvanthRuvirev_artefacts/RelWithDebInfo
for bundle in "$artefacts/VST3/Corvanth-Ruvirev-v2.vst3" "$artefacts/LV2/Corvanth-Ruvirev-v2.lv2"; do
    if [ ! -d "$bundle" ]; then
        echo "not built yet: $bundle (run Tools/run.sh or Tools/test.sh first)" >&2
        exit 1
    fi
done

mkdir -p ~/.vst3 ~/.lv2
rm -rf ~/.vst3/Corvanth-Ruvirev-v2.vst3 ~/.lv2/Corvanth-Ruvirev-v2.lv2
cp -r "$artefacts/VST3/Corvanth-Ruvirev-v2.vst3" ~/.vst3/
cp -r "$artefacts/LV2/Corvanth-Ruvirev-v2.lv2" ~/.lv2/
echo "Installed into ~/.vst3 and ~/.lv2"
