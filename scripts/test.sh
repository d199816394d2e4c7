#!/usr/bin/env bash
# Builds the plug-in and its tests, runs the whole test suite, then the shortest useful
# sanitizer run (the suite under ASan+UBSan, 60 s of state fuzzing, the thread stress test
# under TSan). TARVOLIN_SKIP_SANITIZERS=1 leaves the sanitizer run out.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/configure-build.sh

echo "== running the tests"
ctest --test-dir out --output-on-failure -j "$(nproc)"

if [ "${TARVOLIN_SKIP_SANITIZERS:-0}" != "1" ]; then
    scripts/sanitize.sh --quick
fi
