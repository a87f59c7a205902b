#!/bin/sh
# .ci/run refuses a word that is not a step's whole name, before it runs
# anything: status 2, and the steps named on standard error. Skipped
# without bash, which the script is written for.
# Usage: etapes_test.sh SOURCE_FOLDER
set -eu
source=$(cd "$1" && pwd)
if ! command -v bash >/dev/null 2>&1; then
    echo "skipped: install bash"
    exit 77
fi
etapes=$(bash "$source/.ci/run" --list | tr '\n' ' ')
etapes=${etapes% }
echec=0
# A word no step is named, an empty one, two names in one word, a pattern,
# an option.
for mot in nosuch "" "portable libcxx" "*" "port*" --help; do
    statut=0
    erreurs=$(bash "$source/.ci/run" "$mot" 2>&1 >/dev/null) || statut=$?
    attendu="no step $mot; the steps are: $etapes"
    if [ $statut != 2 ] || [ "$erreurs" != "$attendu" ]; then
        echo "FAIL: .ci/run '$mot': status $statut, standard error:"
        echo "$erreurs"
        echec=1
    fi
done
if [ $echec = 0 ]; then
    echo "ok: .ci/run refuses every word that is not a step"
fi
exit $echec
