#!/usr/bin/env bash
# Second CI stage: builds the library and the tests with clang under
# AddressSanitizer (LeakSanitizer included) and UndefinedBehaviorSanitizer
# into build-asan/, runs every test there, then runs each libFuzzer target of
# tests/fuzz for NORVALE_FUZZ_SECONDS (default 15) on its seed corpus. Any
# sanitizer report fails the run. Tests labelled "jvm" are left out. Expects scripts/install-deps.sh to have run.
# Usage: bash scripts/test-sanitizers.sh [extra ctest args]
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/test-env.sh
# -O1 keeps the instrumented build and its run short; no benchmarks here.
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG" \
    -DNORVALE_FUZZ=ON -DNORVALE_BUILD_BENCH=OFF \
    -DNORVALE_FUZZ_SECONDS="${NORVALE_FUZZ_SECONDS:-15}"
cmake --build build-asan --parallel "$jobs"
# The Java virtual machine handles SIGSEGV itself and cannot run under
# AddressSanitizer: its tests (label "jvm") run in the first stage only.
ctest --test-dir build-asan --output-on-failure --parallel "$jobs" -LE jvm "$@"
