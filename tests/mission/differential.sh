#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# differential.sh WORK_DIR [KSYDUMP]: installs the reference Kaitai Struct compiler and
# JavaScript runtime into WORK_DIR (oracle/install.sh), then compares the interpreter's
# trees with the reference's on the descriptions of data/ and of the missions the package
# installs (oracle/differential.js). Exits 77 (skipped) only when npm cannot reach its
# registry.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$1
ksydump=${2:-}

status=0
bash "$here/oracle/install.sh" "$work" || status=$?
if [ "$status" -eq 77 ]; then
    echo "SKIP: the differential test needs the reference implementation from npm"
    exit 77
fi
[ "$status" -eq 0 ] || exit "$status"
NODE_PATH=$work/node_modules exec node "$here/oracle/differential.js" \
    ${ksydump:+--ksydump "$ksydump"} "$here/data" "$here/../../data/missions"
