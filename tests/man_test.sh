#!/bin/sh
# Every manual page renders without a warning, and in 80 columns none of
# its lines runs past them (a line that no-fill mode holds is not broken).
# Usage: man_test.sh BUILD_FOLDER
set -eu
if ! command -v man >/dev/null 2>&1; then
    echo "skipped: install man-db"
    exit 77
fi
echec=0
for page in "$1"/man/*.1 "$1"/man/fr/*.1; do
    avertissements=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    larges=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | LC_ALL=C.UTF-8 grep -E '^.{81}' || true)
    if [ -n "$avertissements" ]; then
        echo "FAIL: $page"
        echo "$avertissements"
        echec=1
    elif [ -n "$larges" ]; then
        echo "FAIL: $page has lines over 80 columns:"
        echo "$larges"
        echec=1
    else
        echo "ok: $page"
    fi
done
exit $echec
