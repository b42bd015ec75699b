#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Forwarding measured rather than tested, against a keep-alive HTTP/1.1 server on
# 127.0.0.1 (Python's threaded http.server, answering 200 with an empty body):
# - FRAMES timed hex lines (fixed content) forwarded by quendal-decode --forward
#   --forward-rate 0, with the queue in a file of its own, then in an SQLite archive
#   (--archive); frames/s from the run's wall-clock time, the server getting each frame once;
# - live reception with forwarding on and off: LIVE_FRAMES generated frames sent by
#   quendal-kissserver as fast as quendal-decode --kiss-tcp --archive takes them, to csv,
#   with and without --forward (the forwarder's backlog stays queued in the archive).
#
#   bash benchmarks/forward-loopback.sh [BUILD_DIR]
#
# BUILD_DIR defaults to build/release; DECODE=path/to/quendal-decode uses that program
# as it is, without building (and skips the live part). FRAMES=5000, LIVE_FRAMES=200000
# by default; LIVE_FRAMES=0 skips the live part.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build=${1:-build/release}
frames=${FRAMES:-5000}
live_frames=${LIVE_FRAMES:-200000}
if [ -z "${DECODE:-}" ]; then
    # shellcheck source=benchmarks/common.sh
    source benchmarks/common.sh
    release_build quendal-decode quendal-kissgen quendal-kissserver
    DECODE=$build/src/cli/quendal-decode
else
    live_frames=0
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

cat >"$work/server.py" <<'PY'
import http.server, sys, threading
lock = threading.Lock()
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    count = 0
    def do_POST(self):
        self.rfile.read(int(self.headers["Content-Length"]))
        self.send_response(200)
        self.send_header("Content-Length", "0")
        self.end_headers()
        with lock:
            Handler.count += 1
            with open(sys.argv[2], "w") as f:
                f.write(str(Handler.count))
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(sys.argv[1], "w") as f:
    f.write(str(server.server_address[1]))
server.serve_forever()
PY
python3 "$work/server.py" "$work/port" "$work/count" &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
port=$(cat "$work/port")

# forward NAME ARGS...: the hex lines forwarded by quendal-decode with ARGS, timed.
forward() {
    local name=$1 start end received before
    shift
    before=$(cat "$work/count" 2>/dev/null || echo 0)
    start=$(date +%s.%N)
    XDG_DATA_HOME=$work/data ${TIMED:+/usr/bin/time -f "quendal-decode: %U s user, %S s system"} "$DECODE" -q -f none --forward "http://127.0.0.1:$port/" \
        --forward-rate 0 --norad 99001 --callsign F4ABC --position 48.8566,2.3522 "$@" "$work/pass.txt"
    end=$(date +%s.%N)
    received=$(($(cat "$work/count") - before))
    [ "$received" = "$frames" ] || { echo "$name: the server got $received frames of $frames" >&2; exit 1; }
    python3 -c "import sys; f, s, e = map(float, sys.argv[2:]); print(f'{sys.argv[1]}: {int(f)} frames forwarded in {e - s:.2f} s: {f / (e - s):.0f} frames/s')" \
        "$name" "$frames" "$start" "$end"
}
forward "queue file"
forward "queue in the archive" --archive "$work/forward.db"

[ "$live_frames" -gt 0 ] || exit 0
# The live part: quendal-kissserver sends the capture, quendal-decode writes csv and the
# archive, with and without forwarding.
frames=$live_frames
capture=$(generated_capture)
rows=$("$DECODE" -q -f csv "$capture" | wc -l)
rows=$((rows - 1))
live() {
    local name=$1 out=$work/live-$1.out csv=$work/live-$1.csv port_live decode_pid kiss_pid
    shift
    : >"$csv"
    "$build/benchmarks/quendal-kissserver" throughput 0 "$capture" "$csv" "$rows" >"$out" &
    kiss_pid=$!
    pids+=("$kiss_pid")
    until port_live=$(head -n 1 "$out" 2>/dev/null) && [ -n "$port_live" ]; do sleep 0.05; done
    XDG_DATA_HOME=$work/data "$DECODE" --kiss-tcp "127.0.0.1:$port_live" -f csv -q -o "$csv" \
        --archive "$work/live-$name.db" "$@" &
    decode_pid=$!
    pids+=("$decode_pid")
    wait "$kiss_pid" || true
    echo "live, forwarding $name: $(tail -n +2 "$out")"
    kill -INT "$decode_pid"
    wait "$decode_pid" || true
}
echo "live reception: $capture ($live_frames frames generated, $rows data frames); $(nproc) cores"
live off
live on --forward "http://127.0.0.1:$port/" --forward-rate 0 --norad 99001 --callsign F4ABC \
    --position 48.8566,2.3522
