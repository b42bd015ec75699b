#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Kaitai Struct interpreter against the reference and the board's own decoding, a
# measurement rather than a test, in one run on one core:
#   reference    the reference JavaScript runtime in Node.js (benchmarks/mission-js.js):
#                the compiler's parser of the example mission (data/missions/oresat0_5.ksy)
#                on its sample frames in turn, each frame parsed and then the mission's
#                fields read from the generated objects (best of three runs);
#   interpreter  the same frames through Mission::Mission::parse and ::values, the tree
#                and each field's value (bench_mission BM_MissionFields, median of five);
#   board        the board's built-in decoding of its own frame (BM_BoardDecode).
# Then the interpreter's speed over the reference's (target: 10 or more, and at least
# 300000 frames/s).
#
#   bash benchmarks/mission.sh [BUILD_DIR]
#
# BUILD_DIR defaults to build/release (the release preset); any other folder is
# configured as a Release build. FRAMES=200000 for the JavaScript side by default; CPU=0
# the core both sides are pinned to.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build=${1:-build/release}
frames=${FRAMES:-200000}
mission=data/missions/oresat0_5.ksy
samples=data/missions/oresat0_5.hex
pin=()
command -v taskset >/dev/null && pin=(taskset -c "${CPU:-0}")

# shellcheck source=benchmarks/common.sh
source benchmarks/common.sh
release_build bench_mission

oracle=$build/tests/mission/oracle
status=0
bash tests/mission/oracle/install.sh "$oracle" || status=$?
reference=
if [ "$status" -ne 0 ]; then
    echo "reference: not installed (npm failed), not measured"
else
    js=$(NODE_PATH=$oracle/node_modules "${pin[@]}" node benchmarks/mission-js.js \
        "$mission" "$samples" "$frames")
    echo "$js"
    reference=$(sed -n 's/^reference fields: \([0-9]*\) frames\/s$/\1/p' <<<"$js")
fi

# Frames a second from the median of five repetitions' wall-clock time per frame, as the
# reference side measures (a loaded machine takes CPU time from both alike).
csv=$("${pin[@]}" "$build/benchmarks/bench_mission" --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_format=csv \
    --benchmark_filter='BM_MissionFields|BM_BoardDecode' 2>/dev/null)
median() {
    awk -F, -v name="\"$1_median\"" \
        '$1 == name && $5 == "ns" { printf "%d", 1e9 / $3 }' <<<"$csv"
}
interpreter=$(median BM_MissionFields)
board=$(median BM_BoardDecode)
echo "interpreter fields: $interpreter frames/s"
echo "board decoding: $board frames/s"
if [ -n "$reference" ]; then
    awk -v i="$interpreter" -v r="$reference" \
        'BEGIN { printf "interpreter / reference: %.2f (target 10)\n", i / r }'
fi
