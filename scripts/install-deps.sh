#!/usr/bin/env bash
# The one list of system packages the build, the tests and the benchmarks need.
# Installs only what is missing, so a provisioned machine pays nothing and runs
# no `apt-get update`. Run as root (or with sudo available) on Debian 12.
set -euo pipefail

PACKAGES=(
    # toolchain; lld links the CI builds (scripts/test.sh)
    build-essential cmake ninja-build pkg-config lld
    # Qt 5: Core Gui Widgets PrintSupport Network Xml Concurrent Test (qtbase),
    # Qml for the script engine (qtdeclarative)
    qtbase5-dev qtdeclarative5-dev
    # the chart-page renderer's off-screen web view
    qtwebengine5-dev
    # third-party libraries
    rapidjson-dev zlib1g-dev libzint-dev libxlsxwriter-dev
    # exact decimals: GMP and its C++ classes
    libgmp-dev
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev
    # the sanitizer and fuzzing build: clang, its sanitizer and libFuzzer
    # runtimes, and llvm-symbolizer for readable reports
    clang libclang-rt-14-dev llvm
    # a CJK font for rendering tests, and the PDF test oracles
    fonts-wqy-microhei fonts-dejavu-core poppler-utils
    # the example report: its database generator and its workbook and PDF
    # checks (python3 with its own sqlite3 and zipfile modules), and the
    # SQLite C library for the XLSX export benchmark's floor
    python3 libsqlite3-dev
    # bar-code decoding for rendering tests
    zbar-tools
    # a virtual display for the renderer's one on-screen test
    xvfb xauth
    # the throw-away certificate of the TLS plug-in service stub
    openssl
    # the word processor that reads the RTF export back in its tests, and
    # the spreadsheet that shows the XLSX export's numbers and dates as text
    # (headless conversion only)
    libreoffice-writer-nogui libreoffice-calc-nogui
    # the Java database layer: the JDK (default-jdk-headless gives FindJNI
    # its default-java link), Debian's JDBC drivers, and a PostgreSQL server
    # for the tests' temporary cluster
    openjdk-17-jdk-headless default-jdk-headless
    libxerial-sqlite-jdbc-java libh2-java libpostgresql-jdbc-java postgresql
)

missing=()
for pkg in "${PACKAGES[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing+=("$pkg")
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
