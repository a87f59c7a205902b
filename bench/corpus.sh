#!/usr/bin/env bash
# Makes the benchmark's inputs in WORK:
#   corpus.utf8, corpus.latin1     the large file, 90 MB of French text in
#                                  UTF-8 and its Latin-1 form
#   petits.utf8/, petits.latin1/   2,000 files of 4 KiB cut from it, in
#                                  folders of 100, each listed (NUL-separated)
#                                  in petits.utf8.liste and petits.latin1.liste
#   corpus.tex-utf8, corpus.tex-latin1
#                                  the unescapers' large file: the French
#                                  TeX, .dtx and .bib files that TeX Live's
#                                  packages install, in UTF-8 and in Latin-1,
#                                  repeated to the same size
#   petits.tex-utf8/, petits.tex-latin1/
#                                  their 2,000 files of 4 KiB, listed in the
#                                  same way
#   corpus.txt                     where the texts came from and their size,
#                                  for the tables
# Where no French TeX is installed, the TeX inputs are left to
# bench/mesurer.sh, which makes them with the escapers from the text.
#
# Usage: bench/corpus.sh [--quick] WORK
#   --quick   a 1 MiB corpus and 200 small files
set -euo pipefail

taille=$((90 * 1000 * 1000))
nombre_petits=2000
if [[ ${1:-} == --quick ]]; then
    taille=$((1 << 20))
    nombre_petits=200
    shift
fi
(($# == 1)) || { echo "usage: bench/corpus.sh [--quick] WORK" >&2; exit 2; }
travail=$1
mkdir -p "$travail"

# One pass of the text, repeated to the corpus's size.
unite=$travail/unite.txt
if [[ -n $(find /usr/share/man/fr -type f -name '*.gz' -print -quit 2>/dev/null) ]]; then
    find /usr/share/man/fr -type f -name '*.gz' -print0 | sort -z | xargs -0 zcat >"$unite"
    origine="every page of /usr/share/man/fr ($(find /usr/share/man/fr -type f -name '*.gz' | wc -l) pages), concatenated"
else
    # A French-like text: words drawn from a fixed list, accents at about the
    # rate of real French prose.
    awk 'BEGIN {
        srand(1)
        n = split("le la les de des un une et est que qui pour dans sur avec " \
                  "été élève très après où à déjà même fenêtre île naïf garçon " \
                  "tôt goût sûr Noël aigüe capharnaüm §3 12£ fichier système " \
                  "commande option valeur chaîne accès ligne page écrit lire", mots, " ")
        while (total < 4000000) {
            ligne = ""
            while (length(ligne) < 70) ligne = ligne mots[int(rand() * n) + 1] " "
            print ligne
            total += length(ligne) + 1
        }
    }' >"$unite"
    origine="a generated French-like text (no French manual pages are installed)"
fi

# Repeats the unit to at least $2 bytes, then cuts it to exactly $2.
etendre() {
    : >"$1"
    while (($(stat -c %s "$1") < $2)); do cat "$unite" >>"$1"; done
    truncate -s "$2" "$1"
}

etendre "$travail/corpus.utf8" "$taille"
rm -f "$unite"
# iconv -c ends with status 1 when it leaves a character out, which is
# expected here: what it can write is the Latin-1 corpus.
iconv -c -f UTF-8 -t LATIN1//TRANSLIT "$travail/corpus.utf8" >"$travail/corpus.latin1" || true

# Real French TeX, as the unescapers meet it: documents with their accent
# commands, verbatim text, math and comments as their authors wrote them.
# The files of texlive-lang-french (Debian's French documentation, sources
# and bibliographies) and every .tex, .dtx, .ltx or .bib file under TeX
# Live's folders whose path names French (babel's French locales and the
# like), compressed or not, in the order of their paths.
sources_tex() {
    {
        if command -v dpkg-query >/dev/null &&
            dpkg-query -W -f='${Status}' texlive-lang-french 2>/dev/null | grep -q 'install ok installed'; then
            dpkg-query -L texlive-lang-french
        fi
        find /usr/share/texlive /usr/share/texmf /usr/share/doc/texlive-* -type f 2>/dev/null |
            grep -iE '(^|[/_.-])(fr|french|francais)([/_.-]|$)'
    } | grep -E '\.(tex|dtx|ltx|bib)(\.gz)?$' | sort -u | while IFS= read -r f; do
        if [[ -f $f && ! -L $f ]]; then printf '%s\n' "$f"; fi
    done
}
rm -rf "$travail/corpus.tex-utf8" "$travail/corpus.tex-latin1" "$travail/petits.tex-utf8" \
    "$travail/petits.tex-latin1" "$travail/petits.tex-utf8.liste" "$travail/petits.tex-latin1.liste"
mapfile -t fichiers_tex < <(sources_tex)
origine_tex=
if ((${#fichiers_tex[@]})); then
    # Each file in UTF-8: most are, the others are Latin-1. A line end ends
    # each, so that no comment runs into the next file.
    for f in "${fichiers_tex[@]}"; do
        if [[ $f == *.gz ]]; then zcat -- "$f"; else cat -- "$f"; fi >"$travail/fichier.tex"
        if iconv -f UTF-8 -t UTF-8 "$travail/fichier.tex" >/dev/null 2>&1; then
            cat "$travail/fichier.tex"
        else
            iconv -f LATIN1 -t UTF-8 "$travail/fichier.tex"
        fi
        echo
    done >"$unite"
    rm -f "$travail/fichier.tex"
    barres=$(tr -cd '\134' <"$unite" | wc -c)
    origine_tex="the French TeX that TeX Live's packages install (${#fichiers_tex[@]} .tex, .dtx, .ltx and .bib files, $(($(stat -c %s "$unite") / 1000)) KB, $((barres * 1000 / $(stat -c %s "$unite"))) backslashes a KB), concatenated"
    etendre "$travail/corpus.tex-utf8" "$taille"
    rm -f "$unite"
    iconv -c -f UTF-8 -t LATIN1//TRANSLIT "$travail/corpus.tex-utf8" >"$travail/corpus.tex-latin1" || true
fi

# The first $nombre_petits blocks of 4 KiB of a corpus, as files named
# FOLDER/<hundred>/<nn>.txt.
petits_fichiers() {  # CORPUS FOLDER
    local centaine
    rm -rf "$2"
    for ((centaine = 0; centaine * 100 < nombre_petits; centaine++)); do
        mkdir -p "$2/$centaine"
        dd if="$1" bs=4096 skip=$((centaine * 100)) count=$((nombre_petits - centaine * 100 < 100 ? nombre_petits - centaine * 100 : 100)) status=none |
            split -b 4096 -d -a 2 --additional-suffix=.txt - "$2/$centaine/"
    done
    find "$2" -type f -name '*.txt' -print0 | sort -z >"$2.liste"
}
petits_fichiers "$travail/corpus.utf8" "$travail/petits.utf8"
petits_fichiers "$travail/corpus.latin1" "$travail/petits.latin1"
if [[ -n $origine_tex ]]; then
    petits_fichiers "$travail/corpus.tex-utf8" "$travail/petits.tex-utf8"
    petits_fichiers "$travail/corpus.tex-latin1" "$travail/petits.tex-latin1"
fi

printf 'origine=%s\ntaille=%s\norigine_tex=%s\n' "$origine" "$taille" "$origine_tex" >"$travail/corpus.txt"
