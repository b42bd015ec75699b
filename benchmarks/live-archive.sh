#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Live writing of quendal-decode beside another build's, a measurement rather than a test,
# against the loopback KISS TCP server (quendal-kissserver) and the generated capture of
# FRAMES frames (200,000 by default; quendal-kissgen, fixed seed). For each build, RUNS
# times (3 by default), the builds alternating:
# - csv: the capture sent as fast as the client takes it, to csv in a file (-o, live:
#   flushed per frame): frames/s from the first byte sent to the last row on disk;
# - archive: the same, also written live into a new SQLite archive (--archive): frames/s
#   and quendal-decode's CPU time per frame (user and system, from GNU time);
# - paced: the capture at RATE frames a second (30,000 by default) into csv and a new
#   archive: quendal-decode's peak resident memory;
# - latency: LATENCY_FRAMES frames (2,000 by default) one at a time, each from its last
#   byte sent to its CSV row on disk: p99.
# Then the median of each figure, per build. quendal-decode runs pinned to the processors
# CPUS (taskset; 2,3 by default: its thread and the archive's), the server to SERVER_CPU
# (4 by default).
#
#   bash benchmarks/live-archive.sh [--baseline DIR] [BUILD_DIR]
#
# BUILD_DIR defaults to build/release (the release preset); --baseline DIR: the build
# folder of another commit (its src/cli/quendal-decode), measured the same way.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

baseline=
while [ $# -gt 0 ]; do
    case $1 in
    --baseline)
        baseline=$2
        shift 2
        ;;
    *) break ;;
    esac
done
build=${1:-build/release}
frames=${FRAMES:-200000}
runs=${RUNS:-3}
rate=${RATE:-30000}
latency_frames=${LATENCY_FRAMES:-2000}
cpus=${CPUS:-2,3}
server_cpu=${SERVER_CPU:-4}

if [ ! -x /usr/bin/time ]; then
    echo "needs GNU time: apt-get install time" >&2
    exit 2
fi
# shellcheck source=benchmarks/common.sh
source benchmarks/common.sh
release_build quendal-decode quendal-kissgen quendal-kissserver
server=$build/benchmarks/quendal-kissserver
capture=$(generated_capture)
builds=("$build")
[ -z "$baseline" ] || builds=("$baseline" "$build")
for b in "${builds[@]}"; do
    if [ ! -x "$b/src/cli/quendal-decode" ]; then
        echo "no $b/src/cli/quendal-decode" >&2
        exit 2
    fi
done

work=$(mktemp -d)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

rows=$("$build/src/cli/quendal-decode" -q -f csv "$capture" | wc -l)
rows=$((rows - 1))

server_pin=(taskset -c "$server_cpu")
decode_pin=(taskset -c "$cpus")
# run DECODE ARCHIVE MODE ARGS...: live_run into $work/live.csv and, with ARCHIVE, that
# new archive, which must then hold every frame.
run() {
    local decode=$1 archive=$2
    live_run "$decode" "$work/live.csv" "$archive" "${@:3}"
    if [ -n "$archive" ]; then
        local kept
        kept=$(sqlite3 "$archive" 'SELECT count(*) FROM receptions')
        [ "$kept" -eq "$rows" ] || echo "  ($decode: $kept receptions in the archive, not $rows)" >&2
    fi
}

rate_of() { sed -n 's/.*: \([0-9.]*\) frames\/s$/\1/p' "$work/out" | tail -n 1; }
cpu_of() {
    awk -F': ' -v rows="$rows" '/User time/ { u = $2 } /System time/ { s = $2 }
        END { printf "%.2f", (u + s) * 1e6 / rows }' "$work/time.log"
}
rss_of() { awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' "$work/time.log"; }
p99_of() { sed -n 's/.*p99 \([0-9]*\) us.*/\1/p' "$work/out"; }

echo "capture: $capture ($rows data frames); quendal-decode on processors $cpus; $runs runs"
declare -A figures
for ((r = 1; r <= runs; ++r)); do
    for b in "${builds[@]}"; do
        decode=$b/src/cli/quendal-decode
        run "$decode" "" throughput "$capture" "$work/live.csv" "$rows"
        csv_rate=$(rate_of)
        run "$decode" "$work/live.db" throughput "$capture" "$work/live.csv" "$rows"
        archive_rate=$(rate_of)
        archive_cpu=$(cpu_of)
        run "$decode" "$work/live.db" paced "$capture" "$work/live.csv" "$rows" "$rate"
        paced_rss=$(rss_of)
        run "$decode" "" latency "$latency_frames" "$work/live.csv"
        p99=$(p99_of)
        printf '%s run %d: csv %s frames/s, p99 %s us; --archive %s frames/s, %s us CPU a frame; %d frames/s with --archive: peak %s MB\n' \
            "$b" "$r" "$csv_rate" "$p99" "$archive_rate" "$archive_cpu" "$rate" "$paced_rss"
        figures[$b]+="$csv_rate $p99 $archive_rate $archive_cpu $paced_rss"$'\n'
    done
done

echo "== medians of $runs runs"
for b in "${builds[@]}"; do
    printf '%s' "${figures[$b]}" | awk -v name="$b" -v rate="$rate" '
        { for (i = 1; i <= NF; ++i) v[i, NR] = $i; n = NR }
        function median(col,   a, i, j, t) {
            for (i = 1; i <= n; ++i) a[i] = v[col, i]
            for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
            return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
        }
        END {
            printf "%s: csv %.0f frames/s, p99 %.0f us; --archive %.0f frames/s, %.2f us CPU a frame; peak %.1f MB at %d frames/s\n",
                name, median(1), median(2), median(3), median(4), median(5), rate
        }'
done
