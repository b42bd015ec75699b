#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks a built .deb as a distribution would: lintian, then the validators on the files
# it holds (AppStream metadata, desktop entries, the logger unit, manual pages).
#   check-package.sh QUENDAL_DEB
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
deb=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch/root"
failed=0 passed=0
step() {
    local name=$1
    shift
    echo "--- $name"
    if "$@"; then
        passed=$((passed + 1))
    else
        echo "FAILED: $name"
        failed=$((failed + 1))
    fi
}

echo "--- $(basename "$deb"): $(dpkg-deb -f "$deb" Version), $(du -k "$deb" | cut -f1) KiB"
echo "Depends: $(dpkg-deb -f "$deb" Depends)"
dpkg-deb -c "$deb" | awk '$6 !~ /\/$/ { print "  " $6 }' | sed 's|^  \./|  /|'

# No error; a warning only if packaging/lintian-accepted names its tag (with the reason,
# which the README repeats).
lintian_check() {
    local output tag unexpected=0
    output=$(lintian --info --display-level '>=warning' "$deb" 2>&1 \
        | grep -v '^running with root privileges') || true
    echo "${output:-(no tags)}"
    grep -q '^E: ' <<<"$output" && unexpected=1
    while read -r tag; do
        [ -z "$tag" ] && continue
        if ! grep -qx "$tag" <(sed -E 's/[[:space:]]*#.*//; /^$/d' packaging/lintian-accepted); then
            echo "warning not accepted in packaging/lintian-accepted: $tag"
            unexpected=1
        fi
    done < <(sed -nE 's/^W: [^:]+: ([^ ]+).*/\1/p' <<<"$output" | sort -u)
    return $unexpected
}
step lintian lintian_check
step "appstreamcli validate" appstreamcli validate --no-net --pedantic \
    "$scratch"/root/usr/share/metainfo/*.metainfo.xml
step desktop-file-validate bash -c 'out=$(desktop-file-validate "$@" 2>&1); echo "${out:-clean}"; [ -z "$out" ]' \
    - "$scratch"/root/usr/share/applications/*.desktop
step "systemd-analyze verify" sh tests/data/verify-unit.sh \
    "$scratch"/root/usr/lib/systemd/system/quendal-logger@.service "$scratch/root/usr/bin/quendal-decode"
# No file, manual page or control field names a site that does not exist, and the
# maintainer is the builder's (DEBFULLNAME and DEBEMAIL, as Debian's tools take them).
no_placeholders() {
    local found
    found=$( (grep -rIl 'example\.org' "$scratch/root"
        for page in "$scratch"/root/usr/share/man/man1/*.gz "$scratch"/root/usr/share/doc/quendal/*.gz; do
            zgrep -l 'example\.org' "$page"
        done
        dpkg-deb -f "$deb" | grep 'example\.org') 2>/dev/null) || true
    echo "${found:-none}"
    [ -z "$found" ]
}
step "no placeholder site" no_placeholders
maintainer_check() {
    local maintainer expected=
    maintainer=$(dpkg-deb -f "$deb" Maintainer)
    echo "Maintainer: $maintainer"
    [ -n "${DEBEMAIL:-}" ] && [ -n "${DEBFULLNAME:-}" ] && expected="$DEBFULLNAME <$DEBEMAIL>"
    [ -z "$expected" ] || [ "$maintainer" == "$expected" ]
}
step "maintainer" maintainer_check
step "man --warnings" sh tests/data/man-warnings.sh "$scratch"/root/usr/share/man/man1/*.1.gz

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
