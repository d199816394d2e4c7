#!/usr/bin/env bash
# Builds the plug-in and its tests, then runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/configure-build.sh

echo "== running the tests"
ctest --test-dir out --output-on-failure -j "$(nproc)"
