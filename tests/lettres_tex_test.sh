#!/bin/sh
# The table of the letters that the unescapers decode (sources/tex/lettres_tex.h)
# is what scripts/lettres_tex.sh makes of the LaTeX files installed here:
# a newer TeX Live that declares other letters, or a table edited by hand,
# fails it. Skipped without TeX Live's kpsewhich and those files.
# Usage: lettres_tex_test.sh SOURCE_FOLDER
set -eu
source=$(cd "$1" && pwd)
if ! command -v kpsewhich >/dev/null 2>&1; then
    echo "skipped: kpsewhich is missing; install texlive-latex-base"
    exit 77
fi
for fichier in ot1enc.dfu t1enc.dfu ot1enc.def latex.ltx; do
    if [ -z "$(kpsewhich "$fichier")" ]; then
        echo "skipped: TeX Live has no $fichier here; install texlive-latex-base"
        exit 77
    fi
done
dossier=$(mktemp -d)
trap 'rm -rf "$dossier"' EXIT
sh "$source/scripts/lettres_tex.sh" > "$dossier/lettres_tex.h"
if ! cmp -s "$dossier/lettres_tex.h" "$source/sources/tex/lettres_tex.h"; then
    echo "sources/tex/lettres_tex.h differs from what scripts/lettres_tex.sh makes of TeX Live's files:"
    diff "$source/sources/tex/lettres_tex.h" "$dossier/lettres_tex.h" || true
    exit 1
fi
echo "sources/tex/lettres_tex.h is what TeX Live's files declare: $(grep -c '^    {0x' "$dossier/lettres_tex.h") forms"
