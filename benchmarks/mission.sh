#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Kaitai Struct interpreter against the reference, a measurement rather than a test:
# frames/s of the example mission's beacon (data/missions/oresat0_5.ksy, its sample
# frames in turn) parsed by the reference JavaScript runtime in Node.js
# (benchmarks/mission-js.js) and by the interpreter (Google Benchmark bench_mission), both
# on one core.
#
#   bash benchmarks/mission.sh [BUILD_DIR]
#
# BUILD_DIR defaults to build/release (the release preset); any other folder is
# configured as a Release build. FRAMES=200000 for the JavaScript side by default.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build=${1:-build/release}
frames=${FRAMES:-200000}
mission=data/missions/oresat0_5.ksy
samples=data/missions/oresat0_5.hex
pin=()
command -v taskset >/dev/null && pin=(taskset -c 0)

oracle=$build/tests/mission/oracle
status=0
bash tests/mission/oracle/install.sh "$oracle" || status=$?
if [ "$status" -ne 0 ]; then
    echo "reference JavaScript runtime: not installed (npm failed), not measured"
else
    NODE_PATH=$oracle/node_modules "${pin[@]}" node benchmarks/mission-js.js "$mission" \
        "$samples" "$frames"
fi

# shellcheck source=benchmarks/common.sh
source benchmarks/common.sh
if (release_build bench_mission) 2>/dev/null && [ -x "$build/benchmarks/bench_mission" ]; then
    "${pin[@]}" "$build/benchmarks/bench_mission" --benchmark_repetitions=3 \
        --benchmark_report_aggregates_only=true
else
    echo "interpreter: bench_mission is not built in $build (no such target yet), not measured"
fi
