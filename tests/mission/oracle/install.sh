#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# install.sh DIR: installs the reference Kaitai Struct compiler and JavaScript runtime of
# package-lock.json beside this script into DIR/node_modules with npm (again only when the
# lockfile changed). Exits 77 when npm cannot reach its registry, 1 on any other failure.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
mkdir -p "$1"
work=$(cd "$1" && pwd)

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    echo "node and npm are missing (tools/dev.sh test installs them)" >&2
    exit 1
fi
if cmp -s "$here/package-lock.json" "$work/package-lock.json" \
    && [ -d "$work/node_modules/kaitai-struct-compiler" ]; then
    exit 0
fi
cp "$here/package.json" "$work/"
rm -rf "$work/node_modules" "$work/package-lock.json"
cp "$here/package-lock.json" "$work/package-lock.json.new"
mv "$work/package-lock.json.new" "$work/package-lock.json"
if (cd "$work" && npm ci --no-audit --no-fund --loglevel=error >"$work/npm.log" 2>&1); then
    exit 0
fi
# Marked as not installed, so that the next run tries again.
rm -f "$work/package-lock.json"
if ! (cd "$work" && timeout 60 npm ping >/dev/null 2>&1); then
    echo "npm cannot reach its registry: the reference Kaitai Struct implementation cannot" \
        "be installed" >&2
    exit 77
fi
cat "$work/npm.log" >&2
exit 1
