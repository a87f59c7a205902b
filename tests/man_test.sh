#!/bin/sh
# Every manual page renders without a warning.
# Usage: man_test.sh BUILD_FOLDER
set -eu
if ! command -v man >/dev/null 2>&1; then
    echo "skipped: install man-db"
    exit 77
fi
echec=0
for page in "$1"/man/*.1 "$1"/man/fr/*.1; do
    avertissements=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    if [ -n "$avertissements" ]; then
        echo "FAIL: $page"
        echo "$avertissements"
        echec=1
    else
        echo "ok: $page"
    fi
done
exit $echec
