#!/usr/bin/env bash
# Builds the tools in Release with the benchmark's helpers, makes the corpus
# (bench/corpus.sh), times every scenario and checks every output
# (bench/mesurer.sh), and prints the tables of bench/README.md (bench/tableaux.sh).
# bench/README.md says what each scenario measures.
#
# Usage: bench/run.sh [--quick] [--install] [TOOL...]
#   --quick     a 1 MiB corpus, 200 small files and few runs: checks that the
#               benchmark works
#   --install   installs the missing Debian packages first (as root); without
#               it, nothing is installed: a missing command is named, with
#               the line that installs it
#   TOOL        only these tools (by default all of them)
#   BENCH_DIR   a folder to work in, kept with the results; by default a
#               temporary one, removed at the end
set -euo pipefail

bench=$(cd "$(dirname "$0")" && pwd)
racine=$(dirname "$bench")
rapide=()
installer=false
outils=()
for option; do
    case $option in
    --quick) rapide=(--quick) ;;
    --install) installer=true ;;
    -*) echo "usage: bench/run.sh [--quick] [--install] [TOOL...]" >&2; exit 2 ;;
    *) outils+=("$option") ;;
    esac
done

# What the benchmark runs, and the Debian package that brings it.
necessaires=(hyperfine:hyperfine /usr/bin/time:time iconv:libc-bin cmake:cmake c++:g++)
manquants=()
for paire in "${necessaires[@]}"; do
    command -v "${paire%%:*}" >/dev/null || manquants+=("${paire#*:}")
done
# recode is the peer of the escapers, manpages-fr the text of the corpus and
# texlive-lang-french most of the unescapers' TeX: without them, the table
# says so, the corpus is the few French pages that other packages bring, or
# a generated French-like text, and the TeX the few French files of the
# other TeX Live packages, or the escapers' output.
facultatifs=()
command -v recode >/dev/null || facultatifs+=(recode)
for paquet in manpages-fr texlive-lang-french; do
    dpkg-query -W -f='${Status}' "$paquet" 2>/dev/null | grep -q 'ok installed' || facultatifs+=("$paquet")
done
if $installer && ((${#manquants[@]} + ${#facultatifs[@]})); then
    [[ $(id -u) == 0 ]] || { echo "--install: run as root to install packages" >&2; exit 1; }
    echo "installing: ${manquants[*]} ${facultatifs[*]}" >&2
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        "${manquants[@]}" "${facultatifs[@]}" >/dev/null
elif ((${#manquants[@]})); then
    echo "the benchmark needs: ${manquants[*]}" >&2
    echo "install with: apt-get install ${manquants[*]} ${facultatifs[*]} (or bench/run.sh --install as root)" >&2
    exit 1
elif ((${#facultatifs[@]})); then
    echo "not installed, and left out: ${facultatifs[*]} (apt-get install ${facultatifs[*]})" >&2
fi

travail=${BENCH_DIR:-$(mktemp -d)}
mkdir -p "$travail"
[[ -n ${BENCH_DIR:-} ]] || trap 'rm -rf "$travail"' EXIT
build=$travail/build

echo "building in Release..." >&2
cmake -S "$racine" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DCONVERTISSEURS_BENCH=ON >/dev/null
cmake --build "$build" -j 2 >/dev/null

echo "making the corpus..." >&2
"$bench/corpus.sh" "${rapide[@]}" "$travail"
statut=0
"$bench/mesurer.sh" "${rapide[@]}" "$travail" "$build" "${outils[@]}" || statut=$?
"$bench/tableaux.sh" "$travail"
exit "$statut"
