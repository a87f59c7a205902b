#!/usr/bin/env bash
# Times the four converters, each scenario in one hyperfine call so that its
# ratios come from runs taken side by side:
#   - a large file (90 MB) against cat, a plain copy with no conversion, and
#     the tool a user would otherwise pick;
#   - a 4 KiB file against iconv and cp;
#   - 2,000 files of 4 KiB through xargs -P against iconv doing the same,
#     and against true, the most that xargs can start in that time;
# and reports the in-memory speed of each kernel and the peak memory from a
# 1 MiB to a 1 GiB input. Every output is checked against the plain one-byte
# conversion. Prints markdown tables.
#
# Usage: bench/run.sh [--quick]
#   --quick     a 1 MiB corpus, 200 small files and few runs: checks that the
#               benchmark works
#   BENCH_DIR   a folder to work in (kept); by default a temporary one
set -euo pipefail

racine=$(cd "$(dirname "$0")/.." && pwd)
rapide=false
[[ ${1:-} == --quick ]] && rapide=true
if $rapide; then
    taille=$((1 << 20)); grande_taille=$((8 << 20)); essais=3; essais_petits=20; nombre_petits=200
else
    taille=$((90 * 1000 * 1000)); grande_taille=$((1 << 30)); essais=15; essais_petits=300
    nombre_petits=2000
fi
paralleles=$(nproc)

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

# Small files: 4 KiB pieces of the corpus, in folders of 100.
petits_fichiers() {  # CORPUS FOLDER
    local i
    mkdir -p "$2"
    for ((i = 0; i < nombre_petits; i++)); do
        mkdir -p "$2/$((i / 100))"
        dd if="$1" of="$2/$((i / 100))/$i.txt" bs=4096 skip="$i" count=1 status=none
    done
    find "$2" -type f -name '*.txt' -print0 >"$2.liste"
}
petits_fichiers "$corpus_utf8" "$travail/petits.utf8"
petits_fichiers "$corpus_latin1" "$travail/petits.latin1"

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

# hyperfine, quiet unless it fails.
chronometrer() {
    hyperfine --style none "$@" >/dev/null 2>"$travail/hyperfine.log" ||
        { cat "$travail/hyperfine.log" >&2; exit 1; }
}

grands=()
petits=()
echec=false
mesurer() {  # TOOL INPUT SMALL_FILES SUFFIX ICONV_ARGUMENTS PEER_NAME PEER_COMMAND...
    local outil=$1 entree=$2 dossier=$3 suffixe=$4 iconv_args=$5 pair=$6
    shift 6
    local pair_commande="$* < $entree > $entree.pair"
    local csv=$travail/$outil
    echo "timing $outil..." >&2

    local pair_args=()
    if command -v "$1" >/dev/null; then
        pair_args=(-n "$pair" "$pair_commande")
    fi
    chronometrer -i --warmup 2 --runs "$essais" --export-csv "$csv.grand.csv" \
        --prepare "rm -f $entree.cat $entree.copie $entree$suffixe $entree.pair" \
        -n cat "cat $entree > $entree.cat" \
        -n copie "$programmes/reference copie < $entree > $entree.copie" \
        -n "$outil" "$programmes/$outil $entree" \
        "${pair_args[@]}"
    "$programmes/$outil" "$entree"
    if ! "$programmes/reference" "$outil" <"$entree" | cmp -s - "$entree$suffixe"; then
        echo "FAIL: $outil did not write what the plain conversion writes" >&2
        echec=true
    fi

    local petit=$dossier/0/0.txt
    # iconv -c ends with status 1 when it leaves characters out, so failures
    # are ignored here and the tools' outputs counted afterwards.
    chronometrer -N -i --warmup 20 --runs "$essais_petits" --export-csv "$csv.petit.csv" \
        --prepare "rm -f $petit$suffixe $petit.iconv $petit.cp" \
        -n "$outil" "$programmes/$outil $petit" \
        -n iconv "iconv $iconv_args -o $petit.iconv $petit" \
        -n cp "cp $petit $petit.cp"

    chronometrer -i --warmup 1 --runs "$essais" --export-csv "$csv.arbre.csv" \
        --prepare "find $dossier -type f ! -name '*.txt' -delete" \
        -n "$outil" "xargs -0 -P $paralleles -n 1 $programmes/$outil < $dossier.liste" \
        -n iconv "xargs -0 -P $paralleles -I{} iconv $iconv_args -o {}.iconv {} < $dossier.liste" \
        -n true "xargs -0 -P $paralleles -n 1 true < $dossier.liste"
    xargs -0 -P "$paralleles" -n 1 "$programmes/$outil" <"$dossier.liste"
    if [[ $(find "$dossier" -type f -name "*.txt$suffixe" | wc -l) != "$nombre_petits" ]]; then
        echo "FAIL: $outil did not convert every small file" >&2
        echec=true
    fi
    find "$dossier" -type f ! -name '*.txt' -delete

    local noyaux
    noyaux=$("$programmes/noyaux" "$outil" "$entree" | awk '{ printf "%s%s %s", (NR > 1 ? ", " : ""), $2, $3 }')

    local grand=$travail/grand petit_memoire=$travail/petit pic_petit pic_grand pic_pair=""
    head -c $((1 << 20)) "$entree" >"$petit_memoire"
    pic_petit=$(pic_memoire "$programmes/$outil" "$petit_memoire")
    if $rapide; then etendre "$grand" "$grande_taille"; else
        : >"$grand"; while (($(stat -c %s "$grand") < grande_taille)); do cat "$entree" >>"$grand"; done
    fi
    pic_grand=$(pic_memoire "$programmes/$outil" "$grand")
    rm -f "$grand" "$grand$suffixe" "$petit_memoire" "$petit_memoire$suffixe"
    [[ ${#pair_args[@]} -gt 0 ]] && pic_pair=$(pic_memoire sh -c "$pair_commande")
    rm -f "$entree.cat" "$entree.copie" "$entree$suffixe" "$entree.pair"

    local t_cat t_copie t_outil t_pair octets
    t_cat=$(mediane "$csv.grand.csv" cat)
    t_copie=$(mediane "$csv.grand.csv" copie)
    t_outil=$(mediane "$csv.grand.csv" "$outil")
    t_pair=$(mediane "$csv.grand.csv" "$pair")
    octets=$(stat -c %s "$entree")
    grands+=("$(awk -v o="$outil" -v n="$octets" -v c="$t_cat" -v k="$t_copie" -v t="$t_outil" \
        -v pn="$pair" -v p="$t_pair" -v noy="$noyaux" -v mp="$pic_petit" -v mg="$pic_grand" \
        -v mpp="$pic_pair" -v g="$(numfmt --to=iec $grande_taille)" 'BEGIN {
        pairs = p == "" ? "(" pn ": not installed)" : sprintf("%.1f× faster than `%s`", p / t, pn)
        pp = mpp == "" ? "" : sprintf("; `%s` %.1f MiB", pn, mpp / 1024)
        printf "| `%s` | %.0f | %.2f | %.2f | %s | %s | %.1f MiB (1 MiB), %.1f MiB (%s)%s |", \
            o, n / t / 1e6, t / c, t / k, pairs, noy, mp / 1024, mg / 1024, g, pp
    }')")

    petits+=("$(awk -v o="$outil" -v t="$(mediane "$csv.petit.csv" "$outil")" \
        -v i="$(mediane "$csv.petit.csv" iconv)" -v c="$(mediane "$csv.petit.csv" cp)" \
        -v at="$(mediane "$csv.arbre.csv" "$outil")" -v ai="$(mediane "$csv.arbre.csv" iconv)" \
        -v av="$(mediane "$csv.arbre.csv" true)" 'BEGIN {
        printf "| `%s` | %.0f µs | %.2f | %.2f | %.0f ms | %.2f | %.0f ms |", \
            o, t * 1e6, t / i, t / c, at * 1e3, at / ai, av * 1e3
    }')")
}

mesurer unicode-escaper "$corpus_utf8" "$travail/petits.utf8" .tex "-c -f UTF-8 -t LATIN1" \
    "recode utf8..latex" recode -f utf8..latex
mesurer latin-escaper "$corpus_latin1" "$travail/petits.latin1" .tex "-f LATIN1 -t UTF-8" \
    "recode latin1..latex" recode -f latin1..latex
mesurer latin-widener "$corpus_latin1" "$travail/petits.latin1" .utf8 "-f LATIN1 -t UTF-8" \
    "iconv -f LATIN1 -t UTF-8" iconv -f LATIN1 -t UTF-8
mesurer unicode-narrower "$corpus_utf8" "$travail/petits.utf8" .iso "-c -f UTF-8 -t LATIN1" \
    "iconv -c -f UTF-8 -t LATIN1" iconv -c -f UTF-8 -t LATIN1

cat <<EOF
Corpus: $origine, cut to $(numfmt --to=si "$taille")B (UTF-8; its Latin-1 form made with iconv //TRANSLIT).
Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores, $(uname -sm). Medians of $essais runs (large file, many files) and $essais_petits runs (one small file), each writing new output files.

| tool | MB/s | time ÷ \`cat\` | time ÷ plain copy | against the peer | kernels in memory, GB/s | peak memory |
|---|---|---|---|---|---|---|
EOF
printf '%s\n' "${grands[@]}"
cat <<EOF

| tool | one 4 KiB file | time ÷ \`iconv\` | time ÷ \`cp\` | $nombre_petits files, \`xargs -P $paralleles\` | time ÷ \`iconv\` | \`true\` in its place |
|---|---|---|---|---|---|---|
EOF
printf '%s\n' "${petits[@]}"
! $echec
