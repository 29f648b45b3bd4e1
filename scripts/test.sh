#!/usr/bin/env bash
# Installs what is missing, builds everything into build/ and runs every test,
# then runs every test again under the sanitizers and the fuzz targets
# (scripts/test-sanitizers.sh, build-asan/). Exits non-zero on any failure.
# Usage: bash scripts/test.sh [extra ctest args]; the extra arguments reach
# the first run only. NORVALE_SKIP_SANITIZERS=1 stops after the first run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

export QT_QPA_PLATFORM=offscreen
export QT_QUICK_BACKEND=software
export QTWEBENGINE_DISABLE_SANDBOX=1
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    XDG_RUNTIME_DIR=$(mktemp -d)
    chmod 700 "$XDG_RUNTIME_DIR"
    export XDG_RUNTIME_DIR
fi

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$jobs"
ctest --test-dir build --output-on-failure --parallel "$jobs" "$@"

if [ "${NORVALE_SKIP_SANITIZERS:-0}" != 1 ]; then
    bash scripts/test-sanitizers.sh
fi
