#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages that are missing, builds, then starts the window (run)
# or runs every test, then again under sanitizers, then a short fuzz run (test). A
# second run only rebuilds what changed.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

packages=(cmake ninja-build g++ qt6-base-dev qt6-serialport-dev fonts-dejavu-core libbenchmark-dev
    libqt6sql6-sqlite libqt6sql6-psql libsqlite3-dev libssl-dev libpq-dev)
# The station: Qt Charts (which needs the Qt OpenGL files), Qt Svg for the SVG export, and
# Qt's translation tools for its English translation.
packages+=(qt6-charts-dev libqt6opengl6-dev qt6-svg-dev qt6-l10n-tools qt6-tools-dev)
# The fuzz targets need clang and its libFuzzer runtime (not pulled in without recommends);
# the archive tests start a PostgreSQL server of their own; the live tests a software modem
# (direwolf) and pseudo-terminal pairs (socat).
test_packages=(clang libclang-rt-14-dev postgresql direwolf socat)

install_missing() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' \
            || missing+=("$p")
    done
    ((${#missing[@]})) || return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null
}

case "${1:-}" in
run)
    install_missing "${packages[@]}"
    cmake --preset default >/dev/null
    cmake --build --preset default
    exec build/default/src/app/quendal
    ;;
test)
    install_missing "${packages[@]}" "${test_packages[@]}"
    cmake --workflow --preset default
    # The same tests under AddressSanitizer and UndefinedBehaviorSanitizer, then a short
    # run of every fuzz target from its seed corpus, so that a broken target shows at once.
    cmake --workflow --preset asan
    bash fuzz/run.sh --runs 5000
    ;;
*)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
