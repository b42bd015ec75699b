#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Forwarding measured rather than tested: FRAMES timed hex lines (fixed content) forwarded
# by quendal-decode --forward --forward-rate 0 to a keep-alive HTTP/1.1 server on
# 127.0.0.1 (Python's http.server, answering 200 with an empty body); prints frames/s
# from the run's wall-clock time and checks that the server got each frame once.
#
#   bash benchmarks/forward-loopback.sh [BUILD_DIR]
#
# BUILD_DIR defaults to build/release; DECODE=path/to/quendal-decode uses that program
# as it is, without building. FRAMES=5000 by default.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build=${1:-build/release}
frames=${FRAMES:-5000}
if [ -z "${DECODE:-}" ]; then
    # shellcheck source=benchmarks/common.sh
    source benchmarks/common.sh
    release_build quendal-decode
    DECODE=$build/src/cli/quendal-decode
fi

work=$(mktemp -d /tmp/quendal-forward-bench-XXXXXX)
server_pid=
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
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
import http.server, sys
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    count = 0
    def do_POST(self):
        self.rfile.read(int(self.headers["Content-Length"]))
        Handler.count += 1
        self.send_response(200)
        self.send_header("Content-Length", "0")
        self.end_headers()
        with open(sys.argv[2], "w") as f:
            f.write(str(Handler.count))
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
with open(sys.argv[1], "w") as f:
    f.write(str(server.server_address[1]))
server.serve_forever()
PY
python3 "$work/server.py" "$work/port" "$work/count" &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
port=$(cat "$work/port")

start=$(date +%s.%N)
XDG_DATA_HOME=$work/data ${TIMED:+/usr/bin/time -f "quendal-decode: %U s user, %S s system"} "$DECODE" -q -f none --forward "http://127.0.0.1:$port/" \
    --forward-rate 0 --norad 99001 --callsign F4ABC --position 48.8566,2.3522 "$work/pass.txt"
end=$(date +%s.%N)
received=$(cat "$work/count")
[ "$received" = "$frames" ] || { echo "the server got $received frames of $frames" >&2; exit 1; }
python3 -c "import sys; f, s, e = map(float, sys.argv[1:]); print(f'{int(f)} frames forwarded in {e - s:.2f} s: {f / (e - s):.0f} frames/s')" \
    "$frames" "$start" "$end"
