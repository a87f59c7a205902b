#!/bin/sh
# Every tool under valgrind, on success and on each failure path: no memory
# error, no leak, and no file descriptor left open at exit.
# Usage: valgrind_test.sh PROGRAM_FOLDER SAMPLE TOOL_LIST
# (TOOL_LIST is the build folder's outils.txt: "name conversion suffix" lines.)
set -eu
programmes=$(cd "$1" && pwd)
echantillon=$(realpath "$2")
liste=$(realpath "$3")
if ! command -v valgrind >/dev/null 2>&1; then
    echo "skipped: install valgrind"
    exit 77
fi

dossier=$(mktemp -d)
trap 'rm -rf "$dossier"' EXIT
cd "$dossier"
echec=0

# RUN_NAME TOOL ARGUMENTS...
verifier() {
    nom=$1
    shift
    journal=$dossier/$nom.valgrind
    statut=0
    valgrind --error-exitcode=99 --leak-check=full --track-fds=yes --log-file="$journal" \
        "$@" </dev/null >/dev/null || statut=$?
    # A descriptor the tool opened and left open is listed without
    # "<inherited from parent>" on the line after it.
    fuites=$(awk '/Open file descriptor/ { getline suite; if (suite !~ /inherited from parent/) print }' "$journal")
    if [ "$statut" -eq 99 ] || [ -n "$fuites" ]; then
        echo "FAIL: $nom"
        cat "$journal"
        echec=1
    else
        echo "ok: $nom (status $statut)"
    fi
}

while read -r outil _ suffixe; do
    cp "$echantillon" lettre.txt
    programme=$programmes/$outil
    verifier "$outil-success" "$programme" lettre.txt
    verifier "$outil-no-argument" "$programme"
    verifier "$outil-missing-input" "$programme" absent.txt
    mkdir "repertoire.txt"
    verifier "$outil-directory-input" "$programme" repertoire.txt
    rm -rf repertoire.txt "lettre.txt$suffixe"
    mkdir "lettre.txt$suffixe"
    verifier "$outil-output-directory" "$programme" lettre.txt
    rmdir "lettre.txt$suffixe"
    ln -s /dev/full "lettre.txt$suffixe"
    verifier "$outil-full-disk" "$programme" lettre.txt
    rm -f "lettre.txt$suffixe"
done <"$liste"
exit $echec
