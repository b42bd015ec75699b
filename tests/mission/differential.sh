#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# differential.sh WORK_DIR [KSYDUMP]: installs the reference Kaitai Struct compiler and
# JavaScript runtime (oracle/package-lock.json) into WORK_DIR with npm, then compares the
# interpreter's trees with the reference's on the descriptions of data/ (oracle/differential.js).
# Exits 77 (skipped) only when npm cannot reach its registry.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$1
ksydump=${2:-}

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    echo "node and npm are missing (tools/dev.sh test installs them)" >&2
    exit 1
fi
mkdir -p "$work"
# Installed again only when the lockfile changed.
if ! cmp -s "$here/oracle/package-lock.json" "$work/package-lock.json" \
    || [ ! -d "$work/node_modules/kaitai-struct-compiler" ]; then
    cp "$here/oracle/package.json" "$here/oracle/package-lock.json" "$work/"
    rm -rf "$work/node_modules"
    if ! (cd "$work" && npm ci --no-audit --no-fund --loglevel=error >"$work/npm.log" 2>&1); then
        if ! (cd "$work" && timeout 60 npm ping >/dev/null 2>&1); then
            echo "SKIP: npm cannot reach its registry; the reference Kaitai Struct" \
                "implementation cannot be installed" >&2
            rm -f "$work/package-lock.json"
            exit 77
        fi
        cat "$work/npm.log" >&2
        rm -f "$work/package-lock.json"
        exit 1
    fi
fi
NODE_PATH=$work/node_modules exec node "$here/oracle/differential.js" "$here/data" \
    ${ksydump:+"$ksydump"}
