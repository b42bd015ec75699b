#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes a program's manual page, gzipped, from its own --help and an include file of the
# sections that --help does not hold. Run by the build:
#   help2man.sh PROGRAM_PATH VERSION "WHAT IT IS" INCLUDE OUTPUT.1.gz SOURCE_DIR
set -eu
program=$1 version=$2 name=$3 include=$4 output=$5 sources=$6

# The page's date is the last commit's (or the builder's SOURCE_DATE_EPOCH), so that the
# same sources give the same bytes.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$sources" log -1 --format=%ct 2>/dev/null || echo 1765756800)
fi
export SOURCE_DATE_EPOCH

# A sanitizer build's leak report at exit would fail the build, not a test: not here.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export ASAN_OPTIONS

# Run from PATH, so that the usage line names the program and not the build folder; the
# windows answer --help without a display, offscreen in case they would need one. The
# user's data folder as each user has it, not the builder's: a mark, then its usual place.
PATH="$(dirname "$program"):$PATH" QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 LANGUAGE= \
    XDG_DATA_HOME=/XDG_DATA_HOME \
    help2man --no-info --section=1 --version-string="$version" --name="$name" \
    --include="$include" --output="$output.tmp" "$(basename "$program")"
sed -i 's|/XDG_DATA_HOME/|~/.local/share/|g' "$output.tmp"
gzip -9n <"$output.tmp" >"$output"
rm -f "$output.tmp"
