#!/usr/bin/env bash
# Second CI stage: builds the library and the tests with clang under
# AddressSanitizer (LeakSanitizer included) and UndefinedBehaviorSanitizer
# into build-asan/, runs every test there, then runs each libFuzzer target of
# tests/fuzz for NORVALE_FUZZ_SECONDS (default 10) on its seed corpus, several
# side by side. Any sanitizer report fails the run. Tests labelled "jvm" are
# left out. Expects scripts/install-deps.sh to have run. Records the time of
# its three stages (scripts/stage-times.sh).
# Usage: bash scripts/test-sanitizers.sh [extra ctest args]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stage-times.sh

source scripts/test-env.sh
# -O1 keeps the instrumented build and its run short, the tests' own code
# at -O0 (the libraries they test keep -O1); line tables are enough for the
# sanitizers' reports; precompiled headers, and unity batches on top of them
# for the test programs only (with clang they cost more than they save for
# the libraries at -O1, less for the tests' code at -O0), lld, no benchmarks here
# (cmake/BuildSpeed.cmake).
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
    -DNORVALE_FUZZ=ON -DNORVALE_BUILD_BENCH=OFF \
    -DNORVALE_PCH=ON -DNORVALE_UNITY=TESTS -DNORVALE_TEST_OPT=-O0 -DNORVALE_LINKER=lld \
    -DNORVALE_FUZZ_SECONDS="${NORVALE_FUZZ_SECONDS:-10}"
timed "sanitizer build" cmake --build build-asan --parallel "$jobs"
# The Java virtual machine handles SIGSEGV itself and cannot run under
# AddressSanitizer: its tests (label "jvm") run in the first stage only.
timed "sanitizer tests" ctest --test-dir build-asan --output-on-failure --parallel "$sanitizer_test_jobs" \
    -LE 'jvm|fuzz' "$@" || { status=$?; bash scripts/failure-summary.sh build-asan; exit $status; }
# Each fuzz target runs for a fixed time whatever else runs beside it.
timed fuzz ctest --test-dir build-asan --output-on-failure --parallel "$fuzz_jobs" -L fuzz "$@" \
    || { status=$?; bash scripts/failure-summary.sh build-asan; exit $status; }
