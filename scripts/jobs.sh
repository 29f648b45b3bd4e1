# Sourced by every script that builds: the build and test parallelism in
# $jobs. Every core by default; NORVALE_JOBS=N (a positive whole number)
# asks for N instead, for a machine shared with other work.
jobs=$(nproc 2>/dev/null || echo 2)
if [ -n "${NORVALE_JOBS:-}" ]; then
    case "$NORVALE_JOBS" in
        *[!0-9]* | 0*) echo "NORVALE_JOBS must be a positive whole number, not '$NORVALE_JOBS'" >&2
                       return 2 ;;
    esac
    jobs=$NORVALE_JOBS
fi
