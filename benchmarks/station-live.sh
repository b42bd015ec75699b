#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The station live: a stand-in modem on loopback sends RATE frames a second (default 100)
# for SECONDS (default 600); the window, offscreen, keeps them in a fresh archive and
# shows them. Prints each minute the frames received, the table's rows (and how many it
# keeps in memory), the longest GUI-thread stall and the memory. Target: every frame
# received, the window responsive (no stall over 50 ms).
# Needs the release build: cmake --preset release && cmake --build --preset release
#
#   bash benchmarks/station-live.sh [RATE] [SECONDS]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
rate=${1:-100}
seconds=${2:-600}
dir=$(mktemp -d)
trap 'kill "$server" 2>/dev/null || true; rm -rf "$dir"' EXIT
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 benchmarks/station-capture.py --serve "$port" "$rate" $((rate * seconds)) &
server=$!
sleep 0.5
# A few seconds more than the pass, for the last frames to arrive.
QT_QPA_PLATFORM=offscreen build/release/benchmarks/station_live 127.0.0.1 "$port" \
    $((seconds + 5)) "$dir/live.sqlite"
