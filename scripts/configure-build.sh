#!/usr/bin/env bash
# Configures and builds everything (Release, all cores) into out/.
set -euo pipefail
cd "$(dirname "$0")/.."

echo "== configuring (Release) in out/"
cmake -S . -B out -G Ninja -DCMAKE_BUILD_TYPE=Release
echo "== building with $(nproc) jobs"
cmake --build out -j "$(nproc)"
