#!/usr/bin/env bash
# Installs what is missing, builds everything into build/ and runs every test,
# then runs every test again under the sanitizers and the fuzz targets
# (scripts/test-sanitizers.sh, build-asan/). Exits non-zero on any failure.
# Usage: bash scripts/test.sh [extra ctest args]; the extra arguments reach
# the first run only. NORVALE_SKIP_SANITIZERS=1 stops after the first run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

source scripts/test-env.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$jobs"
ctest --test-dir build --output-on-failure --parallel "$jobs" "$@"

if [ "${NORVALE_SKIP_SANITIZERS:-0}" != 1 ]; then
    bash scripts/test-sanitizers.sh
fi
