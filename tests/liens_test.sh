#!/bin/sh
# Every link between the project's documents leads somewhere: the file it
# names is in the sources, and the heading it names after a # is in that
# file, as a Markdown renderer anchors it (lowercase, the ASCII signs but
# - and _ taken out, each space a hyphen, -1, -2... after a heading met
# again). Links to the web are not followed.
# Usage: liens_test.sh SOURCE_FOLDER
set -eu
source=$(cd "$1" && pwd)

# The links of a document, one a line, outside its blocks of code.
liens() {
    LC_ALL=C awk '
        /^```/ { dans_code = !dans_code; next }
        dans_code { next }
        {
            ligne = $0
            while (match(ligne, /\]\([^)]*\)/)) {
                print substr(ligne, RSTART + 2, RLENGTH - 3)
                ligne = substr(ligne, RSTART + RLENGTH)
            }
        }' "$1"
}

# The anchors of a document's headings, one a line.
ancres() {
    LC_ALL=C awk '
        /^```/ { dans_code = !dans_code; next }
        dans_code || !/^#+ / { next }
        {
            titre = tolower($0)
            sub(/^#+ +/, "", titre)
            sub(/ +#* *$/, "", titre)
            gsub(/[^a-z0-9 _\200-\377-]/, "", titre)
            gsub(/ /, "-", titre)
            if (titre in vus) print titre "-" vus[titre]
            else print titre
            vus[titre]++
        }' "$1"
}

echec=0
nombre=0
for document in "$source"/README.md "$source"/CONTRIBUTING.md "$source"/bench/*.md "$source"/sources/*/README.md; do
    dossier=$(dirname "$document")
    nom=${document#"$source"/}
    for lien in $(liens "$document"); do
        case $lien in
        *://* | mailto:*) continue ;;
        esac
        nombre=$((nombre + 1))
        chemin=${lien%%#*}
        if [ -z "$chemin" ]; then
            cible=$document
        else
            cible=$dossier/$chemin
        fi
        if [ ! -e "$cible" ]; then
            echo "FAIL: $nom: $lien: no such file"
            echec=1
            continue
        fi
        case $lien in
        *#*)
            ancre=${lien#*#}
            if ! ancres "$cible" | grep -qxF "$ancre"; then
                echo "FAIL: $nom: $lien: no such heading"
                echec=1
            fi
            ;;
        esac
    done
done
if [ $echec = 0 ]; then
    echo "ok: $nombre links between the documents lead somewhere"
fi
exit $echec
