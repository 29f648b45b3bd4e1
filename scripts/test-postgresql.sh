#!/usr/bin/env bash
# Runs the Java database scenarios against a temporary PostgreSQL cluster
# (scripts/with-postgresql.sh); exits 77 (skipped) without the server binaries.
# Usage: bash scripts/test-postgresql.sh JAVA CLASSPATH
set -euo pipefail
exec bash "$(dirname "$0")/with-postgresql.sh" "$1" -ea -cp "$2" com.norvale.database.DbTestRunner postgresql
