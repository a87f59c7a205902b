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
# BibTeX and a small document; and, where the packages are installed, for a
# document of each package whose verbatim environments the decoder leaves
# (fancyvrb, moreverb, spverbatim, tcolorbox, minted), so that a failure
# names it, and for the groups that a package reads as arguments or as the
# definition or sort key of a character: listings' literate, beamer's
# overlays, TikZ's nodes, \DeclareUnicodeCharacter, \newunicodechar (under
# pdflatex, and under XeLaTeX for unicode-unescaper, whose output alone it
# reads), inputenc's \DeclareInputText and makeindex's order. A case whose
# packages are missing is named, with what to install.
# Every letter of the table of the letters (sources/tex/lettres_tex.h) is on a
# line of its own, in several spellings, typeset with no font encoding (OT1:
# the letters whose commands OT1 has) and with T1 (all of them).
# Usage: latex_retour_test.sh PROGRAM_FOLDER DOCUMENT DTX BIB LETTERS
set -eu
programmes=$(cd "$1" && pwd)
document=$(realpath "$2")
dtx=$(realpath "$3")
bib=$(realpath "$4")
lettres=$(realpath "$5")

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
            # A definition that defines a character by itself loops for
            # ever: the run is stopped.
            if ! $limite "$moteur" -interaction=nonstopmode -halt-on-error $options_latex "$2" >"$nom.journal" 2>&1; then
                tail -n 40 "$nom.journal"
                echo "FAIL: $moteur refused $1/$2, or did not end"
                exit 1
            fi
            if [ "$passe" = 1 ] && grep -q '\\bibdata' "$nom.aux"; then
                bibtex "$nom" >"$nom.blg.journal" 2>&1 || { cat "$nom.blg.journal"; exit 1; }
            fi
            if [ "$passe" = 1 ] && [ -s "$nom.idx" ]; then
                makeindex "$nom" >"$nom.ilg.journal" 2>&1 || { cat "$nom.ilg.journal"; exit 1; }
            fi
            # Only citations and indexes need more than one pass.
            [ -s "$nom.idx" ] || grep -q '\\bibdata' "$nom.aux" || break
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

# PACKAGE: a document of the verbatim environments of PACKAGE, each with a
# line that LaTeX prints otherwise once decoded.
paquet() {
    p=$1
    printf '\\documentclass{article}\n\\usepackage[T1]{fontenc}\n\\usepackage{lmodern}\n%%ENCODAGE\n'
    printf '\\usepackage{%s}\n' "$p"
    [ "$p" != tcolorbox ] || printf '\\tcbuselibrary{listings}\n'
    printf '\\pagestyle{empty}\n\\begin{document}\n'
    {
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
    }
    printf 'Fin : caf\\'"'"'e.\n\\end{document}\n'
}

# CASE: the document of CASE, a group that a package reads as an argument
# (after the rest of a name that holds @, _ or :, an array preamble's `!`,
# xparse's O),
# the options of \lstinline, or a definition or sort key of a character,
# each as a French user writes it; and the packages it needs in $besoins, the engine in $moteur.
cas() {
    moteur=pdflatex
    printf '\\documentclass{%s}\n' "$([ "$1" = beamer ] && echo beamer || echo article)"
    [ "$1" = xelatex ] || printf '\\usepackage[T1]{fontenc}\n\\usepackage{lmodern}\n%%ENCODAGE\n'
    case $1 in
    literate)
        besoins=listings.sty
        cat <<'FIN'
\usepackage{listings}
\lstset{literate={é}{{\'e}}1 {è}{{\`e}}1 {à}{{\`a}}1}
\pagestyle{empty}
\begin{document}
\begin{lstlisting}
Café, très, à
\end{lstlisting}
\lstinline|Voilà| et caf\'e.
FIN
        ;;
    definitions)
        besoins=newunicodechar.sty
        cat <<'FIN'
\usepackage{newunicodechar}
\DeclareUnicodeCharacter{0153}{\oe}
\newunicodechar{é}{\'e}
\pagestyle{empty}
\begin{document}
C\oe ur et caf\'e, cœur et café.
FIN
        ;;
    entree)
        besoins=inputenc.sty
        cat <<'FIN'
\DeclareInputText{233}{\'e}
\DeclareUnicodeCharacter{0153}{\oe}
\pagestyle{empty}
\begin{document}
C\oe ur et caf\'e.
FIN
        ;;
    xelatex)
        besoins="newunicodechar.sty fontspec.sty"
        moteur=xelatex
        cat <<'FIN'
\usepackage{newunicodechar}
\newunicodechar{œ}{\oe}
\newunicodechar{é}{\'e}
\pagestyle{empty}
\begin{document}
C\oe ur, cœur, caf\'e, café.
FIN
        ;;
    beamer)
        besoins=beamer.cls
        cat <<'FIN'
\begin{document}
\begin{frame}
Voil\only<2>{\`a} le \alert<1>{\'E}t{\'e}, \uncover<2>{{\`a}} bient\^ot.
\end{frame}
FIN
        ;;
    tikz)
        besoins=tikz.sty
        cat <<'FIN'
\usepackage{tikz}
\pagestyle{empty}
\begin{document}
\begin{tikzpicture}
\draw (0,0) node[above] {\'E} -- (1,0) node {\`a};
\draw (2,0) node{\'E} child {node {\'e}};
\node at (4,0) {\'E};
\end{tikzpicture}
\hbox to 2cm{\'E}
FIN
        ;;
    noms)
        besoins="array.sty listings.sty"
        cat <<'FIN'
\usepackage{array}
\usepackage{listings}
\makeatletter
\def\fr@prep{\`a}
\newcommand\lieu[1]{\fr@prep~#1}
\makeatother
\ExplSyntaxOn
\tl_new:N \l_fr_prep_tl
\tl_set:Nn \l_fr_prep_tl{\`a}
\NewDocumentCommand \autre { m } { \l_fr_prep_tl \c_space_tl #1 }
\ExplSyntaxOff
\NewDocumentCommand\chez{O{\`a} m}{#1~#2}
\pagestyle{empty}
\begin{document}
\lieu{Paris}, \autre{Lyon}, \chez{Nantes}.
\begin{tabular}{r!{\`a}l}
9 & 12 \\
\end{tabular}
\lstinline[language={[LaTeX]TeX}]|caf\'e|
FIN
        ;;
    index)
        besoins=makeidx.sty
        cat <<'FIN'
\usepackage{makeidx}
\makeindex
\pagestyle{empty}
\begin{document}
Texte\index{\'ecole}\index{\^\i le}\index{abri}\index{zebre}\index{ecole@\'ecole}.
\printindex
FIN
        ;;
    esac
    printf 'Fin : caf\\'"'"'e.\n\\end{document}\n'
}

# ENCODING: a document of every letter of the table that LaTeX has in the
# font encoding ENCODING (ot1 or t1), each alone, its letter braced, and in
# braces; OT1 is LaTeX's own where no fontenc is loaded. Not in braces
# inside a word: there the braces go, and with them what they stopped, the
# kern between the letter and its neighbours (x{\"o}x), which lmodern's T1
# fonts have for some pairs.
lettres() {
    printf '\\documentclass{article}\n'
    [ "$1" = ot1 ] || printf '\\usepackage[T1]{fontenc}\n\\usepackage{lmodern}\n'
    printf '%%ENCODAGE\n\\pagestyle{empty}\n\\begin{document}\n'
    # The rows of the table, unquoted: accent, letter or word, T1 only.
    sed -n 's/^    {0x[0-9A-F]*, "\(\(\\.\|[^"\\]\)*\)", "\(\(\\.\|[^"\\]\)*\)", \([a-z]*\)},$/\1	\3	\5/p' "$lettres" |
        sed 's/\\\(.\)/\1/g' |
        awk -F '\t' -v fonte="$1" '
            fonte == "ot1" && $3 == "true" { next }
            $1 == "" { printf "\\%s{} {\\%s} \\%s x\n", $2, $2, $2; next }
            {
                accent = "\\" $1
                blanc = $1 ~ /^[A-Za-z]$/ ? " " : ""
                fermee = $2 ~ /^\\/ ? "{}" : ""
                printf "%s%s%s%s %s{%s} {%s%s%s%s}\n", accent, blanc, $2, fermee, accent, $2, accent, blanc, $2, fermee
            }'
    printf '\\end{document}\n'
}

options_latex=
moteur=pdflatex
sautes=
# A run that loops is stopped after two minutes, where timeout is found.
limite=
! command -v timeout >/dev/null 2>&1 || limite="timeout 120"
for encodage in utf8 latin1; do
    if [ "$encodage" = utf8 ]; then
        outil=unicode-unescaper suffixe=.utf8 echantillon=$(printf 'H\303\251l\303\250ne') cafe=$(printf 'Caf\303\251')
    else
        outil=latin-unescaper suffixe=.iso echantillon=$(printf 'H\351l\350ne') cafe=$(printf 'Caf\351')
    fi
    essayer $encodage $outil $suffixe "$document" document.tex "$echantillon"
    essayer $encodage $outil $suffixe "$dtx" retour.dtx "$cafe"

    for p in fancyvrb moreverb spverbatim tcolorbox minted; do
        if ! kpsewhich "$p.sty" >/dev/null || { [ "$p" = tcolorbox ] && ! kpsewhich listings.sty >/dev/null; }; then
            sautes="$sautes $p (install texlive-latex-recommended and texlive-latex-extra)"
            continue
        fi
        if [ "$p" = minted ]; then
            command -v pygmentize >/dev/null 2>&1 || { sautes="$sautes minted (install python3-pygments)"; continue; }
            options_latex=-shell-escape
        fi
        paquet $p >"$p.tex"
        essayer $encodage $outil $suffixe "$p.tex" "$p.tex"
        options_latex=
    done

    for c in literate definitions entree xelatex beamer tikz noms index; do
        cas $c >"$c.tex"
        # inputenc's \DeclareInputText defines a byte of an 8-bit input, and
        # newunicodechar a character of UTF-8, which XeLaTeX alone reads.
        case $encodage.$c in utf8.entree | latin1.definitions | latin1.xelatex) continue ;; esac
        manque=
        for b in $besoins; do kpsewhich "$b" >/dev/null || manque="$manque $b"; done
        command -v "$moteur" >/dev/null 2>&1 || manque="$manque $moteur"
        [ "$c" != index ] || command -v makeindex >/dev/null 2>&1 || manque="$manque makeindex"
        if [ -n "$manque" ]; then
            sautes="$sautes $c through $outil (missing:$manque; install texlive-latex-recommended, texlive-latex-extra, texlive-pictures and texlive-xetex)"
            continue
        fi
        essayer $encodage $outil $suffixe "$c.tex" "$c.tex"
    done
    moteur=pdflatex

    for fonte in ot1 t1; do
        lettres $fonte >"lettres-$fonte.tex"
        if [ "$encodage" = utf8 ]; then
            essayer $encodage $outil $suffixe "lettres-$fonte.tex" "lettres-$fonte.tex" "$(printf '\305\221')"
        else
            essayer $encodage $outil $suffixe "lettres-$fonte.tex" "lettres-$fonte.tex" "$(printf '\366')"
        fi
    done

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
if [ -n "$sautes" ]; then
    echo "not checked here:$sautes; the other cases passed"
fi
if ! command -v bibtex >/dev/null 2>&1; then
    echo "skipped: the bibliography cases (bibtex is missing; install texlive-binaries); the document cases passed"
    exit 77
fi
