#!/usr/bin/env bash
# Prints, after a failed ctest stage, what each failed test said last: its
# error lines (sanitizer and libFuzzer reports, GoogleTest failures) and the
# end of its output, then every input a fuzz target saved as failing, in
# base64 (at most 4 KB each), so that a failure seen only in a CI log can be
# read and replayed. A long fuzz log buries its report deep in the stage's
# output; this puts it at the end.
# Usage: bash scripts/failure-summary.sh BUILD_DIR
set -uo pipefail
build=${1:?build folder}
log=$build/Testing/Temporary/LastTest.log

if [ -f "$log" ]; then
    echo
    echo "== Failed tests, their reports and the end of their output ($build)"
    awk '
        /^[0-9]+\/[0-9]+ Test: / { name = $3; n = 0; errs = 0; from = -1; inout = 0; next }
        /^Output:$/ { inout = 2; next }
        inout == 2 { inout = 1; next } # the rule under "Output:"
        /^<end of output>$/ { inout = 0; next }
        inout {
            lines[n++] = $0
            # A sanitizer or libFuzzer report: kept whole, with its stacks.
            if (from < 0 && $0 ~ /==[0-9]+==ERROR|runtime error|deadly signal|ERROR: libFuzzer/)
                from = n - 1
            else if (errs < 40 && $0 ~ /Failure|FAILED|Assertion|abort|[Tt]imeout|out-of-memory/)
                report[errs++] = $0
            next
        }
        /^Test Failed|^Test Not Run/ {
            print "-- " name ": " $0
            for (i = 0; i < errs; ++i) print "   ! " substr(report[i], 1, 300)
            if (from >= 0)
                for (i = from; i < n && i < from + 80; ++i) print "   ! " substr(lines[i], 1, 300)
            for (i = (n > 25 ? n - 25 : 0); i < n; ++i) print "   | " substr(lines[i], 1, 300)
        }
    ' "$log"
fi

for folder in "$build"/tests/fuzz/crashes/*/; do
    [ -d "$folder" ] || continue
    for input in "$folder"*; do
        [ -f "$input" ] || continue
        echo "-- saved input $(basename "$folder")/$(basename "$input"), $(stat -c %s "$input") bytes, base64:"
        head -c 4096 "$input" | base64 -w 100
    done
done
exit 0
