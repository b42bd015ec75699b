#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The station with a second satellite's frames beside the board's, for a screenshot:
# a KISS capture of the board's sample frame and the example mission's beacons, served
# on 127.0.0.1 by socat, received by quendal-station under xvfb-run, the screen saved.
#   bash tools/mission-demo.sh [BUILD_DIR] [OUT.png]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/default}
out=${2:-$PWD/station-missions.png}
work=$(mktemp -d)
trap 'kill "${socat_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

# The capture: the board's frame and each beacon in turn, the board's battery-free
# values changed a little from frame to frame so that the charts have a line.
python3 - "$root" "$work/pass.kiss" <<'PY'
import re, sys
root, out = sys.argv[1], sys.argv[2]
dump = open(root + "/src/decode/sampledump.h").read()
body = "".join(re.findall(r'"([^"]*)"', dump.split("sampleDump[]", 1)[1]))
hexes = "".join(line.split(":", 1)[1] for line in body.split("\\n") if ":" in line)
board = bytes.fromhex(hexes.replace(" ", ""))[3:-1]
beacons = [bytes.fromhex(l.strip()) for l in open(root + "/data/missions/oresat0_5.hex") if l.strip()]
def kiss(payload):
    esc = payload.replace(b"\xdb", b"\xdb\xdd").replace(b"\xc0", b"\xdb\xdc")
    return b"\xc0\x00" + esc + b"\xc0"
with open(out, "wb") as f:
    for i in range(12):
        b = bytearray(board)
        b[60] = (b[60] + 3 * i) & 0xff
        f.write(kiss(bytes(b)))
        beacon = bytearray(beacons[i % len(beacons)])
        vbatt = 8200 - 40 * i  # pack_1_vbatt, little-endian at byte 65
        beacon[65:67] = vbatt.to_bytes(2, "little")
        f.write(kiss(bytes(beacon)))
PY

# The example mission installed as a user would.
mkdir -p "$work/data/quendal/missions" "$work/config"
cp "$root/data/missions/oresat0_5.ksy" "$work/data/quendal/missions/"
port=$((20000 + RANDOM % 20000))
socat -u "FILE:$work/pass.kiss" "TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr" &
socat_pid=$!
sleep 0.5
XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" LC_ALL=C.UTF-8 \
    xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '
    "$1" --archive "$2" --station F4TST --kiss-tcp "127.0.0.1:$3" --missions auto &
    pid=$!
    sleep 5
    # The whole screen, the newest beacon selected, its mission cell in view.
    win=$(xdotool search --sync --onlyvisible --name "Quendal" | head -1)
    xdotool windowmove "$win" 0 0 windowsize "$win" 1600 1000
    sleep 1
    xdotool mousemove 90 153 click 1 key End
    sleep 1
    import -window root "$4"
    kill $pid; wait $pid || true' _ "$build/src/station/quendal-station" "$work/archive.sqlite" \
    "$port" "$out"
echo "$out"
