#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# systemd-analyze verify on an instance of the logger's template unit, its program the
# build's own quendal-decode (the unit names the installed one).
#   verify-unit.sh UNIT_TEMPLATE QUENDAL_DECODE
set -eu
template=$1 program=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
sed "s|/usr/bin/quendal-decode|$program|" "$template" >"$scratch/quendal-logger@ci.service"
# Without a running systemd, verify still loads and checks the unit; it must say nothing.
output=$(SYSTEMD_LOG_LEVEL=notice systemd-analyze verify --man=no \
    "$scratch/quendal-logger@ci.service" 2>&1) || { echo "$output"; exit 1; }
if [ -n "$output" ]; then
    echo "$output"
    exit 1
fi
echo "systemd-analyze verify: clean"
