#!/usr/bin/env bash
# The example report from nothing: on a fresh Debian 12 machine (as root)
#
#     bash scripts/example.sh [sales count, default 100000]
#
# installs what is missing, builds the one-shot export worker with the Java
# database layer and the script library into build/, makes the example SQLite
# database (fixed seed) when it is absent or holds another number of sales,
# runs the worker twice on the reference sales report
# (examples/reference/sales-report.cel): once to XLSX, once to PDF, checks
# both files against the database (scripts/check-report.py) and prints the
# folder holding exportReport.xlsx and exportReport.pdf. Exits non-zero when
# any step fails.
#
# Settings from the environment (the ctest uses some of them):
#   NORVALE_JOBS                build parallelism (default: every core)
#   NORVALE_BUILD_DIR           build tree (default build/)
#   NORVALE_EXAMPLE_SKIP_SETUP  1: no package installation, no build
#   NORVALE_EXAMPLE_OUT         export folder (default <build>/platform/export/example)
#   NORVALE_EXAMPLE_DB          database file; a connection file naming it
#                               "example" is written beside it (default: the
#                               platform folder's conn/example.db, named by
#                               conn/conn.json)
#   NORVALE_EXAMPLE_TEMPLATE    another template to export (its data sources
#                               may read the connection "example"); the
#                               reference report's check is then left out
#   NORVALE_EXAMPLE_CONN        a connection file of your own: no example
#                               database is made, no check is run
#   NORVALE_EXAMPLE_PARAMS      report parameters, "name=value;name=value"
# A relative path in NORVALE_EXAMPLE_OUT, _DB, _TEMPLATE or _CONN is read
# from the folder the script is started in.
set -euo pipefail
# The script works from the repository below: the caller's paths are made
# absolute first.
for setting in NORVALE_EXAMPLE_OUT NORVALE_EXAMPLE_DB NORVALE_EXAMPLE_TEMPLATE NORVALE_EXAMPLE_CONN; do
    value=${!setting:-}
    case "$value" in
        '' | /*) ;;
        *) printf -v "$setting" '%s' "$PWD/$value" ;;
    esac
done
cd "$(dirname "$0")/.."
repo=$(pwd)

count=${1:-100000}
case "$count" in
    '' | *[!0-9]* | 0) echo "example: the sales count must be a positive whole number" >&2; exit 2 ;;
esac

build=${NORVALE_BUILD_DIR:-$repo/build}
platform=$build/platform/server/bin
worker=$platform/Jobrunner18.2

step() { printf '\n== %s\n' "$*"; }

# ---- Packages and build ----
if [ "${NORVALE_EXAMPLE_SKIP_SETUP:-0}" != 1 ]; then
    step "Packages"
    bash scripts/install-deps.sh
fi
# Qt without a display and a private runtime folder; the build parallelism.
source scripts/test-env.sh
if [ "${NORVALE_EXAMPLE_SKIP_SETUP:-0}" != 1 ]; then
    step "Build (worker, Java database layer, script library)"
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DNORVALE_UNITY=ON -DNORVALE_PCH=OFF
    cmake --build "$build" --parallel "$jobs" --target Jobrunner1 norvaledb script_library
fi
export TZ=${TZ:-UTC}

# ---- Platform folder ----
# The build lays it out: the worker, config.json, conn/conn.json, the Java
# runtime link under jre/, the jars under sqldrivers/ and the script library
# at ../../wasm/javascript.
step "Platform folder $platform"
for need in "$worker" "$platform/config.json" "$platform/conn/conn.json" \
    "$platform/jre/lib/amd64/server/jvm.so" "$platform/sqldrivers/norvaledb.jar" \
    "$platform/sqldrivers/sqlite-jdbc.jar" "$build/platform/wasm/javascript"; do
    if [ ! -e "$need" ]; then
        echo "example: $need is missing; build first (without NORVALE_EXAMPLE_SKIP_SETUP)" >&2
        exit 1
    fi
done

# ---- Database ----
reference=$repo/examples/reference/sales-report.cel
template=${NORVALE_EXAMPLE_TEMPLATE:-$reference}
[ -f "$template" ] || { echo "example: no template $template" >&2; exit 1; }
template=$(cd "$(dirname "$template")" && pwd)/$(basename "$template")
check=1
[ "$template" = "$reference" ] || check=0
if [ -n "${NORVALE_EXAMPLE_CONN:-}" ]; then
    # The caller's own connections: their databases are left as they are.
    [ -f "$NORVALE_EXAMPLE_CONN" ] || { echo "example: no connection file $NORVALE_EXAMPLE_CONN" >&2; exit 1; }
    conn=$(cd "$(dirname "$NORVALE_EXAMPLE_CONN")" && pwd)/$(basename "$NORVALE_EXAMPLE_CONN")
    db=
    check=0
    step "Connections from $conn"
elif [ -n "${NORVALE_EXAMPLE_DB:-}" ]; then
    db=$NORVALE_EXAMPLE_DB
    mkdir -p "$(dirname "$db")"
    conn=$(cd "$(dirname "$db")" && pwd)/example-conn.json
    python3 - "$conn" "$(basename "$db")" <<'PY'
import json, sys
with open(sys.argv[1], "w", encoding="utf-8") as f:
    json.dump([{"IsEncoded": False, "connType": "sqlite", "connName": "example",
                "hostName": "", "port": 0, "dbName": sys.argv[2], "userName": "",
                "password": ""}], f)
PY
else
    db=$platform/conn/example.db
    conn=$platform/conn/conn.json
fi
if [ -n "$db" ]; then
    db=$(cd "$(dirname "$db")" && pwd)/$(basename "$db")
    # The sales the database holds now; none when it is absent or unreadable.
    have=$(python3 - "$db" <<'PY'
import sqlite3, sys
try:
    con = sqlite3.connect("file:%s?mode=ro" % sys.argv[1], uri=True)
    print(con.execute("select count(*) from sales").fetchone()[0])
except Exception:
    print(0)
PY
)
    if [ "$have" = "$count" ]; then
        step "Example database $db: $count sales (kept)"
    else
        if [ "$have" = 0 ]; then
            step "Example database: $count sales into $db"
        else
            step "Example database $db held $have sales, not $count: made again"
        fi
        python3 scripts/make-example-db.py "$db" "$count"
    fi
fi

# ---- Missions ----
out=${NORVALE_EXAMPLE_OUT:-$build/platform/export/example}
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -f "$out/exportReport.xlsx" "$out/exportReport.pdf" "$out/error.json"
# The worker appends each mission's items to logs/syn.txt when the folder is there.
mkdir -p "$platform/logs"

# A mission text: 19 texts as Qt data stream strings (a 32-bit big-endian
# byte count, then UTF-16BE), the whole in Base64.
mission() {
    python3 - "$@" <<'PY'
import base64, struct, sys
kind, template, export, conn, mission_id, paged, params = sys.argv[1:8]
items = [""] * 19
items[0] = kind          # 3 PDF, 4 XLSX
items[1] = template
items[2] = export
items[3] = paged         # "1": cut into pages with their titles
items[4] = params        # "name=value;name=value"
items[5] = "0"
items[6] = mission_id
items[11] = "0"          # never ask for parameters
items[12] = export       # parameter file folder
items[16] = conn         # connection file
items[18] = "{}"
data = b"".join(struct.pack(">I", len(s.encode("utf-16-be"))) + s.encode("utf-16-be")
                for s in items)
print(base64.b64encode(data).decode("ascii"))
PY
}

# The worker writes a mission only into the folder of its id under its export
# root, "export" two levels above its own folder; the file is moved to $out.
missions=$(cd "$platform" && pwd)/../../export

run() {
    local kind=$1 name=$2 file=$3 paged=$4
    local id=1000$kind
    local dir=$missions/$id
    step "$name: Jobrunner1 (mission type $kind)"
    rm -rf "$dir"
    local started=$SECONDS status=0
    "$worker" "$(mission "$kind" "$template" "$dir" "$conn" "$id" "$paged" "${NORVALE_EXAMPLE_PARAMS:-}")" || status=$?
    if [ "$status" != 0 ] || [ ! -s "$dir/$file" ]; then
        echo "example: the $name export failed (exit status $status)" >&2
        [ -f "$dir/error.json" ] && cat "$dir/error.json" >&2 && echo >&2
        exit 1
    fi
    mv "$dir/$file" "$out/$file"
    echo "$out/$file written in $((SECONDS - started)) s"
}

# The workbook is one long sheet whose printer repeats the title rows; the
# PDF is cut into pages, each with its own copy of the title rows.
run 4 XLSX exportReport.xlsx 0
run 3 PDF exportReport.pdf 1

# ---- Check ----
if [ "$check" = 1 ]; then
    step "Check against the database"
    python3 scripts/check-report.py --db "$db" --xlsx "$out/exportReport.xlsx" --pdf "$out/exportReport.pdf"
fi

step "Done"
if [ "$check" = 1 ]; then
    echo "The reference sales report of $count sales is in $out:"
else
    echo "The report of $template is in $out:"
fi
echo "    exportReport.xlsx   exportReport.pdf"
