#!/bin/sh
# Both unescapers on a French LaTeX document that holds every form they
# decode, and every one they leave: typeset by LaTeX before and after
# decoding, the two PDFs read back by pdftotext give the same words. The
# document is typeset as it stands (LaTeX's default UTF-8 input) for
# unicode-unescaper, and with \usepackage[latin1]{inputenc} for
# latin-unescaper. The same for a .bib file of French names and titles,
# through BibTeX and a small document.
# Usage: latex_retour_test.sh PROGRAM_FOLDER DOCUMENT BIB
set -eu
programmes=$(cd "$1" && pwd)
document=$(realpath "$2")
bib=$(realpath "$3")

for outil in pdflatex pdftotext kpsewhich; do
    if ! command -v "$outil" >/dev/null 2>&1; then
        echo "skipped: $outil is missing; install texlive-latex-base, lmodern and poppler-utils"
        exit 77
    fi
done
for paquet in lmodern.sty verbatim.sty; do
    if ! kpsewhich "$paquet" >/dev/null; then
        echo "skipped: $paquet is missing; install lmodern and texlive-latex-base"
        exit 77
    fi
done

dossier=$(mktemp -d)
trap 'rm -rf "$dossier"' EXIT
cd "$dossier"

composer() {  # FOLDER NAME: typesets FOLDER/NAME.tex, with BibTeX where it cites
    (
        cd "$1"
        for passe in 1 2 3; do
            if ! pdflatex -interaction=nonstopmode -halt-on-error "$2.tex" >"$2.journal" 2>&1; then
                cat "$2.journal"
                echo "FAIL: LaTeX refused $1/$2.tex"
                exit 1
            fi
            if [ "$passe" = 1 ] && grep -q '\\bibdata' "$2.aux"; then
                bibtex "$2" >"$2.blg.journal" 2>&1 || { cat "$2.blg.journal"; exit 1; }
            fi
        done
        pdftotext -enc UTF-8 "$2.pdf" - | tr -s '[:space:]' '\n'
    )
}

comparer() {  # WHAT BEFORE_WORDS AFTER_WORDS
    if ! cmp -s "$2" "$3"; then
        diff "$2" "$3" || true
        echo "FAIL: $1 does not print the same words once decoded"
        exit 1
    fi
    echo "ok: $1 ($(wc -l <"$3") words)"
}

# ENCODING TOOL SUFFIX SAMPLE: SAMPLE is a word the decoded document must hold.
essayer() {
    encodage=$1 outil=$2 suffixe=$3 echantillon=$4
    mkdir avant-$encodage apres-$encodage
    if [ "$encodage" = latin1 ]; then
        sed 's/^%ENCODAGE$/\\usepackage[latin1]{inputenc}/' "$document" >avant-$encodage/document.tex
    else
        cp "$document" avant-$encodage/document.tex
    fi
    "$programmes/$outil" avant-$encodage/document.tex
    mv "avant-$encodage/document.tex$suffixe" apres-$encodage/document.tex
    if ! grep -q "$echantillon" apres-$encodage/document.tex; then
        echo "FAIL: $outil left the document as it was"
        exit 1
    fi
    composer avant-$encodage document >avant-$encodage.mots
    composer apres-$encodage document >apres-$encodage.mots
    comparer "the document through $outil" avant-$encodage.mots apres-$encodage.mots

    if ! command -v bibtex >/dev/null 2>&1; then
        return
    fi
    mkdir bib-avant-$encodage bib-apres-$encodage
    cp "$bib" bib-avant-$encodage/references.bib
    "$programmes/$outil" bib-avant-$encodage/references.bib
    mv "bib-avant-$encodage/references.bib$suffixe" bib-apres-$encodage/references.bib
    for d in bib-avant-$encodage bib-apres-$encodage; do
        {
            printf '\\documentclass{article}\n\\usepackage[T1]{fontenc}\n\\usepackage{lmodern}\n'
            [ "$encodage" = utf8 ] || printf '\\usepackage[latin1]{inputenc}\n'
            printf '\\pagestyle{empty}\n\\begin{document}\n\\nocite{*}\n'
            printf '\\bibliographystyle{unsrt}\n\\bibliography{references}\n\\end{document}\n'
        } >$d/biblio.tex
        composer $d biblio >$d.mots
    done
    comparer "the bibliography through $outil" bib-avant-$encodage.mots bib-apres-$encodage.mots
}

essayer utf8 unicode-unescaper .utf8 "$(printf 'H\303\251l\303\250ne')"
essayer latin1 latin-unescaper .iso "$(printf 'H\351l\350ne')"
if ! command -v bibtex >/dev/null 2>&1; then
    echo "skipped: the bibliography cases (bibtex is missing; install texlive-binaries); the document cases passed"
    exit 77
fi
