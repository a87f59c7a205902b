#!/usr/bin/env bash
# Builds the four tools for other processors (arm64, and s390x, which is
# big-endian) with Debian's cross compilers, runs them under qemu-user on a
# random input heavy in lead, continuation and repertoire bytes, and checks
# that they write exactly what the native build writes. Their kernel is the
# portable one, so this is where it runs as it does on such machines.
# Usage: tests/croise.sh NATIVE_BUILD_FOLDER
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
natifs=$(cd "$1" && pwd)
travail=$(mktemp -d)
trap 'rm -rf "$travail"' EXIT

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

declare -A suffixes=([unicode-escaper]=.tex [latin-escaper]=.tex [latin-widener]=.utf8 [unicode-narrower]=.iso)
for outil in "${!suffixes[@]}"; do
    cp "$travail/entree" "$travail/natif-$outil"
    "$natifs/$outil" "$travail/natif-$outil"
done

for arch in aarch64 s390x; do
    construction=$racine/build-$arch
    cmake -S "$racine" -B "$construction" -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR="$arch" \
        -DCMAKE_CXX_COMPILER="$arch-linux-gnu-g++" -DBUILD_TESTING=OFF -DCONVERTISSEURS_WERROR=ON >/dev/null
    cmake --build "$construction" -j "$(nproc)" --target "${!suffixes[@]}" >/dev/null
    for outil in "${!suffixes[@]}"; do
        cp "$travail/entree" "$travail/$arch-$outil"
        "qemu-$arch" "$construction/$outil" "$travail/$arch-$outil"
        cmp "$travail/natif-$outil${suffixes[$outil]}" "$travail/$arch-$outil${suffixes[$outil]}"
    done
    echo "$arch: the four tools write what the native build writes"
done
