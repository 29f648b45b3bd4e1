#!/usr/bin/env bash
# Runs the Java database scenarios against a temporary PostgreSQL cluster
# (scripts/postgres-cluster.sh: 127.0.0.1, a free port, a generated password
# handed over in the environment only), removed at the end, also on failure.
# Without the server binaries it says so and exits 77 (skipped).
# Usage: bash scripts/test-postgresql.sh JAVA CLASSPATH
set -euo pipefail

java=$1
classpath=$2

source "$(dirname "$0")/postgres-cluster.sh"
trap pg_cluster_stop EXIT

start=0
pg_cluster_start || start=$?
if [ "$start" = 77 ]; then
    echo "skipping the PostgreSQL scenarios"
    exit 77
elif [ "$start" != 0 ]; then
    exit 1
fi

status=0
NORVALE_PG_HOST=$PG_CLUSTER_HOST NORVALE_PG_PORT=$PG_CLUSTER_PORT NORVALE_PG_DB=$PG_CLUSTER_DB \
NORVALE_PG_USER=$PG_CLUSTER_USER NORVALE_PG_PASSWORD=$PG_CLUSTER_PASSWORD \
    "$java" -ea -cp "$classpath" com.norvale.database.DbTestRunner postgresql || status=$?

if grep -qF -- "$PG_CLUSTER_PASSWORD" "$PG_CLUSTER_LOG"; then
    echo "FAIL: the password appears in the server log"
    status=1
fi
exit $status
