#!/bin/sh
# Installing into an empty prefix gives the four programs and the eight manual
# pages, and nothing else (the Debian copyright and changelog go only into the
# package), and the installed programs run.
# Usage: install_test.sh BUILD_FOLDER SAMPLE
set -eu
prefixe=$(mktemp -d)
trap 'rm -rf "$prefixe"' EXIT
cmake --install "$1" --prefix "$prefixe" >/dev/null

attendus="bin/latin-escaper bin/latin-widener bin/unicode-escaper bin/unicode-narrower"
for outil in latin-escaper latin-widener unicode-escaper unicode-narrower; do
    attendus="$attendus share/man/man1/$outil.1.gz share/man/fr/man1/$outil.1.gz"
done
trouves=$(cd "$prefixe" && find . -type f | sed 's|^\./||' | sort)
voulus=$(printf '%s\n' $attendus | sort)
if [ "$trouves" != "$voulus" ]; then
    echo "FAIL: the installed files differ from those expected"
    printf 'found:\n%s\nexpected:\n%s\n' "$trouves" "$voulus"
    exit 1
fi

cp "$2" "$prefixe/lettre.txt"
"$prefixe/bin/unicode-escaper" "$prefixe/lettre.txt"
grep -q "caf\\\\'e" "$prefixe/lettre.txt.tex"
echo "ok: $(echo "$trouves" | wc -l) files installed, and unicode-escaper runs from there"
