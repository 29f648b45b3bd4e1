#!/usr/bin/env bash
# Runs a command against a temporary PostgreSQL cluster
# (scripts/postgres-cluster.sh: 127.0.0.1, a free port, a generated password
# handed over in the environment only), removed at the end, also on failure.
# The command finds the server in NORVALE_PG_HOST, NORVALE_PG_PORT,
# NORVALE_PG_DB, NORVALE_PG_USER (the cluster's superuser) and
# NORVALE_PG_PASSWORD. Without the server binaries it says so and exits 77
# (skipped). The run fails when the password shows in the server's log.
# Usage: bash scripts/with-postgresql.sh COMMAND [ARGS...]
set -euo pipefail

source "$(dirname "$0")/postgres-cluster.sh"
trap pg_cluster_stop EXIT

start=0
pg_cluster_start || start=$?
if [ "$start" = 77 ]; then
    echo "skipping: no PostgreSQL server to test against"
    exit 77
elif [ "$start" != 0 ]; then
    exit 1
fi

status=0
NORVALE_PG_HOST=$PG_CLUSTER_HOST NORVALE_PG_PORT=$PG_CLUSTER_PORT NORVALE_PG_DB=$PG_CLUSTER_DB \
NORVALE_PG_USER=$PG_CLUSTER_USER NORVALE_PG_PASSWORD=$PG_CLUSTER_PASSWORD \
    "$@" || status=$?

if grep -qF -- "$PG_CLUSTER_PASSWORD" "$PG_CLUSTER_LOG"; then
    echo "FAIL: the password appears in the server log"
    status=1
fi
exit $status
