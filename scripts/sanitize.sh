#!/usr/bin/env bash
# Builds the test programs with sanitizers and runs them (Debian 12, as root for apt-get):
#   out-asan/  clang, AddressSanitizer + UndefinedBehaviorSanitizer, libFuzzer coverage:
#              the whole test suite, then the state fuzzer for a fixed time
#   out-tsan/  clang, ThreadSanitizer: the thread stress tests
# Any sanitizer report fails the run.
#
#   scripts/sanitize.sh            full run: fuzz 10 minutes, stress test 20000 rounds
#   scripts/sanitize.sh --quick    shortest useful run: fuzz 60 s, stress test 4000 rounds
#
# JOBS sets the build and test parallelism (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."

fuzz_seconds=600
stress_rounds=20000
case "${1:-}" in
    "") ;;
    --quick) fuzz_seconds=60; stress_rounds=4000 ;;
    *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
esac
jobs="${JOBS:-$(nproc)}"

# clang 14 and its sanitizer and libFuzzer runtimes; llvm-14 brings the symbolizer for reports.
scripts/install-deps.sh clang-14 libclang-rt-14-dev llvm-14

# -O1 keeps the builds quick and the instrumented code fast enough; no NDEBUG, so JUCE's own
# debug checks run too. Only the test programs are built, not the plug-in bundles.
configure() {
    local dir="$1"; shift
    echo "== configuring $dir ($*)"
    mkdir -p "$dir"
    CC=clang-14 CXX=clang++-14 cmake -S . -B "$dir" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only" \
        "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only" \
        -DTARVOLIN_BUILD_HOST_TESTS=OFF \
        "$@" > "$dir/configure.log" || { cat "$dir/configure.log"; exit 1; }
}

symbolizer=/usr/lib/llvm-14/bin/llvm-symbolizer
export ASAN_SYMBOLIZER_PATH="$symbolizer" TSAN_SYMBOLIZER_PATH="$symbolizer"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

configure out-asan -DTARVOLIN_SANITIZER=address -DTARVOLIN_FUZZING=ON
echo "== building out-asan with $jobs jobs"
cmake --build out-asan -j "$jobs" --target tarvolin-tests tarvolin-alloc-tests tarvolin-editor-tests tarvolin-stress-tests tarvolin-state-fuzzer

configure out-tsan -DTARVOLIN_SANITIZER=thread
echo "== building out-tsan with $jobs jobs"
cmake --build out-tsan -j "$jobs" --target tarvolin-stress-tests

echo "== the test suite under AddressSanitizer + UndefinedBehaviorSanitizer"
ctest --test-dir out-asan --output-on-failure -j "$jobs"

echo "== fuzzing the state loader for ${fuzz_seconds} s"
# New inputs go to the working corpus in out-asan; the seed corpus in the tree is only read.
mkdir -p out-asan/fuzz/corpus out-asan/fuzz/artifacts
if ! out-asan/tests/fuzz/tarvolin-state-fuzzer \
        -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
        -dict=tests/fuzz/state.dict -artifact_prefix=out-asan/fuzz/artifacts/ \
        out-asan/fuzz/corpus tests/fuzz/corpus/state > out-asan/fuzz/fuzz.log 2>&1; then
    cat out-asan/fuzz/fuzz.log
    echo "== the state fuzzer failed; the input is in out-asan/fuzz/artifacts/" >&2
    exit 1
fi
grep -E "^#[0-9]+[[:space:]]+DONE|^stat::(number_of_executed_units|peak_rss_mb)|^Done" out-asan/fuzz/fuzz.log

echo "== the thread stress tests under ThreadSanitizer ($stress_rounds rounds)"
TARVOLIN_STRESS_ITERATIONS="$stress_rounds" out-tsan/tests/tarvolin-stress-tests

echo "== sanitizers: all clean"
