#!/bin/sh
# Both escapers' output, typeset by LaTeX and read back from the PDF, gives
# the original text again: unicode-escaper's with LaTeX's default UTF-8
# input, latin-escaper's with it too where the text holds only ASCII and the
# fifteen, and with \usepackage[latin1]{inputenc} where Latin-1 bytes
# outside the fifteen (É, « and ») stay in it. Plain TeX, with
# \def\pounds{{\it\$}}, gives the text back from both escapers' output too
# where it holds only ASCII and the fifteen, and stops without that line.
# Read as running text by both, the words that end with î or ï come back
# separate whether a space, a tab, a line end or the end of the file follows.
# Without inputenc, LaTeX stops at latin-escaper's Latin-1 bytes with the
# messages the pages give. A key of \label and \ref, escaped with the
# running text, stops LaTeX in its default font encoding, OT1.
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
# Without plain TeX the LaTeX cases still run; the test then reports a skip.
plain_tex_manque=
if ! command -v pdftex >/dev/null 2>&1; then
    plain_tex_manque="pdftex is missing; install texlive-latex-base"
elif ! kpsewhich -engine=pdftex pdftex.fmt >/dev/null; then
    plain_tex_manque="the plain TeX format pdftex.fmt is missing; install texlive-latex-base"
fi

dossier=$(mktemp -d)
trap 'rm -rf "$dossier"' EXIT
cd "$dossier"

# Plain TeX's Computer Modern fonts set the accents over the letters, and
# pdftotext gives each back as the letter, then the combining accent (î and ï
# on a dotless ı); LaTeX's T1 fonts give the letters whole.
composer() {
    sed -e 's/e\xcc\x81/é/g' -e 's/e\xcc\x80/è/g' -e 's/e\xcc\x82/ê/g' -e 's/e\xcc\x88/ë/g' \
        -e 's/a\xcc\x80/à/g' -e 's/a\xcc\x82/â/g' -e 's/o\xcc\x82/ô/g' -e 's/c\xcc\xa7/ç/g' \
        -e 's/u\xcc\x80/ù/g' -e 's/u\xcc\x82/û/g' -e 's/u\xcc\x88/ü/g' \
        -e 's/\xc4\xb1\xcc\x82/î/g' -e 's/\xc4\xb1\xcc\x88/ï/g' \
        -e 's/ﬁ/fi/g' -e 's/ﬂ/fl/g' -e 's/ﬀ/ff/g' -e 's/ﬃ/ffi/g' -e 's/ﬄ/ffl/g' "$1"
}

# Typesets DOC.tex with ENGINE (pdflatex or pdftex) and writes its text, its
# letters composed, to DOC.txt; the test stops where ENGINE refuses it.
typeset() {  # ENGINE DOC
    if ! "$1" -interaction=nonstopmode -halt-on-error "$2.tex" >"$2.journal" 2>&1; then
        cat "$2.journal"
        echo "FAIL: $1 refused $2.tex"
        exit 1
    fi
    pdftotext -enc UTF-8 "$2.pdf" "$2.brut.txt"
    composer "$2.brut.txt" >"$2.txt"
}

debut_latex() {  # [INPUT_ENCODING]
    printf '\\documentclass{article}\n\\usepackage[T1]{fontenc}\n\\usepackage{lmodern}\n'
    [ -z "${1:-}" ] || printf '\\usepackage[%s]{inputenc}\n' "$1"
    printf '\\pagestyle{empty}\n'
}

# The text with no spacing, as typeset line by line and as written.
sans_blancs() {
    sed -e 's/\xc2\xa0//g' "$1" | tr -d ' \t\r\n\f'
}

compare_text() {  # TYPESET_TEXT ORIGINAL_UTF8 WHAT
    if [ "$(sans_blancs "$1")" != "$(sans_blancs "$2")" ]; then
        echo "FAIL: the PDF made from $3 does not read as $2"
        diff "$1" "$2" || true
        exit 1
    fi
    echo "ok: $3"
}

typeset_and_compare() {  # TEX_FILE ORIGINAL_UTF8 [INPUT_ENCODING]
    nom=$(basename "$1" .tex)-doc
    {
        debut_latex "${3:-}"
        printf '\\begin{document}\n\\input{%s}\n\\end{document}\n' "$1"
    } >"$nom.tex"
    typeset pdflatex "$nom"
    compare_text "$nom.txt" "$2" "$1"
}

plain_tex_and_compare() {  # TEX_FILE ORIGINAL_UTF8
    nom=$(basename "$1" .tex)-plain
    printf '\\def\\pounds{{\\it\\$}}\n\\nopagenumbers\n\\input %s\n\\bye\n' "$1" >"$nom.tex"
    typeset pdftex "$nom"
    compare_text "$nom.txt" "$2" "$1 in plain TeX"
}

# The words of running text, one a line. The text is typeset without
# hyphens, so that no word is cut.
mots() {
    sed -e 's/\xc2\xa0/ /g' "$1" | tr -s ' \t\r\n\f' '\n' | sed '/^$/d'
}
sans_coupure() {
    printf '\\raggedright\\hyphenpenalty=10000 \\exhyphenpenalty=10000\n'
}

compare_words() {  # TYPESET_TEXT TEX_FILE ENGINE
    if [ "$(mots "$1")" != "$(mots mots-attendus.txt)" ]; then
        echo "FAIL: $3 does not read $2 as the words of mots.txt, then Fin."
        mots "$1" >"$1.mots"
        mots mots-attendus.txt | diff - "$1.mots" || true
        exit 1
    fi
    echo "ok: $3 reads each word of $2 apart"
}

words_in_latex() {  # TEX_FILE
    nom=$(basename "$1" .tex)-mots
    {
        debut_latex
        sans_coupure
        printf '\\begin{document}\\input{%s}Fin.\\end{document}\n' "$1"
    } >"$nom.tex"
    typeset pdflatex "$nom"
    compare_words "$nom.txt" "$1" LaTeX
}

words_in_plain_tex() {  # TEX_FILE
    nom=$(basename "$1" .tex)-mots-plain
    {
        printf '\\nopagenumbers\n'
        sans_coupure
        printf '\\input %s Fin.\n\\bye\n' "$1"
    } >"$nom.tex"
    typeset pdftex "$nom"
    compare_words "$nom.txt" "$1" "plain TeX"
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

# î and ï before a space, a tab, a line end (LF, and CR LF) and the end of
# the file, which the document follows with the word Fin.
{
    printf 'Un bonsa\303\257 vert et un samoura\303\257 calme. Le ma\303\257s de Hawa\303\257\n'
    printf 'est doux. Les lettres \303\256 et \303\257 seules, un ha\303\257\tpays tha\303\257, Duba\303\257\r\n'
    printf 'et Shangha\303\257'
} >mots.txt
{ cat mots.txt; printf ' Fin.\n'; } >mots-attendus.txt
iconv -f UTF-8 -t ISO-8859-1 mots.txt >mots-latin1.txt
"$programmes/unicode-escaper" mots.txt
"$programmes/latin-escaper" mots-latin1.txt
cmp mots.txt.tex mots-latin1.txt.tex

cmp francais.txt.tex francais-latin1.txt.tex
typeset_and_compare francais.txt.tex francais.txt
typeset_and_compare francais-latin1.txt.tex francais.txt
typeset_and_compare lettre.txt.tex lettre.txt
typeset_and_compare hors-latin1.txt.tex hors-utf8.txt latin1
words_in_latex mots.txt.tex

# Without \usepackage[latin1]{inputenc}, LaTeX stops at the Latin-1 bytes
# that latin-escaper left: at \311 before a letter, and at \253 alone.
printf '\\documentclass{article}\n\\begin{document}\n\\input{hors-latin1.txt.tex}\n\\end{document}\n' >sans-latin1.tex
pdflatex -interaction=nonstopmode sans-latin1.tex >sans-latin1.journal 2>&1 || true
if ! grep -q '^! LaTeX Error: Invalid UTF-8 byte sequence' sans-latin1.journal ||
    ! grep -q '^! LaTeX Error: Invalid UTF-8 byte "AB' sans-latin1.journal; then
    cat sans-latin1.journal
    echo "FAIL: LaTeX did not refuse the Latin-1 bytes as the pages say"
    exit 1
fi
echo "ok: LaTeX refuses latin-escaper's Latin-1 bytes without inputenc"

# Escaped with the running text, a key of \label and \ref stops LaTeX in OT1.
printf '\\label{syst\303\250me}\\ref{syst\303\250me}\n' >cle.txt
"$programmes/unicode-escaper" cle.txt
printf '\\documentclass{article}\n\\begin{document}\n\\input{cle.txt.tex}\n\\end{document}\n' >cle-doc.tex
if pdflatex -interaction=nonstopmode -halt-on-error cle-doc.tex >cle-doc.journal 2>&1 ||
    ! grep -q '^! Missing \\endcsname inserted' cle-doc.journal; then
    cat cle-doc.journal
    echo "FAIL: LaTeX took the escaped key of \\label{syst\\\`eme}"
    exit 1
fi
echo "ok: LaTeX stops in OT1 at the escaped key of \\label and \\ref"

if [ -n "$plain_tex_manque" ]; then
    echo "skipped: the plain TeX cases ($plain_tex_manque); the LaTeX cases passed"
    exit 77
fi
plain_tex_and_compare francais.txt.tex francais.txt
plain_tex_and_compare francais-latin1.txt.tex francais.txt
words_in_plain_tex mots.txt.tex

# Without the definition, plain TeX does not know {\pounds}.
printf '\\nopagenumbers\n\\input francais.txt.tex\n\\bye\n' >sans-pounds.tex
if pdftex -interaction=nonstopmode -halt-on-error sans-pounds.tex >sans-pounds.journal 2>&1 ||
    ! grep -A 1 '^! Undefined control sequence' sans-pounds.journal | grep -q '{\\pounds$'; then
    cat sans-pounds.journal
    echo "FAIL: plain TeX took {\\pounds} without its definition"
    exit 1
fi
echo "ok: plain TeX stops at {\\pounds} without its definition"
