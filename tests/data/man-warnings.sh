#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Formats each manual page as man does, failing on any warning of groff or man or on the
# builder's home folder in a page.
#   man-warnings.sh PAGE.1.gz...
status=0
for page in "$@"; do
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
        man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
        echo "$page:"
        echo "$warnings"
        status=1
    fi
    # No page shows the builder's own folders (the home of whoever ran the build).
    if zcat "$page" | grep -n -e "$HOME/" -e '/root/' -e '/home/'; then
        echo "$page: the builder's home above"
        status=1
    fi
    # Every page holds the sections that --help cannot give.
    for section in NAME SYNOPSIS OPTIONS EXAMPLES FILES 'EXIT STATUS' ENVIRONMENT; do
        zcat "$page" | grep -q "^\.SH \"*$section\"*\$" || { echo "$page: no $section"; status=1; }
    done
done
[ $status -eq 0 ] && echo "$# pages, no warning"
exit $status
