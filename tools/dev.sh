#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages that are missing, builds, then starts the window (run);
# or runs every test, then again under sanitizers, then a short fuzz run, then builds the
# Debian package, checks it and installs it into a fresh Debian root (test); or only
# builds the package (package). A second run only rebuilds what changed.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

packages=(cmake ninja-build g++ qt6-base-dev qt6-serialport-dev fonts-dejavu-core libbenchmark-dev
    libqt6sql6-sqlite libqt6sql6-psql libsqlite3-dev libssl-dev libpq-dev)
# Missions: Kaitai Struct descriptions are YAML; zlib for their `process: zlib`.
packages+=(libyaml-cpp-dev zlib1g-dev)
# The station: Qt Charts (which needs the Qt OpenGL files), Qt Svg for the SVG export, and
# Qt's translation tools for its English translation.
packages+=(qt6-charts-dev libqt6opengl6-dev qt6-svg-dev qt6-l10n-tools qt6-tools-dev)
# The fuzz targets need clang and its libFuzzer runtime (not pulled in without recommends);
# the archive tests start a PostgreSQL server of their own; the live tests a software modem
# (direwolf) and pseudo-terminal pairs (socat).
test_packages=(clang libclang-rt-14-dev postgresql direwolf socat)
# The package: manual pages from --help (help2man), dependencies from the binaries
# (dpkg-shlibdeps in dpkg-dev, which reads them with file).
package_packages=(help2man dpkg-dev file)
# Its checks: lintian, the validators (appstream, desktop-file-utils, systemd's
# systemd-analyze, man-db), bash-completion for the completion test, and a fresh root
# (debootstrap) to install it into, where the windows open under Xvfb.
test_packages+=("${package_packages[@]}" lintian appstream desktop-file-utils systemd man-db
    bash-completion debootstrap xvfb)
# The README's screenshots: keys sent to the window under Xvfb, the screen taken with
# ImageMagick's import.
test_packages+=(xdotool imagemagick-6.q16)
# The Kaitai Struct interpreter's differential test: Node.js and npm, which install the
# reference compiler and runtime into the build folder. Only where npm is missing: a newer
# Node.js that brings its own npm conflicts with Debian's npm package.
node_packages=(nodejs npm)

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

# A release build installed under /usr, with Debian's hardening flags, packaged by CPack
# into build/package/package/quendal_<version>_<arch>.deb.
build_package() {
    local cxxflags ldflags
    export DEB_BUILD_MAINT_OPTIONS=hardening=+all
    # The files' times in the package are the last commit's: the same sources, the same bytes.
    SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
    export SOURCE_DATE_EPOCH
    cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
    ldflags=$(dpkg-buildflags --get LDFLAGS)
    # Run as $(build_package), where errexit does not hold: each step stops it itself.
    cmake --preset package -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
        >/dev/null || return
    cmake --build --preset package >&2 || return
    rm -f build/package/package/*.deb
    (cd build/package && cpack -G DEB >&2) || return
    ls build/package/package/quendal_*.deb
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
    command -v npm >/dev/null || install_missing "${node_packages[@]}"
    cmake --workflow --preset default
    # The same tests under AddressSanitizer and UndefinedBehaviorSanitizer, then a short
    # run of every fuzz target from its seed corpus, so that a broken target shows at once.
    cmake --workflow --preset asan
    bash fuzz/run.sh --runs 5000
    # The package, as a distribution checks it, then installed into a fresh root.
    deb=$(build_package)
    bash packaging/check-package.sh "$deb"
    bash packaging/check-install.sh "$deb"
    ;;
package)
    install_missing "${packages[@]}" "${package_packages[@]}"
    build_package
    ;;
*)
    echo "usage: $0 run|test|package" >&2
    exit 2
    ;;
esac
