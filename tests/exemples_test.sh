#!/bin/sh
# Every example command of the manual pages runs as written: each in a
# folder of its own that holds the files the examples name, with the tools
# on the PATH; a find | xargs example also where nothing matches, and a
# find -exec one with a matching folder, which find's status hides; the make
# rules through make; the EXAMPLES section fits in 80 columns; and README's
# way to replace every file of a tree by its conversion.
# Usage: exemples_test.sh BUILD_FOLDER PROGRAMS_FOLDER LETTER
set -eu
construction=$1
programmes=$(cd "$2" && pwd)
lettre=$3
PATH=$programmes:$PATH
export PATH
travail=$(mktemp -d)
trap 'rm -rf "$travail"' EXIT
echec=0

# The commands of a page's EXAMPLES section, one a line: the lines of its
# .nf blocks that start with "$ ", joined to the lines that go on after a
# "|", and its make rules, marked "make "; roff's escapes read.
commandes() {
    awk '
        /^\.SH/ { dans = $2 ~ /^EX/; next }
        !dans { next }
        /^\.nf/ { nf = 1; next }
        /^\.fi/ { if (c != "") print c; c = ""; nf = 0; next }
        !nf { next }
        /^\$ / { if (c != "") print c; c = substr($0, 3); next }
        /^%/ { print "make " $0; next }
        c ~ /\|$/ { sub(/^[ \t]+/, ""); c = c " " $0; next }
    ' "$1" | sed -e "s/\\\\(aq/'/g" -e 's/\\-/-/g' -e 's/\\e/\\/g'
}

# A folder with what the examples name: the letter, chapters, a folder
# below, in text and in TeX, and files named -- help and -.
preparer() {
    rm -rf "$travail/d"
    mkdir -p "$travail/d/sous"
    for nom in lettre chapitre1 chapitre2 sous/annexe; do
        cp "$lettre" "$travail/d/$nom.txt"
        cp "$lettre" "$travail/d/$nom.tex"
    done
    cp "$lettre" "$travail/d/--help"
    cp "$lettre" "$travail/d/-"
}

essayer() {  # PAGE WHAT STATUS
    if [ "$3" -ne 0 ]; then
        echo "FAIL: $1: $2 (status $3)"
        echec=1
    fi
}

for page in "$construction"/man/*.1 "$construction"/man/fr/*.1; do
    nombre=0
    commandes "$page" > "$travail/commandes"
    while IFS= read -r commande; do
        nombre=$((nombre + 1))
        preparer
        case $commande in
        make\ *)
            regle=${commande#make }
            cible=$(printf '%s\n' "${regle%%:*}" | sed 's/%/lettre/')
            if ! command -v make > /dev/null 2>&1; then
                echo "skipped: $page: $regle (install make)"
                continue
            fi
            printf '%s\n' "$regle" > "$travail/d/Makefile"
            statut=0
            (cd "$travail/d" && make -s "$cible" < /dev/null) || statut=$?
            essayer "$page" "$regle" $statut
            [ -f "$travail/d/$cible" ] || essayer "$page" "$regle: no $cible" 1
            ;;
        *)
            statut=0
            (cd "$travail/d" && sh -c "$commande" sh --help - lettre.txt < /dev/null > /dev/null) ||
                statut=$?
            essayer "$page" "$commande" $statut
            case $commande in
            *'"$@"'*)
                for nom in --help -; do
                    set -- "$travail/d/$nom".*
                    [ -f "$1" ] || essayer "$page" "$commande: $nom not converted" 1
                done
                ;;
            *-exec*)
                # A folder whose name the pattern matches fails its run, and
                # find still ends with status 0, as the pages say.
                mkdir "$travail/d/dossier.txt" "$travail/d/dossier.tex"
                statut=0
                (cd "$travail/d" && sh -c "$commande" < /dev/null > /dev/null 2> "$travail/erreurs") ||
                    statut=$?
                essayer "$page" "$commande, with a folder that matches" $statut
                grep -q 'dossier\.te\{0,1\}xt\{0,1\}: Is a directory$' "$travail/erreurs" ||
                    essayer "$page" "$commande: no line names the folder" 1
                ;;
            *xargs*)
                rm -rf "$travail/d" && mkdir "$travail/d"
                statut=0
                (cd "$travail/d" && sh -c "$commande" < /dev/null) || statut=$?
                essayer "$page" "$commande, where nothing matches" $statut
                ;;
            esac
            ;;
        esac
    done < "$travail/commandes"
    if [ $nombre -lt 5 ]; then
        essayer "$page" "only $nombre examples found" 1
    fi
    if command -v man > /dev/null 2>&1; then
        larges=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2> /dev/null |
            sed -n '/^EX/,/^[A-Z]/p' | LC_ALL=C.UTF-8 grep -E '^.{81}' || true)
        [ -z "$larges" ] || essayer "$page" "lines over 80 columns: $larges" 1
    fi
    [ $echec -ne 0 ] || echo "ok: $page ($nombre examples)"
done

# The widener's page shows how to replace a file by its conversion: the
# file is replaced where the run left nothing in Latin-1, and kept where it
# did, since the original is then what iconv needs.
remplacer() {  # PAGE RECIPE INPUT EXPECTED WHAT
    rm -rf "$travail/d" && mkdir "$travail/d"
    printf "$3" > "$travail/d/f.tex"
    printf "$4" > "$travail/attendu"
    (cd "$travail/d" && sh -c "$2" < /dev/null > /dev/null 2>&1) || true
    cmp -s "$travail/d/f.tex" "$travail/attendu" || essayer "$1" "$2: $5" 1
}
for page in "$construction"/man/latin-widener.1 "$construction"/man/fr/latin-widener.1; do
    recette=$(sed -n 's/^\$ \(.* mv .*\)/\1/p' "$page" | sed -e 's/\\-/-/g' -e 's/\\e/\\/g')
    if [ -z "$recette" ]; then
        essayer "$page" "no way shown to replace a file by its conversion" 1
        continue
    fi
    remplacer "$page" "$recette" '\351t\351\n' '\303\251t\303\251\n' \
        "a file of the fifteen only is not replaced by its conversion"
    remplacer "$page" "$recette" '\253 \351t\351 \273\n' '\253 \351t\351 \273\n' \
        "a file that holds guillemets is not kept as it was"
done
# README replaces every file of a tree the same way: a file of the fifteen
# only and one named with a space are replaced, one with guillemets kept.
readme=$(dirname "$0")/../README.md
arbre=$(sed -n 's/^    \(find .* mv .*\)/\1/p' "$readme")
rm -rf "$travail/d" && mkdir -p "$travail/d/sous"
printf '\351t\351\n' > "$travail/d/a.tex"
printf '\351t\351\n' > "$travail/d/sous/b c.tex"
printf '\253 \351t\351 \273\n' > "$travail/d/sous/g.tex"
(cd "$travail/d" && LC_ALL=C sh -c "$arbre" < /dev/null > "$travail/arbre.sortie" 2>&1) || true
printf '\303\251t\303\251\n' > "$travail/attendu"
printf '\253 \351t\351 \273\n' > "$travail/garde"
if [ -z "$arbre" ] || ! cmp -s "$travail/d/a.tex" "$travail/attendu" ||
    ! cmp -s "$travail/d/sous/b c.tex" "$travail/attendu" ||
    ! cmp -s "$travail/d/sous/g.tex" "$travail/garde" ||
    ! grep -q 'g\.tex: 2 bytes left in Latin-1' "$travail/arbre.sortie"; then
    essayer README.md "${arbre:-no way shown to replace a tree}: the tree is not as it says" 1
fi
exit $echec
