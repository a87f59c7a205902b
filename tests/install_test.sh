#!/bin/sh
# Installing into an empty prefix gives each tool of the build folder's
# outils.txt and its two manual pages, and nothing else (the Debian copyright
# and changelog go only into the package), and every installed program runs.
# Usage: install_test.sh CMAKE BUILD_FOLDER SAMPLE, CMAKE being the cmake
# that made the build folder.
set -eu
cmake=$1
shift
prefixe=$(mktemp -d)
trap 'rm -rf "$prefixe"' EXIT
"$cmake" --install "$1" --prefix "$prefixe" >/dev/null

attendus=
while read -r outil _ _; do
    attendus="$attendus bin/$outil share/man/man1/$outil.1.gz share/man/fr/man1/$outil.1.gz"
done <"$1/outils.txt"
trouves=$(cd "$prefixe" && find . -type f | sed 's|^\./||' | sort)
voulus=$(printf '%s\n' $attendus | sort)
if [ "$trouves" != "$voulus" ]; then
    echo "FAIL: the installed files differ from those expected"
    printf 'found:\n%s\nexpected:\n%s\n' "$trouves" "$voulus"
    exit 1
fi

# Each installed program writes what the built one writes; what that is, the
# program tests check.
cp "$2" "$prefixe/lettre.txt"
cp "$2" "$prefixe/construit.txt"
while read -r outil _ suffixe; do
    rm -f "$prefixe/lettre.txt$suffixe" "$prefixe/construit.txt$suffixe"
    "$prefixe/bin/$outil" "$prefixe/lettre.txt"
    "$1/$outil" "$prefixe/construit.txt"
    if ! cmp "$prefixe/lettre.txt$suffixe" "$prefixe/construit.txt$suffixe"; then
        echo "FAIL: the installed $outil does not write what the built one writes"
        exit 1
    fi
done <"$1/outils.txt"
echo "ok: $(echo "$trouves" | wc -l) files installed, and each program runs from there"
