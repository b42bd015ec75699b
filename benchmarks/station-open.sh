#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The station over an archive of FRAMES frames (default 1,000,000, one a minute): time to
# the table's first paint, the longest GUI-thread stall while a month of plots loads, and
# peak memory; each stall with the processor time the GUI thread used in it (on a shared
# machine a long stall with little of it is a wait for a core). Targets: first paint under
# 1 s, no stall over 50 ms, memory under 300 MB.
# Builds station_open in BUILD (default build/release, a release build) if needed.
#
#   bash benchmarks/station-open.sh [FRAMES] [BUILD]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
frames=${1:-1000000}
build=${2:-build/release}
dir=${TMPDIR:-/tmp}/quendal-station-bench
mkdir -p "$dir"
archive="$dir/archive-$frames.sqlite"
if [ ! -f "$archive" ]; then
    python3 benchmarks/station-capture.py "$frames" "$dir/pass-$frames.kiss"
fi
source benchmarks/common.sh
release_build station_open
QT_QPA_PLATFORM=offscreen "$build/benchmarks/station_open" "$archive" "$dir/pass-$frames.kiss"
