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
# Builds station_open in BUILD (default build/release, a release build) if needed.
#
#   bash benchmarks/station-open.sh [FRAMES] [BUILD]
#   bash benchmarks/station-open.sh first-paint [BUILD]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
frames=${1:-1000000}
build=${2:-build/release}
dir=${TMPDIR:-/tmp}/quendal-station-bench
mkdir -p "$dir"
source benchmarks/common.sh
release_build station_open
# archive_of N: the archive of N frames, made from a generated capture the first time.
archive_of() {
    local archive="$dir/archive-$1.sqlite"
    if [ ! -f "$archive" ]; then
        [ -f "$dir/pass-$1.kiss" ] || python3 benchmarks/station-capture.py "$1" "$dir/pass-$1.kiss"
        QT_QPA_PLATFORM=offscreen "$build/benchmarks/station_open" --first-paint "$archive" \
            "$dir/pass-$1.kiss" >/dev/null
    fi
    echo "$archive"
}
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
