# Sourced by the test scripts: the environment every test run needs (Qt
# without a display, a private runtime folder) and the build parallelism.
export QT_QPA_PLATFORM=offscreen
export QT_QUICK_BACKEND=software
export QTWEBENGINE_DISABLE_SANDBOX=1
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    XDG_RUNTIME_DIR=$(mktemp -d)
    chmod 700 "$XDG_RUNTIME_DIR"
    export XDG_RUNTIME_DIR
fi
jobs=$(nproc 2>/dev/null || echo 2)
# ctest runs twice as many tests as there are cores: many of them wait on
# child processes, timers or a Java start-up much of their time. The fuzz
# targets run for a fixed time each, so more of them side by side shortens
# their stage and not their runs.
test_jobs=$((jobs * 2))
fuzz_jobs=$((jobs * 2))
