#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them. Extra arguments go to the
# benchmark program (for example --benchmark_filter=Pool).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
source scripts/jobs.sh
export QT_QPA_PLATFORM=offscreen
# The workers set TZ before they start: without it the C library looks the
# zone up again on every local-time conversion. The benchmarks do the same.
export TZ="${TZ:-$(cat /etc/timezone 2>/dev/null || echo UTC)}"

cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DNORVALE_BUILD_TESTS=OFF
cmake --build build-release --parallel "$jobs" \
    --target spreadsheet_bench tabulex_bench tabulex_jvm_bench
build-release/platform/server/bin/spreadsheet_bench "$@"
build-release/platform/server/bin/tabulex_bench "$@"
# Java loads and the reference report's XLSX and PDF exports against their
# floors (example databases made with scripts/make-example-db.py, outputs
# checked with scripts/check-report.py, both run with python3): once as the
# library makes the machine (Java interpreted), once with its compiler. With
# the PostgreSQL server binaries present a temporary cluster serves them too
# (the password only in the environment) and is removed afterwards, also on
# failure; without them those rows are skipped.
source scripts/postgres-cluster.sh
trap pg_cluster_stop EXIT
if [ -z "${NORVALE_BENCH_PG_URL:-}" ]; then
    if pg_cluster_start; then
        export NORVALE_BENCH_PG_URL="jdbc:postgresql://$PG_CLUSTER_HOST:$PG_CLUSTER_PORT/$PG_CLUSTER_DB"
        export NORVALE_BENCH_PG_USER=$PG_CLUSTER_USER
        export NORVALE_BENCH_PG_PASSWORD=$PG_CLUSTER_PASSWORD
    else
        echo "no temporary PostgreSQL cluster: its load benchmarks are skipped"
    fi
fi
build-release/platform/server/bin/tabulex_jvm_bench "$@"
NORVALE_BENCH_JIT=1 build-release/platform/server/bin/tabulex_jvm_bench "$@"
# ---- engine library ----
# Missions through the engine library with the real manager and workers:
# every row in a process of its own, since the library starts once per
# process (pool sizes 1, 2, 4 and 8; latency and the one-shot worker cold;
# 16 concurrent exports against 16 in a row; 64 exports among 100 garbage
# mission files and a sparse 1 GB one; 64 queued mission files of 14 MiB;
# the worker's memory over 20 missions).
cmake --build build-release --parallel "$jobs" --target engine_bench
for row in 'BM_EngineMissions/1/' 'BM_EngineMissions/2/' 'BM_EngineMissions/4/' \
           'BM_EngineMissions/8/' 'BM_EngineLatency' 'BM_EngineConcurrency' \
           'BM_EngineBadMissions' 'BM_EngineQueuedLargeMissions' 'BM_WorkerMissionMemory'; do
    build-release/platform/server/bin/engine_bench --benchmark_filter="$row" "$@"
done
# ---- chart page renderer ----
# The renderer program from start to picture against a warm in-process view.
# The web engine's sandbox cannot run as root: it is switched off there only.
cmake --build build-release --parallel "$jobs" --target pagesnap_bench
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1
build-release/platform/server/bin/pagesnap_bench "$@"
# ---- test program ----
# The expander benchmark: 2e6 and 2e7 expanders (rows the free memory cannot
# hold are skipped), and the deletion on two threads against one.
cmake --build build-release --parallel "$jobs" --target designbench_bench
build-release/platform/server/bin/designbench_bench "$@"
# ---- plug-in exports ----
# XLSX exports with a chart plug-in per region at the tests' loopback
# plug-in service against the same report with plain cells, at 1e4 and 1e5
# regions (a run at 1e5 takes minutes: every picture is its own request).
cmake --build build-release --parallel "$jobs" --target plugin_export_bench
build-release/platform/server/bin/plugin_export_bench "$@"
