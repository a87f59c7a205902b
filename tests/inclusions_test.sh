#!/bin/sh
# A file of sources/ includes the project's headers by their names alone:
# each library's include path holds only its own folder and those below it,
# which a path ("../conversion/moteur.h", "conversion/moteur.h") would get
# round, from the file's own folder or from one on the path.
# Usage: inclusions_test.sh SOURCE_FOLDER
set -eu
source=$(cd "$1" && pwd)
cd "$source"
chemins=$(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*("[^"]*/|<[^>]*\.\./)' \
    sources/*.cpp sources/*/*.cpp sources/*/*.h || true)
if [ -n "$chemins" ]; then
    echo "FAIL: these include a header by a path, past their library's include path:"
    echo "$chemins"
    exit 1
fi
echo "ok: every header of the project included by its name alone"
