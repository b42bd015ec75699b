#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The station's frame table under an accessibility client that asks for everything (an
# AT-SPI inspection tool listing a table's children and cells): resident memory after each
# step, for ROWS rows (default 1,000,000). Target: under 200 MB whatever is asked. With
# "qt", Qt's own QTableView for comparison (use fewer rows: it keeps an object per cell).
# Builds station_accessible in BUILD (default build/release, a release build) if needed.
#
#   bash benchmarks/station-accessible.sh [ROWS] [qt] [BUILD]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
rows=${1:-1000000}
which=${2:-}
build=${3:-build/release}
source benchmarks/common.sh
release_build station_accessible
QT_QPA_PLATFORM=offscreen "$build/benchmarks/station_accessible" "$rows" $which
