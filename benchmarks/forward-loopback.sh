#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Forwarding measured rather than tested, against a keep-alive HTTP/1.1 server on
# 127.0.0.1 (quendal-httpsink: C++ and poll(), answering 200 with an empty body, so that
# the client is what is measured; a GET gives the count of POSTs):
# - FRAMES timed hex lines (fixed content) forwarded by quendal-decode --forward
#   --forward-rate 0 (several requests in flight, keep-alive), with the queue in a file of
#   its own, then in an SQLite archive (--archive); frames/s from the run's wall-clock
#   time, the server getting each frame once;
# - live reception with forwarding off and on, in the same run: LIVE_FRAMES generated
#   frames sent by quendal-kissserver as fast as quendal-decode --kiss-tcp --archive takes
#   them, to csv, without and with --forward (--forward-rate LIVE_RATE, 0 by default: no
#   bound; the backlog stays queued in the archive); the ratio of the two; and the same
#   with the queue in a file instead of the archive (each frame queued before the csv
#   row is written, as a live run does without an archive).
# Each figure is measured RUNS times (3 by default), in turns; the median is given, with
# the load average before and after.
#
#   bash benchmarks/forward-loopback.sh [BUILD_DIR]
#
# BUILD_DIR defaults to build/release; DECODE=path/to/quendal-decode uses that program
# as it is (the helpers are still built in BUILD_DIR). FRAMES=5000, LIVE_FRAMES=200000 by
# default; LIVE_FRAMES=0 skips the live part.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build=${1:-build/release}
frames=${FRAMES:-5000}
live_frames=${LIVE_FRAMES:-200000}
live_rate=${LIVE_RATE:-0}
runs=${RUNS:-3}
# shellcheck source=benchmarks/common.sh
source benchmarks/common.sh
if [ -z "${DECODE:-}" ]; then
    release_build quendal-decode quendal-kissgen quendal-kissserver quendal-httpsink
    DECODE=$build/src/cli/quendal-decode
else
    release_build quendal-kissgen quendal-kissserver quendal-httpsink
fi

work=$(mktemp -d /tmp/quendal-forward-bench-XXXXXX)
server_pid=
pids=()
cleanup() {
    local pid
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

median() {
    sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
echo "load average before: $(cut -d ' ' -f 1-3 /proc/loadavg); $(nproc) cores; $runs runs each"

python3 - "$frames" >"$work/pass.txt" <<'PY'
import sys
n = int(sys.argv[1])
start = 1797360231890
for i in range(n):
    ms = start + 1000 * i
    s, m = divmod(ms, 1000)
    import time
    t = time.strftime("%Y-%m-%dT%H:%M:%S", time.gmtime(s))
    print(f"{t}.{m:03d}Z|86a240404040e08c68828486406ef003f0{i:08x}")
PY

"$build/benchmarks/quendal-httpsink" "$work/port" &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
port=$(cat "$work/port")
posts() {
    python3 -c "import sys, urllib.request; print(urllib.request.urlopen(sys.argv[1]).read().decode())" \
        "http://127.0.0.1:$port/count"
}

# forward NAME ARGS...: the hex lines forwarded by quendal-decode with ARGS, timed; prints
# frames/s.
forward() {
    local name=$1 start end received before
    shift
    rm -rf "$work/data" "$work/forward.db"*
    before=$(posts)
    start=$(date +%s.%N)
    XDG_DATA_HOME=$work/data "$DECODE" -q -f none --forward "http://127.0.0.1:$port/" \
        --forward-rate 0 --norad 99001 --callsign F4ABC --position 48.8566,2.3522 "$@" "$work/pass.txt"
    end=$(date +%s.%N)
    received=$(($(posts) - before))
    [ "$received" = "$frames" ] || { echo "$name: the server got $received frames of $frames" >&2; exit 1; }
    python3 -c "import sys; f, s, e = map(float, sys.argv[1:]); print(f'{f / (e - s):.0f}')" \
        "$frames" "$start" "$end"
}
: >"$work/file.rates"
: >"$work/archive.rates"
for _ in $(seq "$runs"); do
    forward "queue file" >>"$work/file.rates"
    forward "queue in the archive" --archive "$work/forward.db" >>"$work/archive.rates"
done
echo "forwarded, queue file: $(median <"$work/file.rates") frames/s (runs: $(paste -sd ' ' "$work/file.rates"))"
echo "forwarded, queue in the archive: $(median <"$work/archive.rates") frames/s (runs: $(paste -sd ' ' "$work/archive.rates"))"

if [ "$live_frames" -gt 0 ]; then
    # The live part: quendal-kissserver sends the capture, quendal-decode writes csv and the
    # archive, with and without forwarding.
    frames=$live_frames
    capture=$(generated_capture)
    rows=$("$DECODE" -q -f csv "$capture" | wc -l)
    rows=$((rows - 1))
    # live NAME ARGS...: prints the frames/s quendal-kissserver measured.
    live() {
        local name=$1 out=$work/live-$1.out csv=$work/live-$1.csv port_live decode_pid kiss_pid
        shift
        : >"$csv"
        rm -rf "$work/live-$name.db"* "$work/data"
        "$build/benchmarks/quendal-kissserver" throughput 0 "$capture" "$csv" "$rows" >"$out" &
        kiss_pid=$!
        pids+=("$kiss_pid")
        until port_live=$(head -n 1 "$out" 2>/dev/null) && [ -n "$port_live" ]; do sleep 0.05; done
        XDG_DATA_HOME=$work/data "$DECODE" --kiss-tcp "127.0.0.1:$port_live" -f csv -q -o "$csv" \
            "$@" 2>/dev/null &
        decode_pid=$!
        pids+=("$decode_pid")
        wait "$kiss_pid" || true
        kill -INT "$decode_pid"
        wait "$decode_pid" || true
        tail -n +2 "$out" | sed -n 's/.*: \([0-9]*\) frames\/s$/\1/p'
    }
    echo "live reception: $capture ($live_frames frames generated, $rows data frames)"
    : >"$work/off.rates"
    : >"$work/on.rates"
    : >"$work/file.live.rates"
    forward_options=(--forward "http://127.0.0.1:$port/" --forward-rate "$live_rate" --norad 99001
        --callsign F4ABC --position 48.8566,2.3522)
    for _ in $(seq "$runs"); do
        live off --archive "$work/live-off.db" >>"$work/off.rates"
        live on --archive "$work/live-on.db" "${forward_options[@]}" >>"$work/on.rates"
        live file "${forward_options[@]}" >>"$work/file.live.rates"
    done
    off=$(median <"$work/off.rates")
    on=$(median <"$work/on.rates")
    echo "live, forwarding off: $off frames/s (runs: $(paste -sd ' ' "$work/off.rates"))"
    echo "live, forwarding on (--forward-rate $live_rate): $on frames/s (runs: $(paste -sd ' ' "$work/on.rates"))"
    python3 -c "import sys; print(f'live with forwarding: {100 * float(sys.argv[2]) / float(sys.argv[1]):.0f} % of without')" "$off" "$on"
    echo "live, forwarding on, queue file, no archive: $(median <"$work/file.live.rates") frames/s (runs: $(paste -sd ' ' "$work/file.live.rates"))"
fi
echo "load average after: $(cut -d ' ' -f 1-3 /proc/loadavg)"
