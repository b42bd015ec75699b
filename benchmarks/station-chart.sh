#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The reads of the station's 8-series charts over an archive of FRAMES frames (default
# 1,000,000, one a minute): the whole archive and its last month, as one query and as 2,
# 4 and 8 time ranges read at once, in SQLite and, where a throw-away cluster can be made,
# PostgreSQL (filled from the same capture by quendal-decode), where station_open's run
# (the charts' time from choice to drawn and the GUI stalls) follows. Target: under 1 s.
# The whole archive read as one query is the chart's own read (from the hourly summary,
# the same points); as time ranges, every frame is read. An archive of an older layout
# is read from an upgraded copy (benchmarks/common.sh).
# Builds station_chart, station_open and quendal-decode in BUILD (default build/release)
# if needed.
#
#   bash benchmarks/station-chart.sh [FRAMES] [BUILD]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
frames=${1:-1000000}
build=${2:-build/release}
dir=${TMPDIR:-/tmp}/quendal-station-bench
mkdir -p "$dir"
capture=$dir/pass-$frames.kiss
[ -f "$capture" ] || python3 benchmarks/station-capture.py "$frames" "$capture"
source benchmarks/common.sh
release_build station_chart station_open quendal-decode
decode=$build/src/cli/quendal-decode
archive=$dir/archive-$frames.sqlite
[ -f "$archive" ] || "$decode" -q -f none --archive "$archive" --station bench "$capture"
archive=$(current_archive "$archive")
echo "SQLite, $frames frames:"
"$build/benchmarks/station_chart" "$archive"
if ! pg_available; then
    echo "PostgreSQL skipped (POSTGRES=0 or no $pg/initdb)"
    exit 0
fi
work=$(mktemp -d /tmp/quendal-chart-bench-XXXXXX)
trap stop_work EXIT
start_postgres
"$decode" -q -f none --archive "$pg_target" --station bench "$capture"
echo "PostgreSQL, $frames frames:"
"$build/benchmarks/station_chart" "$pg_target"
echo "PostgreSQL, the station's run:"
QT_QPA_PLATFORM=offscreen "$build/benchmarks/station_open" "$pg_target"
