#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Live reception of quendal-decode, a measurement rather than a test, against a loopback
# KISS TCP server (quendal-kissserver):
# - throughput: a binary KISS capture of FRAMES generated frames (quendal-kissgen, fixed
#   seed) sent as fast as the client takes it, to csv in a file (-o, flushed per frame);
#   frames/s from the first byte sent to the last row on disk, and peak resident memory;
# - latency: LATENCY_FRAMES frames sent one at a time, each timed from its last byte
#   written by the server to its CSV row on disk: p50, p99, max;
# - forced disconnects: DISCONNECTS connections (100 by default, 0 to skip) each closed
#   after 20 whole frames and half a frame; every whole frame must come out (each
#   reconnection waits the first retry delay, 1 s);
# - soak: 1,000 frames/s for SOAK_SECONDS (600 by default, 0 to skip), quendal-decode's
#   resident memory sampled every 10 s;
# - with --archive (ARCHIVE=1, the default; 0 to skip): the throughput run again, also
#   written live into a new SQLite archive: frames/s, CPU time per frame (user and
#   system, from GNU time) and peak memory, beside the same figures without it.
#
#   bash benchmarks/live-throughput.sh [BUILD_DIR]
#
# BUILD_DIR defaults to build/release (the release preset). FRAMES=1000000,
# LATENCY_FRAMES=10000 by default.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build=${1:-build/release}
frames=${FRAMES:-1000000}
latency_frames=${LATENCY_FRAMES:-10000}
disconnects=${DISCONNECTS:-100}
soak_seconds=${SOAK_SECONDS:-600}

if [ ! -x /usr/bin/time ]; then
    echo "needs GNU time: apt-get install time" >&2
    exit 2
fi
# shellcheck source=benchmarks/common.sh
source benchmarks/common.sh
release_build quendal-decode quendal-kissgen quendal-kissserver

decode=$build/src/cli/quendal-decode
server=$build/benchmarks/quendal-kissserver
capture=$(generated_capture)

work=$(mktemp -d)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# The data frames of the capture: its rows in batch mode.
rows=$("$decode" -q -f csv "$capture" | wc -l)
rows=$((rows - 1))

server_pin=()
decode_pin=()
# serve MODE ARGS...: live_run of quendal-decode into $work/MODE.csv (and, with
# $archive_db, that archive), then the server's figures, the soak's memory samples and
# quendal-decode's peak memory and CPU time.
serve() {
    local mode=$1
    if [ "$mode" = soak ]; then
        live_meanwhile() { sample_memory "$live_decode_pid" "$live_server_pid"; }
    else
        unset -f live_meanwhile
    fi
    live_run "$decode" "$work/$mode.csv" "${archive_db:-}" "$@"
    tail -n +2 "$work/out"
    if [ "$mode" = soak ]; then
        sleep 1
        awk '{ if (NR == 1 || $1 < min) min = $1; if ($1 > max) max = $1; last = $1 }
             END { printf "resident memory over %d samples: first %.1f MB, min %.1f MB, max %.1f MB, last %.1f MB\n",
                   NR, first / 1024, min / 1024, max / 1024, last / 1024 }
             NR == 1 { first = $1 }' "$work/rss"
    fi
    awk -F': ' '/Maximum resident set size/ { printf "quendal-decode peak resident memory: %.1f MB\n", $2 / 1024 }' \
        "$work/time.log"
    if [ "$mode" = throughput ]; then
        awk -F': ' -v rows="$rows" '/User time/ { user = $2 } /System time/ { sys = $2 }
            END { printf "quendal-decode CPU: %.2f s user, %.2f s system: %.1f us a frame\n",
                  user, sys, (user + sys) * 1e6 / rows }' "$work/time.log"
    fi
}

# sample_memory TIME_PID SERVER_PID: quendal-decode's VmRSS (kB) every 10 s into $work/rss.
sample_memory() {
    local child
    until child=$(pgrep -P "$1") && [ -n "$child" ]; do sleep 0.1; done
    : >"$work/rss"
    while kill -0 "$2" 2>/dev/null; do
        sleep 10
        awk '/^VmRSS/ { print $2 }' "/proc/$child/status" >>"$work/rss" 2>/dev/null || true
    done
}

echo "capture: $capture ($frames frames generated, $rows data frames, $(stat -c %s "$capture") bytes); $(nproc) cores"
echo "== throughput, to csv (-o, live: appended and flushed per frame)"
serve throughput "$capture" "$work/throughput.csv" "$rows"
if [ "${ARCHIVE:-1}" != 0 ]; then
    echo "== throughput, to csv and --archive (a new SQLite archive, written live)"
    archive_db=$work/live.db
    serve throughput "$capture" "$work/throughput.csv" "$rows"
    printf 'archive: %d receptions\n' "$(sqlite3 "$archive_db" 'SELECT count(*) FROM receptions')"
    archive_db=
fi
echo "== latency, one frame at a time"
serve latency "$latency_frames" "$work/latency.csv"
if [ "$disconnects" -gt 0 ]; then
    echo "== $disconnects forced disconnects, 20 whole frames and half a frame each"
    serve disconnects "$disconnects" 20 "$work/disconnects.csv"
fi
if [ "$soak_seconds" -gt 0 ]; then
    echo "== soak, 1000 frames/s for $soak_seconds s"
    serve soak "$soak_seconds" 1000 "$work/soak.csv"
fi
