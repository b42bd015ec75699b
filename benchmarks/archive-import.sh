#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The archive, measured rather than tested: a binary KISS capture of FRAMES generated
# frames (fixed seed, about 17 days, half of them with a reception time) imported with
# --archive into SQLite (frames/s, bytes per frame) and again (nothing new); a capture of
# as many frames spread over 30 days, every one timed, imported the same way, and a
# time-range query of one day in it (sqlite3's timer, and quendal-decode --from-archive
# writing the day as CSV); then the 30 days into a throw-away PostgreSQL cluster on a
# Unix socket (run as the postgres user when root), the same rows again by psql's \copy
# into an empty database of the same layout (the server's own speed for these rows), and
# the same day queried there.
#
# First, the SQLite import with every index side by side: captures of 200,000 and
# 1,000,000 frames (every one timed, over 30 days) imported into new archives by this
# build and, with --baseline, by another build's quendal-decode (RUNS times each,
# alternating; the median), then the sqlite3 shell's .import of the same rows (as CSV, the
# hash as hex text) into an empty database of the same schema and indexes.
#
#   bash benchmarks/archive-import.sh [--baseline OTHER_BUILD_DIR] [BUILD_DIR]
#
# BUILD_DIR defaults to build/release. FRAMES=1000000 by default; POSTGRES=0 skips the
# PostgreSQL import. RUNS=3 by default; SIDE_BY_SIDE=0 skips the first part. (An archive
# without the station's sort indexes no longer measures their cost: the next open to write
# builds them.)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

baseline=
if [ "${1:-}" = --baseline ]; then
    baseline=$2
    shift 2
fi
build=${1:-build/release}
frames=${FRAMES:-1000000}
runs=${RUNS:-3}
# shellcheck source=benchmarks/common.sh
source benchmarks/common.sh
release_build quendal-decode quendal-kissgen

decode=$build/src/cli/quendal-decode
capture=$(generated_capture)
month=$(generated_capture 30)

work=$(mktemp -d /tmp/quendal-archive-bench-XXXXXX)
trap stop_work EXIT

# median of the numbers given
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# import_rate DECODE CAPTURE: frames/s of one import into a new archive.
import_rate() {
    local db=$work/side.db start end count
    rm -f "$db" "$db-wal" "$db-shm"
    start=$(date +%s.%N)
    "$1" -q -f none --archive "$db" --station bench "$2" >/dev/null
    end=$(date +%s.%N)
    count=$(sqlite3 "$db" 'SELECT count(*) FROM receptions')
    echo "$count / ($end - $start)" | bc -l
}

if [ "${SIDE_BY_SIDE:-1}" != 0 ]; then
    echo "== SQLite import with every index (median of $runs, alternating)"
    for n in 200000 1000000; do
        side=$(frames=$n generated_capture 30)
        ours=() theirs=()
        for _ in $(seq "$runs"); do
            ours+=("$(import_rate "$decode" "$side")")
            [ -z "$baseline" ] || theirs+=("$(import_rate "$baseline/src/cli/quendal-decode" "$side")")
        done
        printf '%8d frames: this build %.0f frames/s' "$n" "$(median "${ours[@]}")"
        [ -z "$baseline" ] ||
            printf '; %s %.0f frames/s (%.2fx)' "$baseline" "$(median "${theirs[@]}")" \
                "$(echo "$(median "${ours[@]}") / $(median "${theirs[@]}")" | bc -l)"
        echo
        # The same rows by the sqlite3 shell, into the same schema and indexes.
        import_rate "$decode" "$side" >/dev/null
        columns() {
            sqlite3 "$work/side.db" "SELECT group_concat(CASE WHEN type = 'BLOB' AND name = 'hash'
                THEN 'hex(hash)' ELSE name END, ', ') FROM pragma_table_info('$1')"
        }
        sqlite3 -csv "$work/side.db" "SELECT $(columns frames) FROM frames" >"$work/frames.csv"
        sqlite3 -csv "$work/side.db" "SELECT $(columns receptions) FROM receptions" \
            >"$work/receptions.csv"
        rm -f "$work/shell.db"
        { echo 'PRAGMA page_size=16384; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;'
          sqlite3 "$work/side.db" .schema; } | sqlite3 "$work/shell.db" >/dev/null
        start=$(date +%s.%N)
        sqlite3 "$work/shell.db" 'PRAGMA synchronous=NORMAL' ".import --csv $work/frames.csv frames" \
            ".import --csv $work/receptions.csv receptions"
        end=$(date +%s.%N)
        shell=$(echo "$n / ($end - $start)" | bc -l)
        printf '%8d frames: sqlite3 .import %.0f frames/s (this build %.2fx)\n' "$n" "$shell" \
            "$(echo "$(median "${ours[@]}") / $shell" | bc -l)"
        rm -f "$work"/*.csv "$work/shell.db"*
    done
fi

seconds() { # elapsed seconds of a command, its output thrown away
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}

db=$work/archive.db
t=$(seconds "$decode" -q -f none --archive "$db" --station bench "$capture")
count=$(sqlite3 "$db" 'SELECT count(*) FROM receptions')
size=$(stat -c %s "$db")
printf 'SQLite import: %d frames in %.2f s: %.0f frames/s; %d bytes, %.0f bytes/frame\n' \
    "$count" "$t" "$(echo "$count / $t" | bc -l)" "$size" "$(echo "$size / $count" | bc -l)"
t=$(seconds "$decode" -q -f none --archive "$db" --station bench "$capture")
printf 'SQLite import again (nothing new): %.2f s\n' "$t"

db=$work/month.db
t=$(seconds "$decode" -q -f none --archive "$db" --station bench "$month")
count=$(sqlite3 "$db" 'SELECT count(*) FROM receptions')
printf 'SQLite import, 30 days: %d frames in %.2f s: %.0f frames/s\n' \
    "$count" "$t" "$(echo "$count / $t" | bc -l)"

# One day, from the middle of the capture's time span.
read -r first last < <(sqlite3 -separator ' ' "$db" \
    'SELECT min(reception_unix_ms), max(reception_unix_ms) FROM receptions')
since=$(((first + last) / 2))
until=$((since + 86400000 - 1))
query="SELECT count(*), sum(length(f.frame_hex)) FROM receptions r JOIN frames f ON f.id = r.frame_id WHERE r.reception_unix_ms BETWEEN $since AND $until;"
sqlite3 "$db" "$query" >/dev/null # warm the page cache
echo "SQLite one day of $(((last - first) / 86400000)) days: $(sqlite3 "$db" "$query") (frames, bytes)"
t=$(seconds sqlite3 "$db" "$query")
printf '  sqlite3 (process start included): %.0f ms\n' "$(echo "$t * 1000" | bc -l)"
# The query alone, by sqlite3's own timer: the best of five runs.
best=$(for _ in 1 2 3 4 5; do printf '.timer on\n%s\n' "$query"; done | sqlite3 "$db" |
    awk '/^Run Time/ { ms = $4 * 1000; if (best == "" || ms < best) best = ms } END { print best }')
printf '  sqlite3 query alone (best of 5): %.0f ms\n' "$best"
series="SELECT r.reception_unix_ms, f.sensor1_temperature_degC FROM receptions r JOIN frames f ON f.id = r.frame_id WHERE r.reception_unix_ms BETWEEN $since AND $until;"
best=$(for _ in 1 2 3 4 5; do printf '.timer on\n.output /dev/null\n%s\n.output stdout\n' "$series"; done |
    sqlite3 "$db" | awk '/^Run Time/ { ms = $4 * 1000; if (best == "" || ms < best) best = ms } END { print best }')
printf '  one measurement over the day, sqlite3 query alone (best of 5): %.0f ms\n' "$best"
t=$(seconds "$decode" -q -f csv --from-archive "$db" --since "$((since / 1000))" \
    --until "$((until / 1000))")
printf '  quendal-decode --from-archive (one day as CSV): %.0f ms\n' "$(echo "$t * 1000" | bc -l)"

if ! pg_available; then
    echo "PostgreSQL import skipped (POSTGRES=0 or no $pg/initdb)"
    exit 0
fi
start_postgres
user=$pg_user
target="postgresql://$user@/postgres?host=$work/sock"
t=$(seconds "$decode" -q -f none --archive "$target" --station bench "$month")
count=$(psql -h "$work/sock" -U "$user" -d postgres -Atc 'SELECT count(*) FROM receptions')
size=$(psql -h "$work/sock" -U "$user" -d postgres -Atc 'SELECT pg_database_size(current_database())')
printf 'PostgreSQL import, 30 days: %d frames in %.2f s: %.0f frames/s; database %d bytes\n' \
    "$count" "$t" "$(echo "$count / $t" | bc -l)" "$size"
# The same rows by psql's \copy into the same layout, indexes included, in one transaction.
pg_psql() { psql -h "$work/sock" -U "$user" -v ON_ERROR_STOP=1 -q "$@"; }
pg_psql -d postgres -c "\copy frames TO '$work/frames.copy'" \
    -c "\copy receptions TO '$work/receptions.copy'"
pg_psql -d postgres -c 'CREATE DATABASE copied'
pg_dump -h "$work/sock" -U "$user" -s postgres | pg_psql -d copied >/dev/null
t=$(seconds pg_psql -d copied -1 -c "\copy frames FROM '$work/frames.copy'" \
    -c "\copy receptions FROM '$work/receptions.copy'")
printf 'psql \\copy of the same rows: %d frames in %.2f s: %.0f frames/s\n' \
    "$count" "$t" "$(echo "$count / $t" | bc -l)"
t=$(seconds psql -h "$work/sock" -U "$user" -d postgres -Atc "$query")
printf 'PostgreSQL one day (psql, process start included): %.0f ms\n' "$(echo "$t * 1000" | bc -l)"
