#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Live reception of quendal-decode, a measurement rather than a test, against a loopback
# KISS TCP server (quendal-kissserver):
# - throughput: a binary KISS capture of FRAMES generated frames (quendal-kissgen, fixed
#   seed) sent as fast as the client takes it, to csv in a file (-o, flushed per frame);
#   frames/s from the first byte sent to the last row on disk, and peak resident memory;
# - latency: LATENCY_FRAMES frames sent one at a time, each timed from its last byte
#   written by the server to its CSV row on disk: p50, p99, max.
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

if [ ! -x /usr/bin/time ]; then
    echo "needs GNU time: apt-get install time" >&2
    exit 2
fi
if [ "$build" = build/release ]; then
    cmake --preset release >/dev/null
else
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target quendal-decode quendal-kissgen quendal-kissserver >/dev/null

decode=$build/src/cli/quendal-decode
server=$build/benchmarks/quendal-kissserver
capture=$build/benchmarks/capture-$frames.kiss
[ -s "$capture" ] || "$build/benchmarks/quendal-kissgen" "$frames" "$capture"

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

# serve MODE ARGS...: starts the server, then quendal-decode connected to it; waits for the
# server's figures, then stops quendal-decode with SIGINT.
serve() {
    local csv=$work/$1.csv port
    rm -f "$csv"
    : >"$csv"
    "$server" "$1" 0 "${@:2}" >"$work/server.out" &
    local server_pid=$!
    pids+=("$server_pid")
    until port=$(head -n 1 "$work/server.out" 2>/dev/null) && [ -n "$port" ]; do sleep 0.05; done
    /usr/bin/time -v -o "$work/time.log" \
        "$decode" --kiss-tcp "127.0.0.1:$port" -f csv -q -o "$csv" &
    local decode_pid=$!
    pids+=("$decode_pid")
    wait "$server_pid"
    tail -n +2 "$work/server.out"
    # SIGINT to quendal-decode itself, the child of time, by its id.
    kill -INT "$(pgrep -P "$decode_pid")"
    wait "$decode_pid" || true
    awk -F': ' '/Maximum resident set size/ { printf "quendal-decode peak resident memory: %.1f MB\n", $2 / 1024 }' \
        "$work/time.log"
}

echo "capture: $capture ($frames frames generated, $rows data frames, $(stat -c %s "$capture") bytes); $(nproc) cores"
echo "== throughput, to csv (-o, live: appended and flushed per frame)"
serve throughput "$capture" "$work/throughput.csv" "$rows"
echo "== latency, one frame at a time"
serve latency "$latency_frames" "$work/latency.csv"
