/*
 * Builds the texts a tool prints about itself and picks their language. A help page is one of two
 * templates, English or French, whose braced words are filled from the tool's own row, from a
 * table keyed by the direction of conversion, and from the failure lines. The failure lines come
 * from the function that also serves real failures, so the help quotes exactly what a run prints.
 * Help and version both end by closing standard output, so nothing can be printed there after
 * them.
 */
#include "aide.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Each text once, in each language; the words in braces are set from the
// tool's row of the table and from the failure lines.
const char aide_anglaise[] = R"(Usage: {outil} FILE
  or:  {outil} -
  or:  {outil} --help | --version
{objet}
  FILE       write the converted copy to FILE{suffixe}, beside FILE
  -          read standard input and write to standard output
  --         end of options: '-- -' converts the file named -
  --help     print this help and exit
  --version  print the version and exit

FILE is never changed, and a previous FILE{suffixe} is replaced only once the
new copy is complete (the manual's OUTPUT FILE section gives the exceptions).

Exit status:
  0  converted{avis}
  1  not exactly one FILE:
       {manque}
  2  the input cannot be opened or read:
       {source}
  3  the output cannot be opened or written, or memory ran out:
       {sortie}
On failure, the line under the status goes to standard output (to standard
error with -), then the path and the reason go to standard error.

Full documentation: man {outil}
)";

// Filled from the same list of values as the English page, so a braced word must be spelled
// identically in both. One that the list lacks is printed with its braces.
const char aide_francaise[] = R"(Usage : {outil} FICHIER
   ou : {outil} -
   ou : {outil} --help | --version
{objet}
  FICHIER    écrire la copie convertie dans FICHIER{suffixe}, à côté de FICHIER
  -          lire l'entrée standard et écrire sur la sortie standard
  --         fin des options : « -- - » convertit le fichier nommé -
  --help     afficher cette aide et quitter
  --version  afficher la version et quitter

FICHIER n'est jamais modifié, et un FICHIER{suffixe} existant n'est remplacé
qu'une fois la nouvelle copie entièrement écrite (la section FICHIER DE SORTIE
du manuel donne les exceptions).

Code de retour :
  0  conversion réussie{avis}
  1  il faut exactement un FICHIER :
       {manque}
  2  impossible d'ouvrir ou de lire l'entrée :
       {source}
  3  impossible d'ouvrir ou d'écrire la sortie, ou mémoire insuffisante :
       {sortie}
En cas d'échec, la ligne indiquée sous le code est écrite sur la sortie
standard (sur l'erreur standard avec -), puis le chemin et la raison sur
l'erreur standard.

Documentation complète : man {outil}
)";

// What each tool converts, which decides the choice of a tool: the
// converters between UTF-8 and Latin-1 convert only the fifteen, so they
// point to the command that converts every character. Then what the line
// on standard error after a run says, for the tools that write it.
struct presentation {
    // The key of the row: a row is chosen when both its `lu` and its `ecrit` equal the tool's.
    sens s;
    // Ends with a line end of its own; the one after {objet} in the template then makes the blank
    // line before the options.
    const char* objet_anglais;
    const char* objet_francais;
    // Continues the line of status 0, directly after "converted": it therefore brings its own "; "
    // and has no final line end, which the template supplies. Its further lines are indented by
    // five spaces to stand under that word. Empty for a tool that writes no such line, never null,
    // since it is appended to a string.
    const char* avis_anglais;
    const char* avis_francais;
};

// clang-format off
const presentation presentations[] = {
    {utf8_vers_tex,
     "Converts the fifteen characters à â ç è é ê ë î ï ô ù û ü £ § of French\n"
     "text in UTF-8 to TeX accent commands. Every other byte is copied as it is:\n"
     "«, », É and ° are not converted.\n",
     "Convertit en commandes d'accent TeX les quinze caractères à â ç è é ê ë î\n"
     "ï ô ù û ü £ § d'un texte français codé en UTF-8. Les autres octets sont\n"
     "recopiés tels quels : «\u00A0», É et ° ne sont pas convertis.\n",
     "", ""},
    {latin1_vers_tex,
     "Converts the fifteen characters à â ç è é ê ë î ï ô ù û ü £ § of French\n"
     "text in ISO 8859-1 (Latin-1) to TeX accent commands. Every other byte is\n"
     "copied as it is: «, », É and ° are not converted.\n",
     "Convertit en commandes d'accent TeX les quinze caractères à â ç è é ê ë î\n"
     "ï ô ù û ü £ § d'un texte français codé en ISO 8859-1 (Latin-1). Les autres\n"
     "octets sont recopiés tels quels : «\u00A0», É et ° ne sont pas convertis.\n",
     "", ""},
    {latin1_vers_utf8,
     "Converts only the fifteen characters à â ç è é ê ë î ï ô ù û ü £ § of\n"
     "French text from ISO 8859-1 (Latin-1) to UTF-8. Every other byte is copied\n"
     "as it is: «, », É and ° are not converted.\n"
     "To convert every Latin-1 character: iconv -f latin1 -t utf-8\n",
     "Ne convertit en UTF-8 que les quinze caractères à â ç è é ê ë î ï ô ù û ü £ §\n"
     "d'un texte français codé en ISO 8859-1 (Latin-1). Les autres octets sont\n"
     "recopiés tels quels : «\u00A0», É et ° ne sont pas convertis.\n"
     "Pour convertir tous les caractères Latin-1 : iconv -f latin1 -t utf-8\n",
     "; if bytes are left in Latin-1 (such as É or °), a line on\n"
     "     standard error counts them: the output is then not UTF-8",
     " ; si des octets sont laissés en Latin-1 (comme É\n"
     "     ou °), une ligne sur l'erreur standard les compte : la sortie n'est\n"
     "     alors pas en UTF-8"},
    {utf8_vers_latin1,
     "Converts only the fifteen characters à â ç è é ê ë î ï ô ù û ü £ § of\n"
     "French text from UTF-8 to ISO 8859-1 (Latin-1). Every other character is\n"
     "copied as it is, in UTF-8: «, », É and ° are not converted.\n"
     "To convert every Latin-1 character: iconv -f utf-8 -t latin1\n",
     "Ne convertit en ISO 8859-1 (Latin-1) que les quinze caractères à â ç è é ê\n"
     "ë î ï ô ù û ü £ § d'un texte français codé en UTF-8. Les autres caractères\n"
     "sont recopiés tels quels, en UTF-8 : «\u00A0», É et ° ne sont pas convertis.\n"
     "Pour convertir tous les caractères Latin-1 : iconv -f utf-8 -t latin1\n",
     "; if characters are left in UTF-8, a line on standard error\n"
     "     counts them: the output is then not Latin-1",
     " ; si des caractères sont laissés en UTF-8, une ligne\n"
     "     sur l'erreur standard les compte : la sortie n'est alors pas en Latin-1"},
    {tex_vers_utf8,
     "Converts the TeX accent commands of French text to UTF-8: every one that\n"
     "LaTeX reads as a letter (such as \\'e, \\c c, \\oe). Every other byte is\n"
     "copied as it is.\n",
     "Convertit en UTF-8 les commandes d'accent TeX d'un texte français : toutes\n"
     "celles que LaTeX lit comme une lettre (comme \\'e, \\c c, \\oe). Les autres\n"
     "octets sont recopiés tels quels.\n",
     "; if the input holds bytes that are not UTF-8, a line on\n"
     "     standard error counts them: the output then mixes two encodings",
     " ; si l'entrée contient des octets hors UTF-8, une\n"
     "     ligne sur l'erreur standard les compte : la sortie mêle alors deux\n"
     "     codages"},
    {tex_vers_latin1,
     "Converts the TeX accent commands of French text to ISO 8859-1 (Latin-1):\n"
     "every one that LaTeX reads as a Latin-1 letter (such as \\'e, \\c c, \\ae).\n"
     "Every other command, and every other byte, is copied as it is.\n",
     "Convertit en ISO 8859-1 (Latin-1) les commandes d'accent TeX d'un texte\n"
     "français : toutes celles que LaTeX lit comme une lettre de Latin-1 (comme\n"
     "\\'e, \\c c, \\ae). Les autres commandes et les autres octets sont recopiés\n"
     "tels quels.\n",
     "; if characters are left in UTF-8, a line on standard error\n"
     "     counts them: the output is then not Latin-1",
     " ; si des caractères sont laissés en UTF-8, une ligne\n"
     "     sur l'erreur standard les compte : la sortie n'est alors pas en Latin-1"},
};
// clang-format on

const presentation& presentation_de(sens s)
{
    // Both ends must match, as several rows share one of them: two read UTF-8 and two read TeX.
    for (const presentation& p : presentations)
        if (p.s.lu == s.lu && p.s.ecrit == s.ecrit)
            return p;
    // A direction with no row gets the first one, UTF-8 to TeX. A new direction needs its own row,
    // or its help will describe that conversion.
    return presentations[0];
}

// The text with each "{mot}" replaced by what `valeurs` gives for it.
struct valeur {
    // The word without its braces; the search checks them itself.
    const char* mot;
    const char* texte;
};

// The array is taken by reference so that its length is deduced: a value added to the caller's
// list is searched with no count to update.
template <std::size_t n>
std::string remplir(const char* modele, const valeur (&valeurs)[n])
{
    std::string texte;
    // One pass over the template. What is inserted goes to the result and is not scanned again, so
    // a brace inside a value stays as it is.
    for (const char* p = modele; *p != '\0'; ++p) {
        const valeur* trouvee = nullptr;
        // The closing brace is checked as well as the word, so a word that merely begins a longer
        // one does not match. Reading that byte stays within the text: the comparison has just
        // matched every byte before it.
        if (*p == '{')
            for (const valeur& v : valeurs)
                if (std::strncmp(p + 1, v.mot, std::strlen(v.mot)) == 0
                    && p[1 + std::strlen(v.mot)] == '}')
                    trouvee = &v;
        // An ordinary character, or a brace that opens no known word, is copied alone, and the
        // scan resumes at the next one.
        if (trouvee == nullptr) {
            texte += *p;
            continue;
        }
        texte += trouvee->texte;
        // Stops on the closing brace, which the loop's own step then passes. For "{outil}", the
        // word has 5 letters: p moves by 6 to the brace, then by 1 beyond it.
        p += std::strlen(trouvee->mot) + 1;
    }
    return texte;
}

// Writes the text and closes standard output, so that a full disk or a
// closed descriptor is told.
bool ecrire_et_fermer(const std::string& texte)
{
    const bool ecrit = std::fwrite(texte.data(), 1, texte.size(), stdout) == texte.size();
    // The close comes first in the condition so that it runs even after a short write. It also
    // flushes what is still buffered, so a full disk may show only here. The caller reads errno
    // after a false result.
    return std::fclose(stdout) == 0 && ecrit;
}

// "fr", "fr_FR.UTF-8", "fr_CA", "fr@euro", but not "fry" or "C".
bool nomme_le_francais(const char* locale)
{
    // The third byte is read only once the first two have matched, so a shorter name is not read
    // past its end. In "fry" it is "y", neither the end nor a separator, and the name is refused.
    return std::strncmp(locale, "fr", 2) == 0
           && (locale[2] == '\0' || std::strchr("_.@", locale[2]) != nullptr);
}

}  // namespace

// Returns constant text and allocates nothing, which the failure path relies on to report that
// memory ran out. The help page shows these lines too, so a change here alters both.
const char* message_d_echec(int statut)
{
    if (statut == statut_arguments)
        return "Il manque le nom du fichier";
    if (statut == statut_source)
        return "Le fichier source est inexistant";
    // Every status other than those two is told as a failure of the output.
    return "Le fichier image ne peut etre ecrit";
}

bool locale_francaise()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* valeur = std::getenv(variable);
        // The first variable with a value settles the answer, even when it is not French: LC_ALL=C
        // with LANG=fr_FR.UTF-8 gives English. An empty one is passed over as if unset.
        if (valeur != nullptr && *valeur != '\0')
            return nomme_le_francais(valeur);
    }
    return false;
}

// The language is the caller's choice. Building the text allocates, so this can throw; the run
// catches it and ends with the status of a failed output.
bool afficher_aide(const outil_decrit& outil, bool francais)
{
    const presentation& p = presentation_de(outil.s);
    // The three failure lines are French on the English page too, since that is how they are
    // printed whatever the locale.
    const valeur valeurs[] = {
        {"outil", outil.nom},
        {"objet", francais ? p.objet_francais : p.objet_anglais},
        {"avis", francais ? p.avis_francais : p.avis_anglais},
        {"suffixe", outil.extension},
        {"manque", message_d_echec(statut_arguments)},
        {"source", message_d_echec(statut_source)},
        {"sortie", message_d_echec(statut_sortie)},
    };
    return ecrire_et_fermer(remplir(francais ? aide_francaise : aide_anglaise, valeurs));
}

// The same line in both languages, so no locale is asked for: the tool's name, the fixed word in
// parentheses, then the version.
bool afficher_version(const outil_decrit& outil)
{
    return ecrire_et_fermer(std::string(outil.nom) + " (convertisseurs) " + outil.version + "\n");
}
