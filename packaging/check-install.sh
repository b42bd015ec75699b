#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs a built .deb into a fresh Debian 12 root (debootstrap, minbase) with apt, as a
# user would, then runs what it installed there: each program's --version, a capture
# decoded, both windows under Xvfb, and the logger unit's own command on a KISS link
# until SIGTERM. The bare root is kept under build/chroot (and the packages apt fetched)
# so that a second run starts from a copy of it in seconds.
#   check-install.sh QUENDAL_DEB
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
deb=$(realpath "$1")
work=$PWD/build/chroot
base=$work/base root=$work/root cache=$work/apt-archives lists=$work/apt-lists
mkdir -p "$work" "$cache/partial" "$lists/partial"

# The host's Debian mirror, so that the root gets what the host would.
# Either file may be missing (a debootstrap root has only sources.list): no error then.
mirror=$(sed -nE 's/^URIs: *([^ ]+).*/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null \
    | grep -v security | head -n1 || true)
[ -n "$mirror" ] || mirror=$(awk '$1 == "deb" && $0 !~ /security/ { print $2; exit }' \
    /etc/apt/sources.list 2>/dev/null || true)
[ -n "$mirror" ] || mirror=http://deb.debian.org/debian

mounted=()
xvfb_pid="" server_pid=""
cleanup() {
    local i
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount -l "${mounted[i]}" 2>/dev/null || true
    done
}
trap cleanup EXIT
bind() { # bind SOURCE TARGET
    mkdir -p "$2"
    mount --bind "$1" "$2"
    mounted+=("$2")
}

started=$SECONDS
if [ ! -e "$base/.complete" ]; then
    rm -rf "$base"
    echo "debootstrap bookworm (minbase) from $mirror"
    debootstrap --variant=minbase --cache-dir="$cache" bookworm "$base" "$mirror" \
        >"$work/debootstrap.log" 2>&1 || { tail -n 30 "$work/debootstrap.log"; exit 1; }
    # The same suites as the host (updates, security), where it names them.
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        rm -f "$base/etc/apt/sources.list"
        cp /etc/apt/sources.list.d/debian.sources "$base/etc/apt/sources.list.d/"
    fi
    touch "$base/.complete"
fi
echo "bare root ready: $((SECONDS - started)) s"

started=$SECONDS
rm -rf "$root"
cp -a "$base" "$root"
bind "$cache" "$root/var/cache/apt/archives"
bind "$lists" "$root/var/lib/apt/lists"
# A throw-away root: no need for dpkg to sync each file it unpacks.
echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/unsafe-io"
mount -t proc proc "$root/proc" && mounted+=("$root/proc")
bind /dev "$root/dev"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
cp "$deb" "$root/tmp/"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 HOME=/root "$@"; }
in_root apt-get update -qq
echo "apt-get update: $((SECONDS - started)) s"
# Kept: apt cleans its archive after installing unless told not to.
DEBIAN_FRONTEND=noninteractive in_root apt-get install -y -qq --no-install-recommends \
    -o APT::Keep-Downloaded-Packages=true "/tmp/$(basename "$deb")" >"$work/install.log" 2>&1 \
    || { tail -n 30 "$work/install.log"; exit 1; }
echo "apt install ./$(basename "$deb"): $((SECONDS - started)) s"

failed=0 passed=0
check() { # check WHAT COMMAND...: the command must succeed
    local what=$1
    shift
    if "$@"; then
        echo "ok   $what"
        passed=$((passed + 1))
    else
        echo "FAIL $what"
        failed=$((failed + 1))
    fi
}

for program in quendal quendal-decode quendal-station; do
    check "$program on the PATH" in_root sh -c "command -v $program >/dev/null"
done
check "quendal --version" in_root quendal --version
check "quendal-decode --version" in_root quendal-decode --version
# quendal-station answers --version where its --help lists it; --help otherwise.
if in_root env QT_QPA_PLATFORM=offscreen quendal-station --help 2>/dev/null | grep -q -- '--version'; then
    check "quendal-station --version" in_root env QT_QPA_PLATFORM=offscreen quendal-station --version
else
    check "quendal-station --help" in_root sh -c 'QT_QPA_PLATFORM=offscreen quendal-station --help >/dev/null'
fi
for page in quendal quendal-decode quendal-station; do
    check "man page of $page" test -s "$root/usr/share/man/man1/$page.1.gz"
done
check "bash completion" test -s "$root/usr/share/bash-completion/completions/quendal-decode"

# A capture decoded: two frames as hexdump -C shows them, as CSV.
cp tests/capture/data/two-kiss.hexdump "$root/tmp/"
check "quendal-decode decodes a capture" in_root sh -c \
    'quendal-decode -f csv /tmp/two-kiss.hexdump >/tmp/two.csv && test "$(wc -l </tmp/two.csv)" -eq 3'

# Both windows under Xvfb, with the platform plugin the package brings: each must still
# be running after 5 s (timeout's 124), and map its window.
display=:$((90 + RANDOM % 400))
if command -v Xvfb >/dev/null; then
    Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
    bind /tmp/.X11-unix "$root/tmp/.X11-unix"
    for program in quendal quendal-station; do
        window_runs() {
            local status=0
            in_root env DISPLAY="$display" HOME=/tmp timeout 5 "$program" >"$work/$program.log" 2>&1 \
                || status=$?
            [ "$status" -eq 124 ] || { cat "$work/$program.log"; return 1; }
        }
        check "$program opens its window under Xvfb" window_runs
    done
else
    echo "skip the windows: Xvfb is not installed (package xvfb)"
fi

# The logger unit's own command, as its user, with the example settings pointed at a
# loopback KISS server that sends two frames and hangs up: the frames are archived, the
# journal gets the link's changes only, and SIGTERM ends it with 0.
logger_runs() {
    local unit=$root/usr/lib/systemd/system/quendal-logger@.service port defaults command
    local status=0 logger
    port=$((20000 + RANDOM % 20000))
    perl -ne 'print pack("H*", join("", split(" ", $1))) if /^\S+\s+((?:[0-9a-f]{2}\s+)+)/' \
        tests/capture/data/two-kiss.hexdump >"$work/two.kiss"
    timeout 60 socat -u "FILE:$work/two.kiss" "TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr" &
    server_pid=$!
    mkdir -p "$root/etc/quendal"
    sed "s|^QUENDAL_LINK=.*|QUENDAL_LINK=\"--kiss-tcp 127.0.0.1:$port\"|" \
        "$root/usr/share/doc/quendal/examples/quendal-logger.env" >"$root/etc/quendal/ci.env"
    # The unit's defaults, then the link's file, then ExecStart, expanded as systemd does
    # (StateDirectory= made by hand: no systemd runs here).
    defaults=$(sed -n 's/^Environment=//p' "$unit" | sed 's|%S|/var/lib|g; s|%H|ci-host|g')
    command=$(sed -n 's/^ExecStart=//p' "$unit")
    in_root install -d -o quendal -g quendal /var/lib/quendal
    chroot "$root" env -i PATH=/usr/bin:/bin LC_ALL=C.UTF-8 setpriv --reuid=quendal \
        --regid=quendal --init-groups sh -c "cd /var/lib/quendal && export $defaults && set -a \
        && . /etc/quendal/ci.env && set +a && exec $command 2>/tmp/logger.log" &
    logger=$!
    wait "$server_pid" || true # the server hangs up once both frames are sent
    server_pid=""
    sleep 1
    kill -TERM "$logger"
    wait "$logger" || status=$?
    sed 's/^/  journal: /' "$root/tmp/logger.log"
    [ "$status" -eq 0 ] || { echo "  exit status $status"; return 1; }
    in_root quendal-decode -q --from-archive /var/lib/quendal/archive.sqlite -f csv \
        >"$work/archived.csv"
    [ "$(wc -l <"$work/archived.csv")" -eq 3 ] || { cat "$work/archived.csv"; return 1; }
    [ "$(in_root stat -c %U /var/lib/quendal/archive.sqlite)" = quendal ]
}
check "the logger unit's command archives a link, SIGTERM exits 0" logger_runs

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
