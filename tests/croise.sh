#!/usr/bin/env bash
# Builds the tools and the unit tests for other processors (arm64, and s390x,
# which is big-endian) with Debian's cross compilers, and runs them under
# qemu-user: the unit tests once for each kernel the emulated processor runs,
# and each tool on a random input heavy in lead, continuation and repertoire
# bytes, which must give exactly what the native build writes.
# Usage: tests/croise.sh NATIVE_BUILD_FOLDER [FOLDER_FOR_THE_CROSS_BUILDS]
# The cross builds go to build-aarch64 and build-s390x in the second folder,
# by default the source folder.
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
natifs=$(cd "$1" && pwd)
constructions=$(cd "${2:-$racine}" && pwd)
travail=$(mktemp -d)
trap 'rm -rf "$travail"' EXIT

outils=()
declare -A suffixes
while read -r outil _ suffixe; do
    outils+=("$outil")
    suffixes[$outil]=$suffixe
done <"$natifs/outils.txt"

# 300 000 bytes, about half of them among those that steer the conversions.
LC_ALL=C awk 'BEGIN {
    srand(20261222)
    n = split("194 195 195 128 137 160 163 167 169 174 175 180 188 191 224 231 233 239 252 10 0 255", choisis, " ")
    for (i = 0; i < 300000; i++) {
        r = rand()
        if (r < 0.5) printf "%c", choisis[int(rand() * n) + 1] + 0
        else if (r < 0.6) printf "%c", int(rand() * 256)
        else printf "%c", 97 + int(rand() * 26)
    }
}' >"$travail/entree"

for outil in "${outils[@]}"; do
    cp "$travail/entree" "$travail/natif-$outil"
    "$natifs/$outil" "$travail/natif-$outil"
done

for arch in aarch64 s390x; do
    construction=$constructions/build-$arch
    emulateur=(qemu-"$arch" -L "/usr/$arch-linux-gnu")
    cmake -S "$racine" -B "$construction" -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR="$arch" \
        -DCMAKE_CXX_COMPILER="$arch-linux-gnu-g++" -DCMAKE_CROSSCOMPILING_EMULATOR="qemu-$arch;-L;/usr/$arch-linux-gnu" \
        -DCONVERTISSEURS_WERROR=ON >/dev/null
    cmake --build "$construction" -j "$(nproc)" --target "${outils[@]}" tests-unitaires noyaux-disponibles \
        >/dev/null
    noyaux=$("${emulateur[@]}" "$construction/tests/noyaux-disponibles")
    for noyau in $noyaux; do
        echo "$arch, $noyau kernel: the unit tests"
        CONVERTISSEURS_NOYAU=$noyau "${emulateur[@]}" "$construction/tests/tests-unitaires" --gtest_brief=1
    done
    for outil in "${outils[@]}"; do
        cp "$travail/entree" "$travail/$arch-$outil"
        "${emulateur[@]}" "$construction/$outil" "$travail/$arch-$outil"
        cmp "$travail/natif-$outil${suffixes[$outil]}" "$travail/$arch-$outil${suffixes[$outil]}"
    done
    echo "$arch: ${outils[*]} write what the native build writes"
done
