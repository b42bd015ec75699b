#!/usr/bin/env bash
# Installs the Debian packages that are missing, builds, then starts the window (run)
# or runs every test (test). A second run only rebuilds what changed.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

packages=(cmake ninja-build g++ qt6-base-dev fonts-dejavu-core libbenchmark-dev)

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
    install_missing "${packages[@]}"
    cmake --workflow --preset default
    ;;
*)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
