# Sourced by the test scripts: the environment every test run needs (Qt
# without a display, a private runtime folder) and the build parallelism
# (scripts/jobs.sh: NORVALE_JOBS).
export QT_QPA_PLATFORM=offscreen
export QT_QUICK_BACKEND=software
export QTWEBENGINE_DISABLE_SANDBOX=1
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    XDG_RUNTIME_DIR=$(mktemp -d)
    chmod 700 "$XDG_RUNTIME_DIR"
    export XDG_RUNTIME_DIR
fi
source "$(dirname "${BASH_SOURCE[0]}")/jobs.sh"
# ctest runs twice as many tests as there are jobs: many of them wait on
# child processes, timers or a Java start-up much of their time. The fuzz
# targets run for a fixed time each and keep a job each, so every target
# gets the processor time it always had.
test_jobs=$((jobs * 2))
# Instrumented entries slow each other down far more (the sheet file tests:
# 26 s alone, 100 s among fifteen others on eight cores): past eight at once
# that costs more than the waiting entries gain (eight cores: the stage took
# 91 s with eight, 103 s with sixteen).
sanitizer_test_jobs=$((test_jobs < 8 ? test_jobs : 8))
fuzz_jobs=$jobs
