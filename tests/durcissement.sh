#!/bin/sh
# The programs carry the hardening that the build put in: hardening-check
# passes on each, and what it cannot see in a static program, or past start
# files that the C library built without control-flow protection, is read
# off the libraries' objects, which hold the tools' own code.
# Usage: durcissement.sh TOOL_LIST PROGRAM_FOLDER LIBRARY_FOLDER [FEATURE...]
# TOOL_LIST is a build folder's outils.txt; LIBRARY_FOLDER holds that build's
# libraries, one for each folder of sources/ that parties.txt, beside
# TOOL_LIST, names (libcadre.a, libsortie.a, libconversion.a and the others
# below them); each FEATURE is
# one that the build added (CMake gives them): pile (the stack protector),
# fortify, cet (control-flow protection), pie, relro, now. The others are not
# asked for.
set -eu
liste=$1
programmes=$2
bibliotheques=$3
shift 3
if ! command -v hardening-check >/dev/null 2>&1; then
    echo "skipped: install devscripts, which has hardening-check"
    exit 77
fi
voulus=" $* "
# a FEATURE: whether the build added FEATURE.
a() {
    case "$voulus" in *" $1 "*) return 0 ;; esac
    return 1
}

# What hardening-check leaves aside: control-flow protection always (it is
# read off the objects below), and each feature the build did not add.
options="--quiet --nocfprotection"
a pie || options="$options --nopie"
a relro || options="$options --norelro"
a now || options="$options --nobindnow"
echec=0
while read -r outil _ _; do
    programme=$programmes/$outil
    if readelf -lW "$programme" | grep -q 'Requesting program interpreter'; then
        options_outil="$options"
        a pile || options_outil="$options_outil --nostackprotector"
        a fortify || options_outil="$options_outil --nofortify"
    else
        # A static program's stack protector and checked functions are its
        # own, not calls to the C library, which hardening-check looks for;
        # and it takes any program of type DYN for position independent.
        options_outil="$options --nostackprotector --nofortify"
        if a pie && ! readelf -dW "$programme" | grep -q 'FLAGS_1).*PIE'; then
            echo "FAIL: $outil is static but not position independent"
            echec=1
        fi
    fi
    # shellcheck disable=SC2086
    if ! hardening-check $options_outil "$programme"; then
        echo "FAIL: hardening-check $options_outil $outil"
        echec=1
    fi
done <"$liste"

# The archives as the arguments, each one word whatever its path holds.
set --
while read -r partie; do
    set -- "$@" "$bibliotheques/lib$partie.a"
done <"$(dirname "$liste")/parties.txt"
for archive in "$@"; do
    if [ ! -f "$archive" ]; then
        echo "FAIL: no $archive"
        exit 1
    fi
done
# Objects of LTO bytecode only (-flto without -ffat-lto-objects: GCC marks
# them with __gnu_lto_slim, and clang's are no ELF files) hold no machine
# code yet: the compiler puts the stack protector's calls and the checked
# functions in at the link, into programs where they cannot be told from
# the C library's own, and these two are then not read off them; nor, from
# clang's, the marks of control-flow protection, which only ELF files have.
code=oui
elf=oui
if ! readelf -h "$@" >/dev/null 2>&1; then
    code=non
    elf=non
    echo "note: the libraries hold LLVM bitcode; their stack protector, checked functions and marks are not read"
elif readelf -sW "$@" | grep -q ' __gnu_lto_slim$'; then
    code=non
    echo "note: the libraries hold LTO bytecode only; their stack protector and checked functions are not read"
fi
symboles=$(nm -u "$@" 2>/dev/null)
if [ "$code" = oui ] && a pile && ! echo "$symboles" | grep -q ' __stack_chk_fail$'; then
    echo "FAIL: no object of the libraries calls __stack_chk_fail"
    echec=1
fi
if [ "$code" = oui ] && a fortify && ! echo "$symboles" | grep -q ' __[a-z]*_chk$'; then
    echo "FAIL: no object of the libraries calls a checked function of _FORTIFY_SOURCE"
    echec=1
fi
if [ "$elf" = oui ] && a cet; then
    objets=$(for x in "$@"; do ar t "$x"; done | wc -l)
    marques=$(readelf -n "$@" | grep -c 'x86 feature: IBT, SHSTK' || true)
    if [ "$marques" != "$objets" ]; then
        echo "FAIL: $marques of the libraries' $objets objects are marked for IBT and SHSTK"
        echec=1
    fi
fi
[ "$echec" = 0 ] && echo "ok: every tool hardened with:${voulus% }"
exit "$echec"
