#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# quendal-decode live into a PostgreSQL archive whose server is down, a measurement rather
# than a test, on a throw-away cluster:
# - FRAMES generated frames (100,000 by default; quendal-kissgen, fixed seed) sent as fast
#   as the client takes them (quendal-kissserver) while the server is stopped; once every
#   frame is in the CSV, all of them are queued for the archive (10,000 in memory, the rest
#   in the spool): quendal-decode's resident memory then, its peak, and the spool's size;
# - the server started again and the program run again: the time until the spool is in
#   the archive, and the receptions counted there (each frame once).
#
#   bash benchmarks/archive-outage.sh [BUILD_DIR]
#
# BUILD_DIR defaults to build/release (the release preset); another folder is used as it
# is configured.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build=${1:-build/release}
frames=${FRAMES:-100000}
pg=/usr/lib/postgresql/15/bin
if [ ! -x "$pg/initdb" ]; then
    echo "needs PostgreSQL 15: apt-get install postgresql" >&2
    exit 2
fi
# shellcheck source=benchmarks/common.sh
source benchmarks/common.sh
if [ "$build" = build/release ]; then
    release_build quendal-decode quendal-kissgen quendal-kissserver
else
    cmake --build "$build" --target quendal-decode quendal-kissgen quendal-kissserver >/dev/null
fi
decode=$build/src/cli/quendal-decode
server=$build/benchmarks/quendal-kissserver
capture=$(generated_capture)

work=$(mktemp -d /tmp/quendal-outage-XXXXXX)
pids=()
as_postgres() {
    if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    if [ -f "$work/data/postmaster.pid" ]; then
        as_postgres "$pg/pg_ctl" -D "$work/data" -m fast -w stop >/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/sock"
user=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
    user=postgres
    chown postgres: "$work" "$work/sock"
fi
as_postgres "$pg/initdb" -D "$work/data" -A trust -U "$user" --no-sync >/dev/null
pg_start() {
    as_postgres "$pg/pg_ctl" -D "$work/data" -l "$work/log" -w \
        -o "-k $work/sock -c listen_addresses='' -F" start >/dev/null
}
pg_stop() { as_postgres "$pg/pg_ctl" -D "$work/data" -m fast -w stop >/dev/null; }
receptions() {
    as_postgres "$pg/psql" -h "$work/sock" -U "$user" -d postgres -tAc \
        'SELECT count(*) FROM receptions'
}
url="postgresql://$user@/postgres?host=$work/sock"
export XDG_DATA_HOME=$work/share # the spool's folder

# The archive's tables made, then the server stopped.
pg_start
"$decode" -q -f none --archive "$url" /dev/null
pg_stop

rows=$("$decode" -q -f csv "$capture" | wc -l)
rows=$((rows - 1))
echo "capture: $capture ($frames frames generated, $rows data frames); $(nproc) cores"

csv=$work/outage.csv
: >"$csv"
"$server" throughput 0 "$capture" "$csv" "$rows" >"$work/server.out" &
server_pid=$!
pids+=("$server_pid")
until port=$(head -n 1 "$work/server.out" 2>/dev/null) && [ -n "$port" ]; do sleep 0.05; done
"$decode" --kiss-tcp "127.0.0.1:$port" -q -f csv -o "$csv" --archive "$url" &
decode_pid=$!
pids+=("$decode_pid")
wait "$server_pid"
sleep 1 # the last frames handed to the writer's thread
printf '== PostgreSQL down, %d frames sent: %s\n' "$rows" "$(tail -n +2 "$work/server.out")"
awk '/^VmRSS/ { rss = $2 } /^VmHWM/ { hwm = $2 }
     END { printf "quendal-decode resident memory with every frame queued for the archive: %.1f MB (peak %.1f MB)\n", rss / 1024, hwm / 1024 }' \
    "/proc/$decode_pid/status"
printf 'spool: %s\n' "$(du -sh "$XDG_DATA_HOME/quendal/spool" | cut -f1)"
kill -TERM "$decode_pid"
wait "$decode_pid" || true

echo "== PostgreSQL back, quendal-decode run again"
pg_start
start=$(date +%s.%N)
"$decode" --kiss-tcp 127.0.0.1:1 -q -f none --archive "$url" &
decode_pid=$!
pids+=("$decode_pid")
until [ "$(receptions)" -ge "$rows" ]; do sleep 0.2; done
end=$(date +%s.%N)
kill -TERM "$decode_pid"
wait "$decode_pid" || true
printf 'spool forwarded: %d receptions in the archive (%d sent) after %.1f s\n' \
    "$(receptions)" "$rows" "$(echo "$end - $start" | bc -l)"
