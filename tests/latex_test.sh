#!/bin/sh
# Both escapers' output, typeset by LaTeX and read back from the PDF, gives
# the original text again: unicode-escaper's with LaTeX's default UTF-8
# input, latin-escaper's with it too where the text holds only ASCII and the
# fifteen, and with \usepackage[latin1]{inputenc} where Latin-1 bytes
# outside the fifteen (É, « and ») stay in it.
# Usage: latex_test.sh PROGRAM_FOLDER FRENCH_TEXT LETTER
set -eu
programmes=$(cd "$1" && pwd)
francais=$(realpath "$2")
lettre=$(realpath "$3")

for outil in pdflatex pdftotext kpsewhich iconv; do
    if ! command -v "$outil" >/dev/null 2>&1; then
        echo "skipped: $outil is missing; install texlive-latex-base, lmodern and poppler-utils"
        exit 77
    fi
done
if ! kpsewhich lmodern.sty >/dev/null; then
    echo "skipped: lmodern.sty is missing; install lmodern"
    exit 77
fi

dossier=$(mktemp -d)
trap 'rm -rf "$dossier"' EXIT
cd "$dossier"

# The text as pdftotext gives it back: no spacing, no ligatures.
normaliser() {
    sed -e 's/\xc2\xa0//g' -e 's/ﬁ/fi/g' -e 's/ﬂ/fl/g' -e 's/ﬀ/ff/g' -e 's/ﬃ/ffi/g' -e 's/ﬄ/ffl/g' "$1" |
        tr -d ' \t\r\n\f'
}

typeset_and_compare() {  # TEX_FILE ORIGINAL_UTF8 [INPUT_ENCODING]
    nom=$(basename "$1" .tex)-doc
    {
        printf '\\documentclass{article}\n\\usepackage[T1]{fontenc}\n\\usepackage{lmodern}\n'
        [ -z "${3:-}" ] || printf '\\usepackage[%s]{inputenc}\n' "$3"
        printf '\\pagestyle{empty}\n\\begin{document}\n\\input{%s}\n\\end{document}\n' "$1"
    } >"$nom.tex"
    if ! pdflatex -interaction=nonstopmode -halt-on-error "$nom.tex" >"$nom.journal" 2>&1; then
        cat "$nom.journal"
        echo "FAIL: LaTeX refused $1"
        exit 1
    fi
    pdftotext -enc UTF-8 "$nom.pdf" "$nom.txt"
    if [ "$(normaliser "$nom.txt")" != "$(normaliser "$2")" ]; then
        echo "FAIL: the PDF made from $1 does not read as $2"
        diff "$nom.txt" "$2" || true
        exit 1
    fi
    echo "ok: $1"
}

cp "$francais" francais.txt
iconv -f UTF-8 -t ISO-8859-1 francais.txt >francais-latin1.txt
cp "$lettre" lettre.txt

"$programmes/unicode-escaper" francais.txt
"$programmes/latin-escaper" francais-latin1.txt
"$programmes/unicode-escaper" lettre.txt

printf 'Ch\350re \311lo\357se dit \253 bonjour \273 \340 tous.\n' >hors-latin1.txt
iconv -f ISO-8859-1 -t UTF-8 hors-latin1.txt >hors-utf8.txt
"$programmes/latin-escaper" hors-latin1.txt

cmp francais.txt.tex francais-latin1.txt.tex
typeset_and_compare francais.txt.tex francais.txt
typeset_and_compare francais-latin1.txt.tex francais.txt
typeset_and_compare lettre.txt.tex lettre.txt
typeset_and_compare hors-latin1.txt.tex hors-utf8.txt latin1
