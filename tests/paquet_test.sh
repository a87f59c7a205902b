#!/bin/sh
# The preset deb builds from a source folder whose path has a space, as a
# clone may have, and what it builds holds no path of that folder, so that
# the package is the same bytes wherever it is built.
# Usage: paquet_test.sh CMAKE CXX SOURCE_FOLDER, CMAKE and CXX being the
# cmake and the compiler of the build that runs the test.
set -eu
cmake=$1
compilateur=$2
source=$3
travail=$(mktemp -d)
trap 'rm -rf "$travail"' EXIT
copie="$travail/un dossier"
mkdir "$copie"
for f in CMakeLists.txt CMakePresets.json sources man packaging; do
    cp -R "$source/$f" "$copie/"
done
cd "$copie"
if ! "$cmake" --list-presets >/dev/null 2>&1; then
    echo "skipped: this cmake reads no presets of CMakePresets.json's version (3.25 or later does)"
    exit 77
fi
if ! "$cmake" --preset deb -DCMAKE_CXX_COMPILER="$compilateur" >"$travail/journal" 2>&1 ||
    ! "$cmake" --build build-deb --target repertoire >>"$travail/journal" 2>&1; then
    cat "$travail/journal"
    echo "FAIL: the preset deb does not build from a folder whose path has a space"
    exit 1
fi
if grep -q -F "$travail" build-deb/librepertoire.a; then
    echo "FAIL: the preset deb's objects hold the path of the folder they were built in"
    exit 1
fi
echo "ok: the preset deb builds from a path with a space, and its objects hold no path of it"
