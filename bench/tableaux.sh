#!/bin/sh
# Turns what bench/mesurer.sh kept in WORK/resultats (hyperfine's JSON and
# the figures beside it) into the markdown tables of bench/README.md's last
# full run, on standard output. Can be run again on a kept BENCH_DIR.
#
# Usage: bench/tableaux.sh WORK
set -eu

if [ $# -ne 1 ]; then
    echo "usage: bench/tableaux.sh WORK" >&2
    exit 2
fi
travail=$1
resultats=$travail/resultats
for fichier in "$travail/corpus.txt" "$resultats/conditions.txt" "$resultats/outils.txt"; do
    [ -f "$fichier" ] || { echo "bench/tableaux.sh: no $fichier: run bench/mesurer.sh first" >&2; exit 1; }
done

# The value of KEY=VALUE in a file.
valeur() {
    sed -n "s/^$1=//p" "$2"
}

taille=$(valeur taille "$travail/corpus.txt")
grande_taille=$(valeur grande_taille "$resultats/conditions.txt")

# Every tool's figures, in the order of outils.txt: its TOOL.txt, then its
# JSON files.
set --
while read -r outil _; do
    [ -n "$outil" ] || continue
    set -- "$@" "$resultats/$outil.txt" "$resultats/$outil".*.json
done <"$resultats/outils.txt"

LC_ALL=C awk \
    -v origine="$(valeur origine "$travail/corpus.txt")" \
    -v origine_tex="$(valeur origine_tex "$travail/corpus.txt")" \
    -v taille="$(numfmt --to=si "$taille")B" \
    -v grande="$(numfmt --to=iec "$grande_taille")" \
    -v essais="$(valeur essais "$resultats/conditions.txt")" \
    -v essais_petits="$(valeur essais_petits "$resultats/conditions.txt")" \
    -v nombre_petits="$(valeur nombre_petits "$resultats/conditions.txt")" \
    -v paralleles="$(valeur paralleles "$resultats/conditions.txt")" \
    -v processeur="$(valeur processeur "$resultats/conditions.txt")" \
    -v systeme="$(valeur systeme "$resultats/conditions.txt")" '
# The name of a results file: "unicode-escaper.grand" for
# .../unicode-escaper.grand.json, "unicode-escaper" for .../unicode-escaper.txt.
function cle_de(chemin) {
    sub(/.*\//, "", chemin)
    sub(/\.(json|txt)$/, "", chemin)
    return chemin
}

# hyperfine writes one key a line: keep each command name and its median.
FILENAME ~ /\.json$/ {
    if (match($0, /^ *"command": "/)) {
        nom = substr($0, RLENGTH + 1)
        sub(/",?$/, "", nom)
    } else if (match($0, /^ *"median": /)) {
        valeur = substr($0, RLENGTH + 1)
        sub(/,$/, "", valeur)
        mediane[cle_de(FILENAME), nom] = valeur + 0
    }
    next
}

# TOOL.txt: "KEY VALUE..." lines; "noyau NAME GB/s" once for each kernel.
FNR == 1 { outils[++nombre_outils] = cle_de(FILENAME) }
{
    outil = outils[nombre_outils]
    reste = $0
    sub(/^[^ ]* ?/, "", reste)
    if ($1 == "noyau")
        noyaux[outil] = noyaux[outil] (noyaux[outil] == "" ? "" : ", ") $2 " " $3
    else
        info[outil, $1] = reste
}

function t(outil, scenario, nom) {
    return mediane[outil "." scenario, nom]
}

function ratio(a, b) {
    return b > 0 ? sprintf("%.2f", a / b) : "?"
}

# The range of a set of ratios: "0.72" or "0.70–0.75".
function etendue(bas, haut, format) {
    bas = sprintf(format, bas)
    haut = sprintf(format, haut)
    return bas == haut ? bas : bas "–" haut
}

END {
    printf "Corpus: %s, cut to %s (UTF-8; its Latin-1 form made with iconv //TRANSLIT).\n", origine, taille
    if (origine_tex != "")
        printf "The unescapers read %s, cut to %s in the same way.\n", origine_tex, taille
    else
        printf "The unescapers read what the escapers write from the corpus (no French TeX is installed).\n"
    printf "Machine: %s, %s cores, %s. Medians of %s runs (large file, many files) and %s runs (one small file), each writing new output files except where it replaces the output that the run before left.\n\n", \
        processeur, paralleles, systeme, essais, essais_petits
    print "| tool | MB/s | time ÷ `cat` | time ÷ `copie` | time ÷ `copie-sure` | against the peer | kernels in memory, GB/s | peak memory | 2,452- / 2,468-byte path ÷ short path | replacing the output: MB/s, time ÷ new output |"
    print "|---|---|---|---|---|---|---|---|---|---|"
    for (i = 1; i <= nombre_outils; i++) {
        o = outils[i]
        outil = t(o, "grand", o)
        pair = info[o, "pair"]
        if (pair == "")
            contre = "(no peer)"
        else if ((o ".grand", pair) in mediane)
            contre = sprintf("%.1f× faster than `%s`", t(o, "grand", pair) / outil, pair)
        else
            contre = "(" pair ": not installed)"
        memoire = sprintf("%.1f MiB (1 MiB), %.1f MiB (%s)", info[o, "pic_petit"] / 1024, info[o, "pic_grand"] / 1024, grande)
        if (info[o, "pic_pair"] != "")
            memoire = memoire sprintf("; `%s` %.1f MiB", pair, info[o, "pic_pair"] / 1024)
        court = t(o, "chemins", "short path")
        remplacant = t(o, "remplace", "replacing")
        printf "| `%s` | %.0f | %s | %s | %s | %s | %s | %s | %s / %s | %.0f, %s |\n", o, info[o, "octets"] / outil / 1e6, \
            ratio(outil, t(o, "grand", "cat")), ratio(outil, t(o, "grand", "copie")), ratio(outil, t(o, "grand", "copie-sure")), \
            contre, noyaux[o], memoire, \
            ratio(t(o, "chemins", "2452-byte path"), court), ratio(t(o, "chemins", "2468-byte path"), court), \
            info[o, "octets"] / remplacant / 1e6, ratio(remplacant, t(o, "remplace", "new output"))
        copie = t(o, "grand", "copie")
        debit = info[o, "octets"] / copie / 1e6
        par_cat = copie / t(o, "grand", "cat")
        if (i == 1 || debit < debit_bas) debit_bas = debit
        if (i == 1 || debit > debit_haut) debit_haut = debit
        if (i == 1 || par_cat < cat_bas) cat_bas = par_cat
        if (i == 1 || par_cat > cat_haut) cat_haut = par_cat
        sure = t(o, "grand", "copie-sure")
        debit_sure = info[o, "octets"] / sure / 1e6
        par_copie = sure / copie
        if (i == 1 || debit_sure < sure_bas) sure_bas = debit_sure
        if (i == 1 || debit_sure > sure_haut) sure_haut = debit_sure
        if (i == 1 || par_copie < copie_bas) copie_bas = par_copie
        if (i == 1 || par_copie > copie_haut) copie_haut = par_copie
    }
    printf "\n`copie`, the one-thread copy (1 MiB reads and writes from one page-aligned buffer, the output reserved first with `fallocate`): %s MB/s, %s × `cat`'"'"'s time.\n\n", \
        etendue(debit_bas, debit_haut, "%.0f"), etendue(cat_bas, cat_haut, "%.2f")
    printf "`copie-sure`, the same copy with each 1 MiB chunk reserved with `FALLOC_FL_KEEP_SIZE` just before it is written, as the tools reserve theirs (so that a power cut leaves no zeros), the limit for a tool that keeps that promise: %s MB/s, %s × `copie`'"'"'s time.\n\n", \
        etendue(sure_bas, sure_haut, "%.0f"), etendue(copie_bas, copie_haut, "%.2f")

    printf "| tool | one 4 KiB file | time ÷ `iconv` | time ÷ `cp` | time ÷ `plancher` | replacing its output | time ÷ new output | %s files, `xargs -P %s` | time ÷ `iconv` | time ÷ `plancher` | `true` in its place |\n", \
        nombre_petits, paralleles
    print "|---|---|---|---|---|---|---|---|---|---|---|"
    for (i = 1; i <= nombre_outils; i++) {
        o = outils[i]
        petit = t(o, "petit", o)
        arbre = t(o, "arbre", o)
        remplacant = t(o, "remplace_petit", "replacing")
        printf "| `%s` | %.0f µs | %s | %s | %s | %.0f µs | %s | %.0f ms | %s | %s | %.0f ms |\n", o, petit * 1e6, \
            ratio(petit, t(o, "petit", "iconv")), ratio(petit, t(o, "petit", "cp")), ratio(petit, t(o, "petit", "plancher")), \
            remplacant * 1e6, ratio(remplacant, t(o, "remplace_petit", "new output")), arbre * 1e3, ratio(arbre, t(o, "arbre", "iconv")), ratio(arbre, t(o, "arbre", "plancher")), t(o, "arbre", "true") * 1e3
        un = t(o, "petit", "plancher") * 1e6
        tous = t(o, "arbre", "plancher") * 1e3
        if (i == 1 || un < un_bas) un_bas = un
        if (i == 1 || un > un_haut) un_haut = un
        if (i == 1 || tous < tous_bas) tous_bas = tous
        if (i == 1 || tous > tous_haut) tous_haut = tous
    }
    printf "\n`plancher`, a static program that only opens, reads, writes and closes: %s µs for one file, %s ms for the %s files.\n", \
        etendue(un_bas, un_haut, "%.0f"), etendue(tous_bas, tous_haut, "%.0f"), nombre_petits
}' "$@"
