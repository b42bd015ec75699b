#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Throughput of quendal-decode, a measurement rather than a test: a binary KISS
# capture of FRAMES generated frames (fixed seed) decoded with --format csv, against the
# floor, the same file only read and unescaped (--format none). Each run is pinned to
# one core; the best of RUNS runs is kept. Prints frames/s by wall-clock and by CPU
# time, and the peak resident memory.
#
#   bash benchmarks/cli-throughput.sh [BUILD_DIR]
#
# BUILD_DIR defaults to build/release (the release preset); any other folder is
# configured as a Release build. FRAMES=1000000 RUNS=3 by default.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build=${1:-build/release}
frames=${FRAMES:-1000000}
runs=${RUNS:-3}

if [ ! -x /usr/bin/time ]; then
    echo "needs GNU time: apt-get install time" >&2
    exit 2
fi
# shellcheck source=benchmarks/common.sh
source benchmarks/common.sh
release_build quendal-decode quendal-kissgen

decode=$build/src/cli/quendal-decode
capture=$(generated_capture)
pin=()
command -v taskset >/dev/null && pin=(taskset -c 0)

log=$(mktemp)
csv=$(mktemp --suffix=.csv)
trap 'rm -f "$log" "$csv"' EXIT

# measure LABEL COMMAND...: the best of $runs runs.
measure() {
    local label=$1 best="" line
    shift
    for ((i = 0; i < runs; i++)); do
        "${pin[@]}" /usr/bin/time -v -o "$log" "$@" >/dev/null
        line=$(awk -v frames="$frames" -F': ' '
            /Elapsed \(wall clock\)/ { n = split($2, p, ":"); wall = 0
                                       for (i = 1; i <= n; i++) wall = wall * 60 + p[i] }
            /User time/ { user = $2 }
            /System time/ { sys = $2 }
            /Maximum resident set size/ { rss = $2 }
            END { printf "%.2f %.2f %d %d %.1f", wall, user + sys, frames / wall,
                         frames / (user + sys), rss / 1024 }' "$log")
        if [ -z "$best" ] || awk -v a="$line" -v b="$best" \
            'BEGIN { split(a, x, " "); split(b, y, " "); exit !(x[1] < y[1]) }'; then
            best=$line
        fi
    done
    read -r wall cpu rate cpurate rss <<<"$best"
    printf '%-28s %7.2f s wall %7.2f s CPU %9d frames/s %9d frames/s (CPU) %6.1f MB peak\n' \
        "$label" "$wall" "$cpu" "$rate" "$cpurate" "$rss"
}

echo "capture: $capture ($frames frames, $(stat -c %s "$capture") bytes); $(nproc) cores, best of $runs"
measure "floor (read + unescape)" "$decode" --input kiss --format none -q "$capture"
measure "csv to /dev/null" "$decode" --format csv -q "$capture"
measure "csv to a file (-o)" "$decode" --format csv -q -o "$csv" "$capture"
