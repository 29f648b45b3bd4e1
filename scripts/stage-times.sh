# Sourced by the test scripts: wall time of each stage, kept in one file that
# both stages write (NORVALE_STAGE_FILE), and printed by the script that
# started the file when it ends, passed or failed.
#   timed NAME COMMAND...   runs COMMAND, records NAME and its seconds
if [ -z "${NORVALE_STAGE_FILE:-}" ]; then
    NORVALE_STAGE_FILE=$(mktemp)
    export NORVALE_STAGE_FILE
    NORVALE_STAGE_START=$SECONDS
    stage_report() {
        local status=$? name secs total=$((SECONDS - NORVALE_STAGE_START))
        echo
        echo "== Stage times (wall clock, $(nproc 2>/dev/null || echo '?') cores)"
        while read -r secs name; do
            printf '%-18s %5d s  %2d:%02d\n' "$name" "$secs" $((secs / 60)) $((secs % 60))
        done < "$NORVALE_STAGE_FILE"
        printf '%-18s %5d s  %2d:%02d\n' "total" "$total" $((total / 60)) $((total % 60))
        rm -f "$NORVALE_STAGE_FILE"
        return $status
    }
    trap stage_report EXIT
fi

timed() {
    local name=$1 started=$SECONDS status=0
    shift
    "$@" || status=$?
    printf '%d %s\n' $((SECONDS - started)) "$name" >> "$NORVALE_STAGE_FILE"
    return $status
}
