#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The SQLite archive's import as it grows, a measurement rather than a test: generated
# captures (quendal-kissgen, fixed seed, every frame timed, spread over 30 days) of
# 100,000 and 1,000,000 frames, and with --10m of 10,000,000 (minutes, and some 20 GB of
# disk), each imported with --archive into a new archive with every index: the time (GNU
# time: wall, user, system), the cost per frame, the archive's size, bytes per frame, and
# the share of its indexes (sqlite3's dbstat: pages of each table and index); the cost
# per frame of each size against the 1,000,000's.
#
#   bash benchmarks/archive-scale.sh [--10m] [BUILD_DIR]
#
# BUILD_DIR defaults to build/release. WORK=DIR keeps the captures and archives there
# (default: a folder under /tmp, removed at the end).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

sizes=(100000 1000000)
if [ "${1:-}" = --10m ]; then
    sizes+=(10000000)
    shift
fi
build=${1:-build/release}
if [ ! -x /usr/bin/time ] || ! command -v sqlite3 >/dev/null; then
    echo "needs GNU time and sqlite3: apt-get install time sqlite3" >&2
    exit 2
fi
# shellcheck source=benchmarks/common.sh
source benchmarks/common.sh
release_build quendal-decode quendal-kissgen
decode=$build/src/cli/quendal-decode

if [ -n "${WORK:-}" ]; then
    work=$WORK
    mkdir -p "$work"
else
    work=$(mktemp -d /tmp/quendal-archive-scale-XXXXXX)
    trap 'rm -rf "$work"' EXIT
fi

echo "$(nproc) cores; $decode"
printf '%12s %9s %9s %9s %10s %14s %10s %8s %8s\n' frames wall_s user_s sys_s us/frame \
    archive_bytes bytes/frame indexes x1M
per_million=
for frames in "${sizes[@]}"; do
    capture=$work/capture-$frames.kiss
    [ -s "$capture" ] || "$build/benchmarks/quendal-kissgen" "$frames" "$capture" 30
    db=$work/scale-$frames.db
    rm -f "$db" "$db-wal" "$db-shm"
    /usr/bin/time -f '%e %U %S' -o "$work/time" \
        "$decode" -q -f none --archive "$db" --station bench "$capture"
    read -r wall user sys <"$work/time"
    count=$(sqlite3 "$db" 'SELECT count(*) FROM receptions')
    size=$(stat -c %s "$db")
    indexes=$(sqlite3 "$db" "SELECT sum(pgsize) FROM dbstat WHERE name IN
        (SELECT name FROM sqlite_master WHERE type = 'index')")
    us=$(echo "$wall * 1000000 / $count" | bc -l)
    [ "$frames" != 1000000 ] || per_million=$us
    ratio=-
    [ -z "$per_million" ] || ratio=$(printf '%.2f' "$(echo "$us / $per_million" | bc -l)")
    printf '%12d %9.2f %9.2f %9.2f %10.2f %14d %10.0f %7.1f%% %8s\n' "$count" "$wall" "$user" \
        "$sys" "$us" "$size" "$(echo "$size / $count" | bc -l)" \
        "$(echo "100 * $indexes / $size" | bc -l)" "$ratio"
    if [ "$frames" = 1000000 ]; then
        echo "  space of each table and index at $count frames (bytes, bytes/frame):"
        sqlite3 -separator ' ' "$db" "SELECT name, sum(pgsize) FROM dbstat GROUP BY name
            ORDER BY sum(pgsize) DESC" |
            while read -r name bytes; do
                printf '    %-22s %12d %8.1f\n' "$name" "$bytes" "$(echo "$bytes / $count" | bc -l)"
            done
    fi
    [ -n "${WORK:-}" ] || rm -f "$db" "$db-wal" "$db-shm"
done
