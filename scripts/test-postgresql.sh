#!/usr/bin/env bash
# Runs the Java database scenarios against a temporary PostgreSQL cluster:
# initdb (as the postgres user when run as root) into a temporary folder,
# a server on 127.0.0.1 at a free port, a generated password handed over in
# the environment only (the password file for initdb is 0600), and the
# cluster stopped and removed at the end, also on failure.
# Without the server binaries it says so and exits 77 (skipped).
# Usage: bash scripts/test-postgresql.sh JAVA CLASSPATH
set -euo pipefail

java=$1
classpath=$2

bindir=""
for d in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
    if [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ]; then
        bindir=$d
        break
    fi
done
if [ -z "$bindir" ]; then
    echo "PostgreSQL server binaries not found: skipping the PostgreSQL scenarios"
    exit 77
fi

as_owner=()
if [ "$(id -u)" -eq 0 ]; then
    if ! id postgres >/dev/null 2>&1; then
        echo "running as root without a postgres user: skipping the PostgreSQL scenarios"
        exit 77
    fi
    as_owner=(runuser -u postgres --)
fi

work=$(mktemp -d /tmp/norvale-pg.XXXXXX)
chmod 700 "$work"
[ ${#as_owner[@]} -eq 0 ] || chown postgres: "$work"
data=$work/data
started=0
cleanup() {
    if [ "$started" = 1 ]; then
        "${as_owner[@]}" "$bindir/pg_ctl" -D "$data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
pwfile=$work/pwfile
(umask 077; printf '%s\n' "$password" >"$pwfile")
[ ${#as_owner[@]} -eq 0 ] || chown postgres: "$pwfile"

"${as_owner[@]}" "$bindir/initdb" -D "$data" -U norvale --pwfile="$pwfile" \
    --auth=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$work/initdb.log" 2>&1 || {
    cat "$work/initdb.log"; exit 1; }
rm -f "$pwfile"

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')
"${as_owner[@]}" "$bindir/pg_ctl" -D "$data" -w -t 60 -l "$work/server.log" \
    -o "-c listen_addresses=127.0.0.1 -p $port -k $work -c fsync=off" start >/dev/null || {
    cat "$work/server.log"; exit 1; }
started=1

status=0
NORVALE_PG_HOST=127.0.0.1 NORVALE_PG_PORT=$port NORVALE_PG_DB=postgres NORVALE_PG_USER=norvale \
NORVALE_PG_PASSWORD=$password \
    "$java" -ea -cp "$classpath" com.norvale.database.DbTestRunner postgresql || status=$?

if grep -qF -- "$password" "$work/server.log"; then
    echo "FAIL: the password appears in the server log"
    status=1
fi
exit $status
