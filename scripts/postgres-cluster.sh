# Sourced by scripts that need a throw-away PostgreSQL cluster (the
# database tests and the benchmarks); keeps the start and the clean-up in
# one place.
#
# pg_cluster_start: initdb (as the postgres user when run as root) into a
# temporary 0700 folder, a server on 127.0.0.1 at a free port with its
# socket in that folder, and a generated password that leaves this shell
# only by environment (initdb reads it from a 0600 file, removed at once).
# On success it sets PG_CLUSTER_HOST, PG_CLUSTER_PORT, PG_CLUSTER_DB,
# PG_CLUSTER_USER, PG_CLUSTER_PASSWORD and PG_CLUSTER_LOG (the server log)
# and returns 0; without the server binaries, or as root without a postgres
# user, it says why and returns 77; any other failure prints the log and
# returns 1.
# pg_cluster_stop: stops the server and removes the folder; safe to call
# more than once and when nothing was started. Callers put it in their EXIT
# trap so a failure in between leaves nothing behind.

pg_cluster_bindir=""
pg_cluster_work=""
pg_cluster_started=0
pg_cluster_owner=()

pg_cluster_start() {
    local d
    pg_cluster_bindir=""
    for d in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
        if [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ]; then
            pg_cluster_bindir=$d
            break
        fi
    done
    if [ -z "$pg_cluster_bindir" ]; then
        echo "PostgreSQL server binaries not found"
        return 77
    fi

    pg_cluster_owner=()
    if [ "$(id -u)" -eq 0 ]; then
        if ! id postgres >/dev/null 2>&1; then
            echo "running as root without a postgres user"
            return 77
        fi
        pg_cluster_owner=(runuser -u postgres --)
    fi

    pg_cluster_work=$(mktemp -d /tmp/norvale-pg.XXXXXX) || return 1
    chmod 700 "$pg_cluster_work"
    [ ${#pg_cluster_owner[@]} -eq 0 ] || chown postgres: "$pg_cluster_work"
    local data=$pg_cluster_work/data
    local password
    password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
    local pwfile=$pg_cluster_work/pwfile
    (umask 077; printf '%s\n' "$password" >"$pwfile")
    [ ${#pg_cluster_owner[@]} -eq 0 ] || chown postgres: "$pwfile"

    if ! "${pg_cluster_owner[@]}" "$pg_cluster_bindir/initdb" -D "$data" -U norvale \
        --pwfile="$pwfile" --auth=scram-sha-256 -E UTF8 --locale=C.UTF-8 \
        >"$pg_cluster_work/initdb.log" 2>&1; then
        cat "$pg_cluster_work/initdb.log"
        rm -f "$pwfile"
        return 1
    fi
    rm -f "$pwfile"

    local port
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()') || return 1
    PG_CLUSTER_LOG=$pg_cluster_work/server.log
    if ! "${pg_cluster_owner[@]}" "$pg_cluster_bindir/pg_ctl" -D "$data" -w -t 60 \
        -l "$PG_CLUSTER_LOG" \
        -o "-c listen_addresses=127.0.0.1 -p $port -k $pg_cluster_work -c fsync=off" \
        start >/dev/null; then
        cat "$PG_CLUSTER_LOG"
        return 1
    fi
    pg_cluster_started=1

    PG_CLUSTER_HOST=127.0.0.1
    PG_CLUSTER_PORT=$port
    PG_CLUSTER_DB=postgres
    PG_CLUSTER_USER=norvale
    PG_CLUSTER_PASSWORD=$password
    return 0
}

pg_cluster_stop() {
    if [ "$pg_cluster_started" = 1 ]; then
        "${pg_cluster_owner[@]}" "$pg_cluster_bindir/pg_ctl" -D "$pg_cluster_work/data" \
            -m immediate -w stop >/dev/null 2>&1 || true
        pg_cluster_started=0
    fi
    if [ -n "$pg_cluster_work" ]; then
        rm -rf "$pg_cluster_work"
        pg_cluster_work=""
    fi
}
