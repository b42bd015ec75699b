#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The delay from a frame committed by one process to the same frame shown by a station
# window that follows the archive (median, 99th percentile, maximum), on an SQLite file
# and on a throw-away PostgreSQL cluster on a Unix socket (run as the postgres user when
# root). The writer commits FRAMES frames (default 300), one every INTERVAL ms (default
# 37, out of step with the SQLite poll). Target: p99 within 1 s.
#
#   bash benchmarks/station-follow.sh [BUILD_DIR]
#
# BUILD_DIR defaults to build/release (made a release build); another folder is built as
# it is configured. POSTGRES=0 skips PostgreSQL.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build=${1:-build/release}
frames=${FRAMES:-300}
interval=${INTERVAL:-37}
# shellcheck source=benchmarks/common.sh
source benchmarks/common.sh
if [ "$build" = build/release ]; then
    release_build station_follow
else
    cmake --build "$build" --target station_follow >/dev/null
fi
follow=$build/benchmarks/station_follow

work=$(mktemp -d /tmp/quendal-follow-bench-XXXXXX)
trap stop_work EXIT
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data-home

echo "SQLite ($frames frames, one every $interval ms):"
"$follow" view "$work/shared.sqlite" "$frames" "$interval" 2>/dev/null

if ! pg_available; then
    echo "PostgreSQL skipped (POSTGRES=0 or no $pg/initdb)"
    exit 0
fi
start_postgres
user=$pg_user
echo "PostgreSQL ($frames frames, one every $interval ms):"
"$follow" view "postgresql://$user@/postgres?host=$work/sock" "$frames" "$interval" 2>/dev/null
