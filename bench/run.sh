#!/usr/bin/env bash
# Times the four converters against `cat` copying the same file and against
# the tools users would otherwise pick, checks every output against the plain
# one-byte conversion, measures peak memory, and prints a markdown table.
#
# Usage: bench/run.sh [--quick]
#   --quick     a 1 MiB corpus and few runs: checks that the benchmark works
#   BENCH_DIR   a folder to work in (kept); by default a temporary one
set -euo pipefail

racine=$(cd "$(dirname "$0")/.." && pwd)
rapide=false
[[ ${1:-} == --quick ]] && rapide=true
if $rapide; then
    taille=$((1 << 20)); grande_taille=$((8 << 20)); essais=3
else
    taille=$((90 * 1000 * 1000)); grande_taille=$((1 << 30)); essais=15
fi

travail=${BENCH_DIR:-$(mktemp -d)}
mkdir -p "$travail"
[[ -n ${BENCH_DIR:-} ]] || trap 'rm -rf "$travail"' EXIT

installer() {
    local manquants=() p
    for p; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || manquants+=("$p")
    done
    ((${#manquants[@]})) || return 0
    if [[ $(id -u) == 0 ]] && command -v apt-get >/dev/null; then
        echo "installing: ${manquants[*]}" >&2
        apt-get update -qq || true
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
            "${manquants[@]}" >/dev/null || true
    fi
}
installer hyperfine recode manpages-fr time
for outil in hyperfine iconv /usr/bin/time; do
    command -v "$outil" >/dev/null || { echo "the benchmark needs $outil" >&2; exit 1; }
done

echo "building in Release..." >&2
cmake -S "$racine" -B "$travail/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DCONVERTISSEURS_BENCH=ON >/dev/null
cmake --build "$travail/build" -j "$(nproc)" >/dev/null
programmes=$travail/build

# ---- The corpus ------------------------------------------------------------

unite=$travail/unite.txt
if [[ -n $(find /usr/share/man/fr -type f -name '*.gz' -print -quit 2>/dev/null) ]]; then
    find /usr/share/man/fr -type f -name '*.gz' -print0 | sort -z | xargs -0 zcat >"$unite"
    origine="every page of /usr/share/man/fr (manpages-fr), concatenated"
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
    origine="a generated French-like text (manpages-fr is not installed)"
fi

# Repeats the unit to at least $2 bytes, then cuts it to exactly $2.
etendre() {
    : >"$1"
    while (($(stat -c %s "$1") < $2)); do cat "$unite" >>"$1"; done
    truncate -s "$2" "$1"
}

corpus_utf8=$travail/corpus.utf8
corpus_latin1=$travail/corpus.latin1
etendre "$corpus_utf8" "$taille"
iconv -c -f UTF-8 -t LATIN1//TRANSLIT "$corpus_utf8" >"$corpus_latin1" || true

# ---- Timing ----------------------------------------------------------------

# Median wall time in seconds of the command named $2 in the CSV file $1.
mediane() {
    awk -F, -v nom="$2" 'NR > 1 && $1 == nom { print $4 }' "$1"
}

# Peak resident size in KiB of a command.
pic_memoire() {
    /usr/bin/time -f %M -o "$travail/pic" "$@" >/dev/null
    cat "$travail/pic"
}

lignes=()
echec=false
mesurer() {  # TOOL INPUT SUFFIX PEER_NAME PEER_COMMAND...
    local outil=$1 entree=$2 suffixe=$3 pair=$4
    shift 4
    local pair_commande="$* < $entree > $entree.pair"
    local csv=$travail/$outil.csv
    echo "timing $outil..." >&2
    local pair_args=()
    if command -v "$1" >/dev/null; then
        pair_args=(--prepare "rm -f $entree.pair" -n "$pair" "$pair_commande")
    fi
    hyperfine --style none --warmup 2 --runs "$essais" --export-csv "$csv" \
        --prepare "rm -f $entree.cat" -n cat "cat $entree > $entree.cat" \
        --prepare "rm -f $entree$suffixe" -n "$outil" "$programmes/$outil $entree" \
        "${pair_args[@]}" >/dev/null 2>"$travail/hyperfine.log" || { cat "$travail/hyperfine.log" >&2; exit 1; }

    if ! "$programmes/reference" "$outil" <"$entree" | cmp -s - "$entree$suffixe"; then
        echo "FAIL: $outil did not write what the plain conversion writes" >&2
        echec=true
    fi

    local t_cat t_outil t_pair octets
    t_cat=$(mediane "$csv" cat)
    t_outil=$(mediane "$csv" "$outil")
    t_pair=$(mediane "$csv" "$pair")
    octets=$(stat -c %s "$entree")

    local petit=$travail/petit grand=$travail/grand
    head -c $((1 << 20)) "$entree" >"$petit"
    rm -f "$petit$suffixe"
    local pic_petit pic_grand pic_pair=""
    pic_petit=$(pic_memoire "$programmes/$outil" "$petit")
    if $rapide; then etendre "$grand" "$grande_taille"; else
        : >"$grand"; while (($(stat -c %s "$grand") < grande_taille)); do cat "$entree" >>"$grand"; done
    fi
    pic_grand=$(pic_memoire "$programmes/$outil" "$grand")
    rm -f "$grand" "$grand$suffixe" "$petit" "$petit$suffixe"
    [[ -n $t_pair ]] && pic_pair=$(pic_memoire sh -c "$pair_commande")
    rm -f "$entree.cat" "$entree$suffixe" "$entree.pair"

    lignes+=("$(awk -v o="$outil" -v n="$octets" -v c="$t_cat" -v t="$t_outil" -v pn="$pair" \
        -v p="$t_pair" -v mp="$pic_petit" -v mg="$pic_grand" -v mpp="$pic_pair" -v g="$(numfmt --to=iec $grande_taille)" 'BEGIN {
        pairs = p == "" ? "(" pn ": not installed)" : sprintf("%.1f× faster than `%s`", p / t, pn)
        pp = mpp == "" ? "" : sprintf("; `%s` %.1f MiB", pn, mpp / 1024)
        printf "| `%s` | %.0f | %.2f | %s | %.1f MiB (1 MiB input), %.1f MiB (%s input)%s |", \
            o, n / t / 1e6, t / c, pairs, mp / 1024, mg / 1024, g, pp
    }')")
}

mesurer unicode-escaper "$corpus_utf8" .tex "recode utf8..latex" recode -f utf8..latex
mesurer latin-escaper "$corpus_latin1" .tex "recode latin1..latex" recode -f latin1..latex
mesurer latin-widener "$corpus_latin1" .utf8 "iconv -f LATIN1 -t UTF-8" iconv -f LATIN1 -t UTF-8
mesurer unicode-narrower "$corpus_utf8" .iso "iconv -c -f UTF-8 -t LATIN1" iconv -c -f UTF-8 -t LATIN1

cat <<EOF
Corpus: $origine, cut to $(numfmt --to=si "$taille")B (UTF-8; its Latin-1 form made with iconv //TRANSLIT).
Medians of $essais runs, each writing a new output file. Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores, $(uname -sm).

| tool | MB/s | time ÷ \`cat\` | against the peer | peak memory |
|---|---|---|---|---|
EOF
printf '%s\n' "${lignes[@]}"
! $echec
