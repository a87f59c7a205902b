#!/usr/bin/env bash
# Times every scenario, for each tool of BUILD/outils.txt, on the inputs that
# bench/corpus.sh made in WORK. Each scenario is one hyperfine call, so that
# its ratios come from runs taken side by side, and its JSON is kept in
# WORK/resultats/TOOL.SCENARIO.json:
#   grand     the large file: the tool, cat, copie and copie-sure (the
#             one-thread limits, the second as safe across a power cut as
#             the tools) and the tool a user would otherwise pick for that
#             conversion
#   chemins   the same large file through a short path and through paths of
#             2,452 and 2,468 characters (hard links to it)
#   petit     one 4 KiB file: the tool, iconv, cp and plancher (the floor)
#   arbre     every small file through xargs -P: the tool, iconv, plancher,
#             and true, the most that xargs can start in that time
#   remplace, remplace_petit
#             the tool on the large file and on one 4 KiB file, writing a new
#             output and replacing the one that the run before left
# A tool that reads TeX reads the real French TeX that bench/corpus.sh
# gathered, in the encoding it writes; where there was none, what the
# escaper of that encoding made of the corpus and of each small file (made
# once, beside them).
# Every other output is deleted before the next run: outputs kept in the page
# cache slow every writer down. Each output is then checked against the plain
# one-byte conversion (`reference`). WORK/resultats/TOOL.txt gets the
# figures that are not hyperfine's: the kernels' speed in memory
# (debit-noyaux) and the peak memory from a 1 MiB to a 1 GiB input.
#
# Usage: bench/mesurer.sh [--quick] WORK BUILD [TOOL...]
#   TOOL      only these tools (by default every tool of BUILD/outils.txt)
#   --quick   few runs, and 8 MiB in place of 1 GiB for the peak memory
# Exits 1 if an output was wrong, after measuring everything.
set -euo pipefail
export LC_ALL=C  # path lengths in bytes

essais=15
essais_petits=300
grande_taille=$((1 << 30))
if [[ ${1:-} == --quick ]]; then
    essais=3
    essais_petits=20
    grande_taille=$((8 << 20))
    shift
fi
(($# >= 2)) || { echo "usage: bench/mesurer.sh [--quick] WORK BUILD [TOOL...]" >&2; exit 2; }
travail=$1
build=$2
shift 2
aides=$build/bench
resultats=$travail/resultats
paralleles=$(nproc)
rm -rf "$resultats"
mkdir -p "$resultats"
# The lines of outils.txt for the tools asked for, or all of them.
awk -v demandes="$*" 'BEGIN { n = split(demandes, d, " "); for (i = 1; i <= n; i++) voulu[d[i]] = 1 }
    n == 0 || $1 in voulu' "$build/outils.txt" >"$resultats/outils.txt"
[[ -s $resultats/outils.txt ]] || { echo "no such tool: $*" >&2; exit 2; }
echec=false

# $1 quoted for the command strings handed to hyperfine, which go through a
# shell, or through hyperfine's own word splitting under -N.
q() {
    printf "'%s'" "${1//\'/\'\\\'\'}"
}

# One hyperfine call, its JSON kept as resultats/$1.json; quiet unless it
# fails. -i: iconv -c ends with status 1 when it leaves characters out; the
# tools' outputs are checked afterwards instead.
chronometrer() {
    local nom=$1
    shift
    hyperfine --style none -i --export-json "$resultats/$nom.json" "$@" \
        >/dev/null 2>"$resultats/$nom.log" || { cat "$resultats/$nom.log" >&2; exit 1; }
    rm -f "$resultats/$nom.log"
}

fautif() {
    echo "FAIL: $*" >&2
    echec=true
}

# The tool a user would otherwise pick for a direction: sets pair_nom and
# pair_commande, or leaves them empty where it is not installed.
pair_de() {
    case $1 in
    utf8_vers_tex) pair_nom="recode utf8..latex" pair_commande="recode -f utf8..latex" ;;
    latin1_vers_tex) pair_nom="recode latin1..latex" pair_commande="recode -f latin1..latex" ;;
    latin1_vers_utf8) pair_nom="iconv -f LATIN1 -t UTF-8" pair_commande=$pair_nom ;;
    utf8_vers_latin1) pair_nom="iconv -c -f UTF-8 -t LATIN1" pair_commande=$pair_nom ;;
    tex_vers_utf8) pair_nom="recode latex..utf8" pair_commande="recode -f latex..utf8" ;;
    tex_vers_latin1) pair_nom="recode latex..latin1" pair_commande="recode -f latex..latin1" ;;
    *) pair_nom="" pair_commande="" ;;
    esac
    command -v "${pair_commande%% *}" >/dev/null || pair_commande=""
}

# iconv doing the same kind of work on a small file as a tool that reads $1.
iconv_pour() {
    case $1 in
    utf8) echo "-c -f UTF-8 -t LATIN1" ;;
    latin1) echo "-f LATIN1 -t UTF-8" ;;
    esac
}

# The inputs of a tool that reads TeX and writes the encoding $1 (utf8 or
# latin1): corpus.tex-$1 and petits.tex-$1/, listed in petits.tex-$1.liste.
# bench/corpus.sh makes them from real TeX, after corpus.$1; without it,
# they are what that encoding's escaper writes from corpus.$1 and petits.$1/.
entrees_tex() {
    local source=$travail/corpus.$1 tex=$travail/corpus.tex-$1
    local echappeur
    echappeur=$(awk -v s="$1_vers_tex" '$2 == s { print $1; exit }' "$build/outils.txt")
    [[ -n $echappeur ]] || { echo "no escaper from $1 in $build/outils.txt" >&2; exit 1; }
    [[ ! $tex -nt $source || ! -f $travail/petits.tex-$1.liste ]] || return 0
    "$build/$echappeur" "$source"
    mv "$source.tex" "$tex"
    local dossier=$travail/petits.tex-$1 fichier
    rm -rf "$dossier"
    while IFS= read -r -d '' fichier; do
        mkdir -p "$dossier/$(basename "$(dirname "$fichier")")"
        "$aides/reference" "$echappeur" <"$fichier" >"$dossier/${fichier#"$travail/petits.$1/"}"
    done <"$travail/petits.$1.liste"
    find "$dossier" -type f -name '*.txt' -print0 | sort -z >"$dossier.liste"
}

# A path of exactly $2 bytes to the file $1, a hard link to it under folders
# of 200-byte names. Prints the path.
chemin_long() {
    local dossier=$travail/long-$2 reste
    local composant
    composant=$(printf '%200s' '' | tr ' ' d)
    reste=$(($2 - ${#dossier} - 1))
    while ((reste > 250)); do
        dossier+=/$composant
        reste=$((reste - 201))
    done
    ((reste >= 1)) || { echo "WORK is too long for a $2-byte path" >&2; exit 1; }
    mkdir -p "$dossier"
    local chemin
    chemin=$dossier/$(printf "%${reste}s" '' | tr ' ' f)
    ln -f "$1" "$chemin"
    printf '%s\n' "$chemin"
}

grand() {  # TOOL INPUT SUFFIX DIRECTION EXPECTED
    local outil=$1 entree=$2 suffixe=$3 sens=$4 attendu=$5
    local e sorties
    e=$(q "$entree")
    sorties="$(q "$entree.cat") $(q "$entree.copie") $(q "$entree.copie-sure") $(q "$entree$suffixe") $(q "$entree.pair")"
    local commandes=(-n cat "cat $e > $(q "$entree.cat")"
        -n copie "$(q "$aides/copie") $e $(q "$entree.copie")"
        -n copie-sure "$(q "$aides/copie-sure") $e $(q "$entree.copie-sure")"
        -n "$outil" "$(q "$build/$outil") $e")
    pair_de "$sens"
    [[ -z $pair_commande ]] || commandes+=(-n "$pair_nom" "$pair_commande < $e > $(q "$entree.pair")")
    chronometrer "$outil.grand" --warmup 2 --runs "$essais" --prepare "rm -f $sorties" "${commandes[@]}"
    rm -f "$entree.cat" "$entree.pair"

    "$build/$outil" "$entree"
    cmp -s "$attendu" "$entree$suffixe" || fautif "$outil did not write what the plain conversion writes"
    local copie
    for copie in copie copie-sure; do
        "$aides/$copie" "$entree" "$entree.$copie"
        cmp -s "$entree" "$entree.$copie" || fautif "$copie did not copy $entree"
    done
    rm -f "$entree$suffixe" "$entree.copie" "$entree.copie-sure"
}

chemins() {  # TOOL INPUT SUFFIX EXPECTED
    local outil=$1 entree=$2 suffixe=$3 attendu=$4
    local long1 long2
    long1=$(chemin_long "$entree" 2452)
    long2=$(chemin_long "$entree" 2468)
    local o
    o=$(q "$build/$outil")
    chronometrer "$outil.chemins" --warmup 2 --runs "$essais" \
        --prepare "rm -f $(q "$entree$suffixe") $(q "$long1$suffixe") $(q "$long2$suffixe")" \
        -n "short path" "$o $(q "$entree")" \
        -n "2452-byte path" "$o $(q "$long1")" \
        -n "2468-byte path" "$o $(q "$long2")"
    local chemin
    for chemin in "$long1" "$long2"; do
        rm -f "$chemin$suffixe"
        "$build/$outil" "$chemin"
        cmp -s "$attendu" "$chemin$suffixe" || fautif "$outil through a ${#chemin}-byte path"
        rm -f "$chemin" "$chemin$suffixe"
    done
    rm -f "$entree$suffixe"
}

petit() {  # TOOL FOLDER SUFFIX ICONV_ARGUMENTS
    local outil=$1 dossier=$2 suffixe=$3 iconv_args=$4
    local fichier=$dossier/0/00.txt
    local p
    p=$(q "$fichier")
    chronometrer "$outil.petit" -N --warmup 20 --runs "$essais_petits" \
        --prepare "rm -f $(q "$fichier$suffixe") $(q "$fichier.iconv") $(q "$fichier.cp") $(q "$fichier.plancher")" \
        -n "$outil" "$(q "$build/$outil") $p" \
        -n iconv "iconv $iconv_args -o $(q "$fichier.iconv") $p" \
        -n cp "cp $p $(q "$fichier.cp")" \
        -n plancher "$(q "$aides/plancher") $p"
    "$build/$outil" "$fichier"
    "$aides/reference" "$outil" <"$fichier" | cmp -s - "$fichier$suffixe" ||
        fautif "$outil did not convert one small file as the plain conversion does"
    "$aides/plancher" "$fichier"
    cmp -s "$fichier" "$fichier.plancher" || fautif "plancher did not copy $fichier"
    find "$dossier" -type f ! -name '*.txt' -delete
}

arbre() {  # TOOL FOLDER SUFFIX ICONV_ARGUMENTS
    local outil=$1 dossier=$2 suffixe=$3 iconv_args=$4
    local liste
    liste=$(q "$dossier.liste")
    local xargs="xargs -0 -P $paralleles"
    chronometrer "$outil.arbre" --warmup 1 --runs "$essais" \
        --prepare "find $(q "$dossier") -type f ! -name '*.txt' -delete" \
        -n "$outil" "$xargs -n 1 $(q "$build/$outil") < $liste" \
        -n iconv "$xargs -I{} iconv $iconv_args -o {}.iconv {} < $liste" \
        -n plancher "$xargs -n 1 $(q "$aides/plancher") < $liste" \
        -n true "$xargs -n 1 true < $liste"
    find "$dossier" -type f ! -name '*.txt' -delete
    xargs -0 -P "$paralleles" -n 1 "$build/$outil" <"$dossier.liste"
    # The inner shell gets reference, the tool, the suffix, then the file.
    # shellcheck disable=SC2016
    xargs -0 -P "$paralleles" -n 1 sh -c '"$0" "$1" <"$3" | cmp -s - "$3$2"' \
        "$aides/reference" "$outil" "$suffixe" <"$dossier.liste" 2>/dev/null ||
        fautif "$outil did not convert every small file as the plain conversion does"
    find "$dossier" -type f ! -name '*.txt' -delete
}

# The tool writing a new output (deleted before each run) and replacing the
# output that the run before it left, on the file $2; $5 names the call.
remplace() {  # TOOL INPUT SUFFIX EXPECTED NAME WARMUP RUNS
    local outil=$1 entree=$2 suffixe=$3 attendu=$4 nom=$5 chauffe=$6 essais_ici=$7
    local o s
    o="$(q "$build/$outil") $(q "$entree")"
    s=$(q "$entree$suffixe")
    chronometrer "$outil.$nom" -N --warmup "$chauffe" --runs "$essais_ici" \
        --prepare "rm -f $s" -n "new output" "$o" \
        --prepare true -n "replacing" "$o"
    cmp -s "$attendu" "$entree$suffixe" || fautif "$outil did not write what the plain conversion writes, replacing its output"
    rm -f "$entree$suffixe"
}

# Peak resident size in KiB of a command.
pic_memoire() {
    /usr/bin/time -f %M -o "$resultats/pic" "$@" >/dev/null
    cat "$resultats/pic"
    rm -f "$resultats/pic"
}

memoire() {  # TOOL INPUT SUFFIX DIRECTION
    local outil=$1 entree=$2 suffixe=$3 sens=$4
    local petit_fichier=$travail/memoire.petit grand_fichier=$travail/memoire.grand
    head -c $((1 << 20)) "$entree" >"$petit_fichier"
    echo "pic_petit $(pic_memoire "$build/$outil" "$petit_fichier")"
    : >"$grand_fichier"
    while (($(stat -c %s "$grand_fichier") < grande_taille)); do cat "$entree" >>"$grand_fichier"; done
    truncate -s "$grande_taille" "$grand_fichier"
    echo "pic_grand $(pic_memoire "$build/$outil" "$grand_fichier")"
    rm -f "$petit_fichier" "$petit_fichier$suffixe" "$grand_fichier" "$grand_fichier$suffixe"
    pair_de "$sens"
    if [[ -n $pair_commande ]]; then
        echo "pic_pair $(pic_memoire sh -c "$pair_commande < $(q "$entree") > $(q "$entree.pair")")"
        rm -f "$entree.pair"
    fi
}

# Read whole first, so that no command in the loop takes its lines.
mapfile -t lignes <"$resultats/outils.txt"
for ligne in "${lignes[@]}"; do
    read -r outil sens suffixe <<<"$ligne"
    [[ -n $outil ]] || continue
    echo "timing $outil..." >&2
    lu=${sens%%_vers_*}
    entree=$travail/corpus.$lu
    dossier=$travail/petits.$lu
    if [[ $lu == tex ]]; then
        lu=${sens#*_vers_}
        entrees_tex "$lu"
        entree=$travail/corpus.tex-$lu
        dossier=$travail/petits.tex-$lu
    fi
    attendu=$travail/attendu$suffixe
    "$aides/reference" "$outil" <"$entree" >"$attendu"

    grand "$outil" "$entree" "$suffixe" "$sens" "$attendu"
    chemins "$outil" "$entree" "$suffixe" "$attendu"
    remplace "$outil" "$entree" "$suffixe" "$attendu" remplace 2 "$essais"
    rm -f "$attendu"
    "$aides/reference" "$outil" <"$dossier/0/00.txt" >"$attendu"
    remplace "$outil" "$dossier/0/00.txt" "$suffixe" "$attendu" remplace_petit 20 "$essais_petits"
    rm -f "$attendu"
    petit "$outil" "$dossier" "$suffixe" "$(iconv_pour "$lu")"
    arbre "$outil" "$dossier" "$suffixe" "$(iconv_pour "$lu")"
    {
        echo "octets $(stat -c %s "$entree")"
        echo "chemin_court ${#entree}"
        pair_de "$sens"
        echo "pair $pair_nom"
        "$aides/debit-noyaux" "$outil" "$entree" | awk '{ print "noyau", $2, $3 }'
        memoire "$outil" "$entree" "$suffixe" "$sens"
    } >"$resultats/$outil.txt"
done
rm -rf "$travail"/long-*

{
    echo "essais=$essais"
    echo "essais_petits=$essais_petits"
    echo "paralleles=$paralleles"
    echo "nombre_petits=$(tr -cd '\0' <"$travail/petits.utf8.liste" | wc -c)"
    echo "grande_taille=$grande_taille"
    echo "processeur=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
    echo "systeme=$(uname -sm)"
} >"$resultats/conditions.txt"

! $echec
