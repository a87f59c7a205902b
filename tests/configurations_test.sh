#!/bin/sh
# A generator of several configurations has no build type: its optimised
# configurations get _FORTIFY_SOURCE all the same, and Debug, which has no
# optimisation, does not.
# Usage: configurations_test.sh CMAKE CXX SOURCE_FOLDER, CMAKE and CXX being
# the cmake and the compiler of the build that runs the test.
set -eu
cmake=$1
compilateur=$2
source=$3
if ! command -v ninja >/dev/null 2>&1; then
    echo "skipped: install ninja-build, whose Ninja Multi-Config generator this test configures"
    exit 77
fi
travail=$(mktemp -d)
trap 'rm -rf "$travail"' EXIT
for f in CMakeLists.txt sources man packaging; do
    cp -R "$source/$f" "$travail/"
done
if ! "$cmake" -S "$travail" -B "$travail/build" -G "Ninja Multi-Config" -DCMAKE_CXX_COMPILER="$compilateur" \
    -DBUILD_TESTING=OFF >"$travail/journal" 2>&1; then
    cat "$travail/journal"
    echo "FAIL: the Ninja Multi-Config generator does not configure"
    exit 1
fi
echec=0
for configuration in Debug Release RelWithDebInfo; do
    if ninja -C "$travail/build" -f "build-$configuration.ninja" -t commands repertoire | grep -q -- '-D_FORTIFY_SOURCE='; then
        trouve=oui
    else
        trouve=non
    fi
    attendu=oui
    [ "$configuration" != Debug ] || attendu=non
    if [ "$trouve" != "$attendu" ]; then
        echo "FAIL: $configuration has _FORTIFY_SOURCE: $trouve, where it should be: $attendu"
        echec=1
    fi
done
[ "$echec" != 0 ] || echo "ok: every optimised configuration has _FORTIFY_SOURCE, and Debug has none"
exit "$echec"
