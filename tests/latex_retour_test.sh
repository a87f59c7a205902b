#!/bin/sh
# Both unescapers on French LaTeX documents that hold every form they
# decode, and everything they leave as it stands (verbatim text of every
# kind, math of every kind, \detokenize, the code of a .dtx file): typeset by
# LaTeX before and after decoding, the two PDFs must give the same words
# (pdftotext) and the same pixels (pdftoppm), since the words of math or of
# verbatim text can look alike where the print differs. Each document is
# typeset as it stands (LaTeX's default UTF-8 input) for unicode-unescaper,
# and with \usepackage[latin1]{inputenc} for latin-unescaper. The same, by
# the words alone, for a .bib file of French names and titles, through
# BibTeX and a small document; and, where the packages are installed, for the verbatim environments of
# fancyvrb, moreverb, spverbatim, tcolorbox and minted.
# Usage: latex_retour_test.sh PROGRAM_FOLDER DOCUMENT DTX BIB
set -eu
programmes=$(cd "$1" && pwd)
document=$(realpath "$2")
dtx=$(realpath "$3")
bib=$(realpath "$4")

for outil in pdflatex pdftotext pdftoppm kpsewhich; do
    if ! command -v "$outil" >/dev/null 2>&1; then
        echo "skipped: $outil is missing; install texlive-latex-base, lmodern and poppler-utils"
        exit 77
    fi
done
for paquet in lmodern.sty verbatim.sty amsmath.sty ltxdoc.cls; do
    if ! kpsewhich "$paquet" >/dev/null; then
        echo "skipped: $paquet is missing; install lmodern and texlive-latex-base"
        exit 77
    fi
done

dossier=$(mktemp -d)
trap 'rm -rf "$dossier"' EXIT
cd "$dossier"

# FOLDER FILE: typesets FOLDER/FILE (with BibTeX where it cites) into
# FOLDER/FILE.mots, its words, and FOLDER/FILE.pgm, its pages in grey.
composer() {
    (
        cd "$1"
        nom=${2%.*}
        for passe in 1 2 3; do
            if ! pdflatex -interaction=nonstopmode -halt-on-error $options_latex "$2" >"$nom.journal" 2>&1; then
                cat "$nom.journal"
                echo "FAIL: LaTeX refused $1/$2"
                exit 1
            fi
            if [ "$passe" = 1 ] && grep -q '\\bibdata' "$nom.aux"; then
                bibtex "$nom" >"$nom.blg.journal" 2>&1 || { cat "$nom.blg.journal"; exit 1; }
            fi
        done
        pdftotext -enc UTF-8 "$nom.pdf" - | tr -s '[:space:]' '\n' >"$2.mots"
        pdftoppm -r 60 -gray "$nom.pdf" >"$2.pgm"
    )
}

# WHAT FILE [words]: FILE, typeset in avant/ and in apres/, prints the same
# (or the same words).
comparer() {
    if ! cmp -s "avant/$2.mots" "apres/$2.mots"; then
        diff "avant/$2.mots" "apres/$2.mots" || true
        echo "FAIL: $1 does not print the same words once decoded"
        exit 1
    fi
    if [ $# -gt 2 ]; then
        echo "ok: $1 ($(wc -l <"apres/$2.mots") words)"
        return
    fi
    if ! cmp -s "avant/$2.pgm" "apres/$2.pgm"; then
        echo "FAIL: $1 prints the same words once decoded, but not the same pixels"
        exit 1
    fi
    echo "ok: $1 ($(wc -l <"apres/$2.mots") words, the same pixels)"
}

# ENCODING TOOL SUFFIX SOURCE FILE [SAMPLE]: SOURCE, with the input encoding
# where the line %ENCODAGE stands, becomes avant/FILE; the tool's output
# becomes apres/FILE, which must hold SAMPLE; both are typeset and compared.
essayer() {
    encodage=$1 outil=$2 suffixe=$3 source=$4 fichier=$5
    rm -rf avant apres
    mkdir avant apres
    if [ "$encodage" = latin1 ]; then
        sed 's/^%ENCODAGE$/\\usepackage[latin1]{inputenc}/' "$source" >"avant/$fichier"
    else
        cp "$source" "avant/$fichier"
    fi
    "$programmes/$outil" "avant/$fichier"
    mv "avant/$fichier$suffixe" "apres/$fichier"
    if [ $# -gt 5 ] && ! grep -q "$6" "apres/$fichier"; then
        echo "FAIL: $outil left $fichier as it was"
        exit 1
    fi
    composer avant "$fichier"
    composer apres "$fichier"
    comparer "$fichier through $outil" "$fichier"
}

# The verbatim environments of the packages installed here, each with a
# line that LaTeX prints otherwise once decoded; the packages missing are
# named in $manquants.
paquets() {
    manquants=
    printf '\\documentclass{article}\n\\usepackage[T1]{fontenc}\n\\usepackage{lmodern}\n%%ENCODAGE\n'
    for p in fancyvrb moreverb spverbatim tcolorbox minted; do
        if kpsewhich "$p.sty" >/dev/null && { [ "$p" != tcolorbox ] || kpsewhich listings.sty >/dev/null; } &&
            { [ "$p" != minted ] || command -v pygmentize >/dev/null 2>&1; }; then
            printf '\\usepackage{%s}\n' "$p"
            [ "$p" != tcolorbox ] || printf '\\tcbuselibrary{listings}\n'
        else
            manquants="$manquants $p"
        fi
    done
    printf '\\pagestyle{empty}\n\\begin{document}\n'
    for p in fancyvrb moreverb spverbatim tcolorbox minted; do
        case " $manquants " in *" $p "*) continue ;; esac
        case $p in
        fancyvrb)
            printf '\\begin{SaveVerbatim}{sauve}\nCaf\\'"'"'e {\\S}\n\\end{SaveVerbatim}\n\\UseVerbatim{sauve}\n'
            printf '\\begin{VerbatimOut}{\\jobname-sortie.tex}\nCaf\\'"'"'e\n\\end{VerbatimOut}\n\\VerbatimInput{\\jobname-sortie.tex}\n'
            printf '\\begin{BVerbatim*}\nCaf\\'"'"'e {\\S}\n\\end{BVerbatim*}\n\n' ;;
        moreverb)
            printf '\\begin{listing}{1}\nCaf\\'"'"'e\n\\end{listing}\n\\begin{boxedverbatim}\n\\^\\i le\n\\end{boxedverbatim}\n' ;;
        spverbatim)
            printf '\\begin{spverbatim}\nCaf\\'"'"'e {\\pounds}\n\\end{spverbatim}\n' ;;
        tcolorbox)
            printf '\\begin{tcblisting}{}\nCaf\\'"'"'e\n\\end{tcblisting}\n' ;;
        minted)
            printf '\\begin{minted}{latex}\nCaf\\'"'"'e\n\\end{minted}\n\\mintinline{latex}|Caf\\'"'"'e| et \\mintinline{latex}{\\^\\i le}\n' ;;
        esac
    done
    printf 'Fin : caf\\'"'"'e.\n\\end{document}\n'
}

options_latex=
for encodage in utf8 latin1; do
    if [ "$encodage" = utf8 ]; then
        outil=unicode-unescaper suffixe=.utf8 echantillon=$(printf 'H\303\251l\303\250ne') cafe=$(printf 'Caf\303\251')
    else
        outil=latin-unescaper suffixe=.iso echantillon=$(printf 'H\351l\350ne') cafe=$(printf 'Caf\351')
    fi
    essayer $encodage $outil $suffixe "$document" document.tex "$echantillon"
    essayer $encodage $outil $suffixe "$dtx" retour.dtx "$cafe"

    paquets >paquets.tex
    if [ "$manquants" != " fancyvrb moreverb spverbatim tcolorbox minted" ]; then
        case " $manquants " in *" minted "*) ;; *) options_latex=-shell-escape ;; esac
        essayer $encodage $outil $suffixe paquets.tex paquets.tex
        options_latex=
    fi

    if command -v bibtex >/dev/null 2>&1; then
        rm -rf avant apres
        mkdir avant apres
        cp "$bib" avant/references.bib
        "$programmes/$outil" avant/references.bib
        mv "avant/references.bib$suffixe" apres/references.bib
        for d in avant apres; do
            {
                printf '\\documentclass{article}\n\\usepackage[T1]{fontenc}\n\\usepackage{lmodern}\n'
                [ "$encodage" = utf8 ] || printf '\\usepackage[latin1]{inputenc}\n'
                printf '\\pagestyle{empty}\n\\begin{document}\n\\nocite{*}\n'
                printf '\\bibliographystyle{unsrt}\n\\bibliography{references}\n\\end{document}\n'
            } >$d/biblio.tex
            composer $d biblio.tex
        done
        comparer "the bibliography through $outil" biblio.tex words
    fi
done
if [ -n "$manquants" ]; then
    echo "not checked here: the environments of$manquants (install texlive-latex-recommended and texlive-latex-extra; minted also needs python3-pygments); the other cases passed"
fi
if ! command -v bibtex >/dev/null 2>&1; then
    echo "skipped: the bibliography cases (bibtex is missing; install texlive-binaries); the document cases passed"
    exit 77
fi
