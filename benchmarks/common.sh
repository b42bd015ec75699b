# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the benchmark scripts (sourced, from the project's root): a release build in
# $build, and the generated capture of $frames frames in it.

# release_build TARGET...: configures $build as a release build (the release preset for
# build/release) and builds the targets.
release_build() {
    if [ "$build" = build/release ]; then
        cmake --preset release >/dev/null
    else
        cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    fi
    cmake --build "$build" --target "$@" >/dev/null
}

# generated_capture [DAYS]: the path of a binary KISS capture of $frames frames (fixed
# seed), made once with quendal-kissgen; with DAYS, every frame timed, spread over them.
generated_capture() {
    local capture=$build/benchmarks/capture-$frames${1:+-${1}d}.kiss
    [ -s "$capture" ] || "$build/benchmarks/quendal-kissgen" "$frames" "$capture" ${1:+"$1"}
    echo "$capture"
}

# A throw-away PostgreSQL cluster in "$work" (set by the caller) on a Unix socket there:
# pg_available says whether one can be made; start_postgres starts it and sets $pg_target
# and $pg_user; stop_work stops it (if started) and removes "$work".
pg=/usr/lib/postgresql/15/bin
as_postgres() {
    if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
pg_available() {
    [ "${POSTGRES:-1}" != 0 ] && [ -x "$pg/initdb" ]
}
start_postgres() {
    mkdir "$work/sock"
    [ "$(id -u)" -ne 0 ] || chown postgres: "$work" "$work/sock"
    pg_user=$(if [ "$(id -u)" -eq 0 ]; then echo postgres; else id -un; fi)
    as_postgres "$pg/initdb" -D "$work/data" -A trust -U "$pg_user" --no-sync >/dev/null
    as_postgres "$pg/pg_ctl" -D "$work/data" -l "$work/log" -w \
        -o "-k $work/sock -c listen_addresses=''" start >/dev/null
    pg_target="postgresql://$pg_user@/postgres?host=$work/sock"
}
stop_work() {
    if [ -f "$work/data/postmaster.pid" ]; then
        as_postgres "$pg/pg_ctl" -D "$work/data" -m fast -w stop >/dev/null || true
    fi
    rm -rf "$work"
}

# current_archive ARCHIVE: ARCHIVE (SQLite) if it has this program's layout, else a copy
# of it beside it brought up to that layout, made once: an older archive is read as it is
# (without the hourly summary of layout 11 the charts read), and ARCHIVE is left alone.
# Needs quendal-decode in $build.
current_archive() {
    local archive=$1 want have copy
    want=$(sed -n 's/^constexpr int currentVersion = \([0-9]*\);/\1/p' src/archive/archiveschema.h)
    have=$(python3 -c 'import sqlite3, sys
print(sqlite3.connect("file:" + sys.argv[1] + "?mode=ro", uri=True)
      .execute("SELECT version FROM schema_version").fetchone()[0])' "$archive")
    if [ "$have" = "$want" ]; then
        echo "$archive"
        return
    fi
    copy=${archive%.sqlite}-v$want.sqlite
    if [ ! -f "$copy" ]; then
        cp "$archive" "$copy.tmp"
        "$build/src/cli/quendal-decode" -q -f none --archive "$copy.tmp" --station bench /dev/null
        mv "$copy.tmp" "$copy"
    fi
    echo "$copy"
}

# live_run DECODE CSV ARCHIVE MODE ARGS...: quendal-kissserver ($server, pinned by the
# command in the array $server_pin, if any) in MODE with ARGS on a free port, then DECODE
# (pinned by $decode_pin) connected to it, writing csv into CSV (emptied first) and, with
# ARCHIVE, into that new archive too (--station bench). Once the server is done, DECODE is
# stopped with SIGINT. The server's lines are in $work/out (its port first), GNU time's in
# $work/time.log; meanwhile $live_server_pid and $live_decode_pid are set, and a function
# live_meanwhile, if the caller defines one, runs in the background. Every process started
# is added to the caller's $pids, for its cleanup.
live_run() {
    local decode=$1 csv=$2 archive=$3 mode=$4 port
    shift 4
    rm -f "$csv"
    : >"$csv"
    [ -z "$archive" ] || rm -f "$archive" "$archive-wal" "$archive-shm"
    "${server_pin[@]}" "$server" "$mode" 0 "$@" >"$work/out" &
    live_server_pid=$!
    pids+=("$live_server_pid")
    until port=$(head -n 1 "$work/out" 2>/dev/null) && [ -n "$port" ]; do sleep 0.05; done
    local extra=()
    [ -z "$archive" ] || extra=(--archive "$archive" --station bench)
    "${decode_pin[@]}" /usr/bin/time -v -o "$work/time.log" \
        "$decode" --kiss-tcp "127.0.0.1:$port" -f csv -q -o "$csv" "${extra[@]}" &
    live_decode_pid=$!
    pids+=("$live_decode_pid")
    if declare -F live_meanwhile >/dev/null; then
        live_meanwhile &
        pids+=($!)
    fi
    wait "$live_server_pid" || true
    # SIGINT to DECODE itself, the child of time, by its id.
    kill -INT "$(pgrep -P "$live_decode_pid")"
    wait "$live_decode_pid" || true
}
