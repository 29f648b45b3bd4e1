#!/usr/bin/env bash
# Installs what is missing, builds everything into build/ and runs every test,
# then runs every test again under the sanitizers and the fuzz targets
# (scripts/test-sanitizers.sh, build-asan/). Exits non-zero on any failure.
# Prints at its end the wall time of each stage (install, build, tests, and
# the sanitizer build, tests and fuzz targets) and of the whole; after a
# failed test stage, each failed test's report (scripts/failure-summary.sh).
# Usage: bash scripts/test.sh [extra ctest args]; the extra arguments reach
# the first run only. NORVALE_SKIP_SANITIZERS=1 stops after the first run.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stage-times.sh

timed install bash scripts/install-deps.sh

source scripts/test-env.sh
# Build cost (cmake/BuildSpeed.cmake): unity batches (with gcc they cost a
# fifth of one compiler run per source, and precompiled headers on top of
# them make gcc slower, so none), line tables for debug information (enough
# for a stack trace), the lld linker, no benchmarks; the tests' own code at
# -O0 (cheaper to compile than -O1, and the tests run as fast: their
# time goes into the libraries, which keep -O2).
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DNORVALE_BUILD_BENCH=OFF -DNORVALE_PCH=OFF -DNORVALE_UNITY=ON \
    -DNORVALE_TEST_OPT=-O0 -DNORVALE_LINKER=lld
timed build cmake --build build --parallel "$jobs"
timed tests ctest --test-dir build --output-on-failure --parallel "$test_jobs" "$@" \
    || { status=$?; bash scripts/failure-summary.sh build; exit $status; }

if [ "${NORVALE_SKIP_SANITIZERS:-0}" != 1 ]; then
    bash scripts/test-sanitizers.sh
fi
