#!/usr/bin/env bash
# Builds the plug-ins, installs them for the current user and renders a demo.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/configure-build.sh

artefacts=out/Tarvolin_artefacts/Release
vst3_dir="$HOME/.vst3"
vst_dir="$HOME/.vst"

echo "== installing the plug-ins"
mkdir -p "$vst3_dir" "$vst_dir"
rm -rf "$vst3_dir/Tarvolin.vst3"
cp -R "$artefacts/VST3/Tarvolin.vst3" "$vst3_dir/"
cp "$artefacts/VST/libTarvolin.so" "$vst_dir/Tarvolin.so"
echo "   VST3 bundle:               $vst3_dir/Tarvolin.vst3"
echo "   2.4-interface library:     $vst_dir/Tarvolin.so"

echo "== rendering the demo"
mkdir -p demo
out/tools/render/tarvolin-render --make-test-signal demo/demo-input.wav
out/tools/render/tarvolin-render demo/demo-input.wav demo/demo-output.wav
echo "== rendering the demo with the patch the dice draws from seed 63273"
out/tools/render/tarvolin-render demo/demo-input.wav demo/demo-seed-63273.wav --seed 63273
echo "== done: listen to demo/demo-input.wav (dry), demo/demo-output.wav (the default patch)"
echo "   and demo/demo-seed-63273.wav (a rolled patch)"
