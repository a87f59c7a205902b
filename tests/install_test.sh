#!/bin/sh
# Installing into an empty prefix gives each tool of the build folder's
# outils.txt and its two manual pages, and nothing else (the Debian copyright
# and changelog go only into the package), and every installed program runs.
# Usage: install_test.sh CMAKE BUILD_FOLDER CONFIGURATION PROGRAMS SAMPLE,
# CMAKE being the cmake that made the build folder, CONFIGURATION the one
# installed, that of the tests run (a generator of several configurations
# builds each in a folder of its own), and PROGRAMS its programs' folder.
set -eu
cmake=$1
construction=$2
configuration=$3
programmes=$4
echantillon=$5
prefixe=$(mktemp -d)
trap 'rm -rf "$prefixe"' EXIT
"$cmake" --install "$construction" --prefix "$prefixe" ${configuration:+--config "$configuration"} >/dev/null

attendus=
while read -r outil _ _; do
    attendus="$attendus bin/$outil share/man/man1/$outil.1.gz share/man/fr/man1/$outil.1.gz"
done <"$construction/outils.txt"
trouves=$(cd "$prefixe" && find . -type f | sed 's|^\./||' | sort)
voulus=$(printf '%s\n' $attendus | sort)
if [ "$trouves" != "$voulus" ]; then
    echo "FAIL: the installed files differ from those expected"
    printf 'found:\n%s\nexpected:\n%s\n' "$trouves" "$voulus"
    exit 1
fi

# Each installed program writes what the built one writes; what that is, the
# program tests check.
cp "$echantillon" "$prefixe/lettre.txt"
cp "$echantillon" "$prefixe/construit.txt"
while read -r outil _ suffixe; do
    rm -f "$prefixe/lettre.txt$suffixe" "$prefixe/construit.txt$suffixe"
    "$prefixe/bin/$outil" "$prefixe/lettre.txt"
    "$programmes/$outil" "$prefixe/construit.txt"
    if ! cmp "$prefixe/lettre.txt$suffixe" "$prefixe/construit.txt$suffixe"; then
        echo "FAIL: the installed $outil does not write what the built one writes"
        exit 1
    fi
done <"$construction/outils.txt"
echo "ok: $(echo "$trouves" | wc -l) files installed, and each program runs from there"
