#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the README's examples that need no hardware and no network, in the README's order,
# as a new user would: each block that a `<!-- tested: NAME -->` line comes before. A sh
# block runs in one scratch folder (every command must succeed), then the check below for
# its NAME; an sql block runs on a throw-away PostgreSQL cluster (Grafana's macros given
# as Grafana gives them) holding the same frames, and must return rows.
#   readme.sh README.md QUENDAL_DECODE QUENDAL_STATION FIXTURE.hex
set -uo pipefail
readme=$(realpath "$1") decode=$(realpath "$2") station=$(realpath "$3") fixture=$(realpath "$4")

scratch=$(mktemp -d /tmp/quendal-readme-XXXXXX)
pg_data=""
cleanup() {
    [ -n "$pg_data" ] && run_as_pg pg_ctl -D "$pg_data" -m fast -w stop >/dev/null 2>&1
    rm -rf "$scratch"
}
trap cleanup EXIT
mkdir "$scratch/work"
cd "$scratch/work" || exit 1
export PATH="$(dirname "$decode"):$(dirname "$station"):$PATH"
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/.local/share" XDG_CONFIG_HOME="$scratch/home/config"
export QT_QPA_PLATFORM=offscreen TZ=UTC LC_ALL=C.UTF-8

# The captures the examples name, made from the archive fixture's frames: hex lines (some
# with a reception time, "UNIX seconds|hex"), and the same as binary KISS with each time
# given as KISS frames 0x09 (milliseconds, big-endian), as a modem records them.
cp "$fixture" archive.txt
cp "$fixture" dumps.txt
perl -ne '
    chomp;
    my ($time, $hex) = /\|/ ? split(/\|/) : (undef, $_);
    sub kiss { my $b = shift; $b =~ s/\xdb/\xdb\xdd/g; $b =~ s/\xc0/\xdb\xdc/g; "\xc0" . $b . "\xc0" }
    print kiss("\x09" . pack("Q>", $time * 1000)) if defined $time;
    my $bytes = pack("H*", $hex);
    print kiss("\x00" . substr($bytes, 2, length($bytes) - 3));
' "$fixture" >pass.kiss
# The satellite the missions example adds: the board's own description under another
# name, claiming the fixture's source, so that its frames are that mission's.
sed -e 's/^  id: board$/  id: mysat/' -e 's/^  endian: le$/  endian: le\n  -callsigns: [N0CALL]/' \
    "$(dirname "$readme")/data/missions/board.ksy" >mysat.ksy
# What the examples pipe in: a capture program, here the capture itself.
tnc-capture() { cat pass.kiss; }
export -f tnc-capture

# What each block must have left, beyond every command succeeding.
check() {
    case $1 in
    command-line)
        # A report, a CSV row and a JSON line for each frame, a journal each.
        local frames
        frames=$(wc -l <"$fixture")
        [ "$(quendal-decode pass.kiss 2>/dev/null | grep -c '^Date de l')" -eq "$frames" ] \
            && [ "$(wc -l <pass.csv)" -eq "$((frames + 1))" ] \
            && [ "$(wc -l <pass.jsonl)" -eq "$frames" ] && [ "$(ls journals | wc -l)" -eq "$frames" ] ;;
    archive)
        # Every frame under the station the block names, and each step finds them.
        [ "$(quendal-decode --from-archive mission.db --station station-a -f csv | wc -l)" -gt 1 ] \
            && [ -n "$(ls journals)" ] ;;
    add-satellite)
        # A row, a line and a tree for each frame, each by the added mission.
        [ "$(wc -l <mysat.csv)" -eq "$(($(wc -l <"$fixture") + 1))" ] \
            && [ "$(grep -c '"mission":"mysat"' all.jsonl)" -eq "$(wc -l <"$fixture")" ] \
            && [ "$(grep -c '^{"header":' trees.jsonl)" -eq "$(wc -l <"$fixture")" ] ;;
    sqlite3-query) [ "$(grep -c '|station-a|' "$scratch/out")" -gt 0 ] ;;
    *) echo "no check for block '$1'"; return 1 ;;
    esac
}

run_as_pg() {
    if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
# A cluster on a Unix socket only, holding the fixture's frames as the README's
# `--archive postgresql://...` puts them there.
pg_url=""
start_postgres() {
    local bin=/usr/lib/postgresql/15/bin
    [ -x "$bin/initdb" ] || { echo "SKIP: PostgreSQL is not installed (Debian package postgresql)"; return 1; }
    mkdir -p "$scratch/pg/sock"
    [ "$(id -u)" -eq 0 ] && chown -R postgres "$scratch/pg" && chmod 755 "$scratch"
    pg_data="$scratch/pg/data"
    run_as_pg "$bin/initdb" -D "$pg_data" -A trust -U quendal --no-sync >/dev/null || return 1
    PATH="$bin:$PATH" run_as_pg "$bin/pg_ctl" -D "$pg_data" -l "$scratch/pg/log" -w \
        -o "-k $scratch/pg/sock -c listen_addresses='' -F" start >/dev/null || return 1
    pg_url="postgresql://quendal@/postgres?host=$scratch/pg/sock"
    quendal-decode -q -f none --archive "$pg_url" --station station-a pass.kiss
}

failed=0 passed=0 skipped=0
result() {
    if [ "$2" -eq 0 ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAIL block '$1' (README line $3)"
        sed 's/^/  | /' "$scratch/out" | tail -20
    fi
}

# The blocks, in order: "NAME LANGUAGE LINE" then the block's lines, then a line "\x1e".
blocks=$(awk '
    /^<!-- tested: [a-z0-9-]+ -->$/ { name = $3; next }
    name != "" && /^```/ && !inside { inside = 1; print name, substr($0, 4), NR + 1; next }
    inside && /^```$/ { inside = 0; name = ""; print "\x1e"; next }
    inside { print }
' "$readme")
[ -n "$blocks" ] || { echo "no tested block in $readme"; exit 1; }

header="" body=""
while IFS= read -r line; do
    if [ -z "$header" ]; then
        header=$line body=""
        continue
    fi
    if [ "$line" != $'\x1e' ]; then
        body+="$line"$'\n'
        continue
    fi
    read -r name language at <<<"$header"
    header=""
    echo "--- $name ($language, README line $at)"
    case $language in
    sh)
        (bash -eo pipefail -c "$body" >"$scratch/out" 2>&1 && check "$name" >>"$scratch/out" 2>&1)
        result "$name" $? "$at"
        ;;
    sql)
        if [ -z "$pg_url" ] && ! start_postgres >"$scratch/out" 2>&1; then
            if grep -q '^SKIP' "$scratch/out"; then
                cat "$scratch/out"
                skipped=$((skipped + 1))
                continue
            fi
            result "$name" 1 "$at"
            continue
        fi
        # Grafana puts the dashboard's range in as plain integers (UNIX seconds).
        sql=${body//'$__unixEpochFrom()'/1797206400}
        sql=${sql//'$__unixEpochTo()'/1797292800}
        (rows=$(psql "$pg_url" -X -q -At -v ON_ERROR_STOP=1 -c "$sql") && echo "$rows" \
            && [ -n "$rows" ]) >"$scratch/out" 2>&1
        result "$name" $? "$at"
        ;;
    *)
        echo "FAIL block '$name': no way to run '$language'"
        failed=$((failed + 1))
        ;;
    esac
done <<<"$blocks"

echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
