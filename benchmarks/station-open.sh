#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The station over an archive of FRAMES frames (default 1,000,000, one a minute): time to
# the table's first paint, the longest GUI-thread stall while a month of plots loads, and
# peak memory; each stall with the processor time the GUI thread used in it (on a shared
# machine a long stall with little of it is a wait for a core). Targets: first paint under
# 1 s, no stall over 50 ms, memory under 300 MB.
# With "first-paint", only the window's opening over an empty archive and archives of
# 1,000,000 and 10,000,000 frames: the first paint, the first rows shown, the longest stall
# until then and the peak memory of each, and the first paint's ratio to the empty
# archive's (target: 1.2 at most). The 10 M archive takes a few GB and several minutes to
# make, once.
# With "all", every figure in one run: the first paints (empty, 1 M and 10 M), then the
# run over 1 M and 10 M frames on SQLite and over 1 M on a throw-away PostgreSQL cluster
# (filled by quendal-decode; skipped where PostgreSQL is missing, or with POSTGRES=0), and
# a summary: the 8-series whole-archive and month charts' time to drawn, the longest
# stall of each run with the step it fell in, and the peak memory.
# An archive of an older layout is read from an upgraded copy (benchmarks/common.sh).
# Builds station_open and quendal-decode in BUILD (default build/release, a release
# build) if needed.
#
#   bash benchmarks/station-open.sh [FRAMES] [BUILD]
#   bash benchmarks/station-open.sh first-paint [BUILD]
#   bash benchmarks/station-open.sh all [BUILD]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
frames=${1:-1000000}
build=${2:-build/release}
dir=${TMPDIR:-/tmp}/quendal-station-bench
mkdir -p "$dir"
source benchmarks/common.sh
release_build station_open quendal-decode
# archive_of N: the archive of N frames, made from a generated capture the first time.
archive_of() {
    local archive="$dir/archive-$1.sqlite"
    if [ ! -f "$archive" ]; then
        [ -f "$dir/pass-$1.kiss" ] || python3 benchmarks/station-capture.py "$1" "$dir/pass-$1.kiss"
        QT_QPA_PLATFORM=offscreen "$build/benchmarks/station_open" --first-paint "$archive" \
            "$dir/pass-$1.kiss" >/dev/null
    fi
    current_archive "$archive"
}
# summary NAME FILE: the figures of a run's output, on a few lines.
summary() {
    echo "== $1"
    grep -E '^8-series (chart over the whole archive|month chart \(table)' "$2" \
        | sed 's/ (8 series.*//'
    grep -E '^longest GUI stall over the whole run|^peak memory' "$2"
}
if [ "$frames" = all ]; then
    bash "${BASH_SOURCE[0]}" first-paint "$build"
    out=$(mktemp -d /tmp/quendal-open-bench-XXXXXX)
    for n in 1000000 10000000; do
        echo "== SQLite, $n frames"
        QT_QPA_PLATFORM=offscreen "$build/benchmarks/station_open" "$(archive_of "$n")" \
            | tee "$out/sqlite-$n"
    done
    if pg_available; then
        work=$(mktemp -d /tmp/quendal-open-pg-XXXXXX)
        trap 'stop_work; rm -rf "$out"' EXIT
        start_postgres
        [ -f "$dir/pass-1000000.kiss" ] || python3 benchmarks/station-capture.py 1000000 "$dir/pass-1000000.kiss"
        "$build/src/cli/quendal-decode" -q -f none --archive "$pg_target" --station bench \
            "$dir/pass-1000000.kiss"
        echo "== PostgreSQL, 1000000 frames"
        QT_QPA_PLATFORM=offscreen "$build/benchmarks/station_open" "$pg_target" | tee "$out/postgresql"
    else
        trap 'rm -rf "$out"' EXIT
        echo "PostgreSQL skipped (POSTGRES=0 or no $pg/initdb)"
    fi
    echo
    echo "Summary (targets: charts drawn in under 1 s, no stall over 50 ms, memory no higher"
    echo "than cd4c64d's; its benchmark's run is the \"opening, the month and the scroll\" figure):"
    summary "SQLite, 1 M frames" "$out/sqlite-1000000"
    summary "SQLite, 10 M frames" "$out/sqlite-10000000"
    [ ! -f "$out/postgresql" ] || summary "PostgreSQL, 1 M frames" "$out/postgresql"
    exit 0
fi
if [ "$frames" = first-paint ]; then
    empty=""
    for n in 0 1000000 10000000; do
        archive=$(archive_of "$n")
        # The best of three: the first paint is a few tens of ms, a shared machine's noise.
        best=""
        for run in 1 2 3; do
            out=$(QT_QPA_PLATFORM=offscreen "$build/benchmarks/station_open" --first-paint "$archive")
            paint=$(sed -n 's/.*table first painted: \([0-9]*\) ms.*/\1/p' <<<"$out")
            if [ -z "$best" ] || [ "$paint" -lt "$best" ]; then best=$paint; kept=$out; fi
        done
        [ -n "$empty" ] || empty=$best
        echo "== $n frames"
        echo "$kept"
        awk -v p="$best" -v e="$empty" 'BEGIN { printf "first paint: %d ms, %.2f x the empty archive'"'"'s\n", p, (e > 0 ? p / e : 1) }'
    done
    exit 0
fi
archive=$(archive_of "$frames")
QT_QPA_PLATFORM=offscreen "$build/benchmarks/station_open" "$archive" "$dir/pass-$frames.kiss"
