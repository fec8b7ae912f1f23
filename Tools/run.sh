#!/usr/bin/env bash
# Builds the plug-in and starts its Standalone version.
set -euo pipefail
cd "$(dirname "$0")/.."

Tools/install-dependencies.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build --parallel "$(nproc)" --target CorvanthRuvirev_Standalone CorvanthRuvirev_VST3 CorvanthRuvirev_LV2

exec build/CorvanthRuvirev_artefacts/RelWithDebInfo/Standalone/Corvanth-Ruvirev-v2
