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
  FILE       write the converted copy to FILE{suffixe}, beside it; a previous
             output is replaced only once the new one is whole, and FILE is
             never changed
  -          read standard input and write standard output
  --         end the options: '-- -' converts the file named -
  --help     print this help and exit
  --version  print the version and exit

Exit status; on failure, a line on standard output (on standard error
with -), and the path and the reason on standard error:
  0  converted{avis}
  1  not exactly one FILE:
       {manque}
  2  the input cannot be opened or read:
       {source}
  3  the output cannot be opened or written, or memory ran out:
       {sortie}

Full documentation: man {outil}
)";

const char aide_francaise[] = R"(Usage : {outil} FICHIER
   ou : {outil} -
   ou : {outil} --help | --version
{objet}
  FICHIER    écrire la copie convertie dans FICHIER{suffixe}, à côté de lui ;
             une sortie précédente n'est remplacée qu'une fois la nouvelle
             complète, et FICHIER n'est jamais modifié
  -          lire l'entrée standard et écrire sur la sortie standard
  --         finir les options : « -- - » convertit le fichier nommé -
  --help     afficher cette aide et terminer
  --version  afficher la version et terminer

Code de retour ; en cas d'échec, une ligne sur la sortie standard (sur
l'erreur standard avec -), et le chemin et la raison sur l'erreur standard :
  0  converti{avis}
  1  pas exactement un FICHIER :
       {manque}
  2  l'entrée ne peut être ouverte ou lue :
       {source}
  3  la sortie ne peut être ouverte ou écrite, ou la mémoire manque :
       {sortie}

Documentation complète : man {outil}
)";

// What the tool converts, which decides the choice of a tool: the
// converters between UTF-8 and Latin-1 only the fifteen, so they point to
// the command that converts every character.
// clang-format off
const char* objet(sens s, bool francais)
{
    if (s.lu == codage::tex && s.ecrit == codage::utf8)
        return francais
            ? "Convertit en UTF-8 les commandes d'accent TeX d'un texte français : toutes\n"
              "celles que LaTeX lit comme une lettre. Les autres octets sont recopiés\n"
              "tels quels.\n"
            : "Converts the TeX accent commands of French text to UTF-8: every one that\n"
              "LaTeX reads as a letter. Every other byte is copied as it is.\n";
    if (s.lu == codage::tex)
        return francais
            ? "Convertit en ISO 8859-1 (Latin-1) les commandes d'accent TeX d'un texte\n"
              "français : toutes celles qui donnent une lettre de Latin-1. Les autres\n"
              "octets sont recopiés tels quels.\n"
            : "Converts the TeX accent commands of French text to ISO 8859-1 (Latin-1):\n"
              "every one that gives a Latin-1 letter. Every other byte is copied as it is.\n";
    if (s.ecrit == codage::tex)
        return francais
            ? "Écrit en commandes d'accent TeX les quinze caractères à â ç è é ê ë î ï ô ù\n"
              "û ü £ § d'un texte français en {lu}.\n"
              "Les autres octets sont recopiés tels quels.\n"
            : "Writes the fifteen characters à â ç è é ê ë î ï ô ù û ü £ § of French text\n"
              "in {lu} as TeX accent commands.\n"
              "Every other byte is copied as it is.\n";
    if (s.lu == codage::latin1)
        return francais
            ? "Convertit en UTF-8 un texte français en ISO 8859-1 (Latin-1), mais seulement\n"
              "les quinze caractères à â ç è é ê ë î ï ô ù û ü £ §. Les autres octets sont\n"
              "recopiés tels quels : «\u00A0», É et ° ne sont pas convertis.\n"
              "Pour convertir tous les caractères Latin-1 : iconv -f latin1 -t utf-8\n"
            : "Converts French text from ISO 8859-1 (Latin-1) to UTF-8, but only the\n"
              "fifteen characters à â ç è é ê ë î ï ô ù û ü £ §. Every other byte is\n"
              "copied as it is: «, », É and ° are not converted.\n"
              "For every Latin-1 character: iconv -f latin1 -t utf-8\n";
    return francais
        ? "Convertit en ISO 8859-1 (Latin-1) un texte français en UTF-8, mais seulement\n"
          "les quinze caractères à â ç è é ê ë î ï ô ù û ü £ §. Les autres caractères\n"
          "restent en UTF-8 : «\u00A0», É et ° ne sont pas convertis.\n"
          "Pour convertir tous les caractères Latin-1 : iconv -f utf-8 -t latin1\n"
        : "Converts French text from UTF-8 to ISO 8859-1 (Latin-1), but only the\n"
          "fifteen characters à â ç è é ê ë î ï ô ù û ü £ §. Every other character\n"
          "stays in UTF-8: «, », É and ° are not converted.\n"
          "For every Latin-1 character: iconv -f utf-8 -t latin1\n";
}
// clang-format on

// The line on standard error after a run whose output is not all in its
// encoding, where the tool writes one.
const char* avis(sens s, bool francais)
{
    if (s.ecrit == codage::tex)
        return "";
    const bool latin1 = s.ecrit == codage::latin1;
    if (francais)
        return latin1 ? " ; si la sortie n'est pas entièrement en Latin-1, une ligne\n"
                        "     sur l'erreur standard le dit et compte ce qui n'a pas été converti"
                      : " ; si la sortie n'est pas entièrement en UTF-8, une ligne\n"
                        "     sur l'erreur standard le dit et compte ce qui n'a pas été converti";
    return latin1 ? "; where the output is not all Latin-1, a line on standard\n"
                    "     error says so and counts what was left as it was"
                  : "; where the output is not all UTF-8, a line on standard\n"
                    "     error says so and counts what was left as it was";
}

const char* nom_du_codage(codage c, bool francais)
{
    switch (c) {
    case codage::latin1:
        return "ISO 8859-1 (Latin-1)";
    case codage::utf8:
        return "UTF-8";
    case codage::tex:
        break;
    }
    return francais ? "commandes d'accent TeX" : "TeX accent commands";
}

// The text with each "{mot}" replaced by what `valeurs` gives for it.
struct valeur {
    const char* mot;
    const char* texte;
};

template <std::size_t n>
std::string remplir(const char* modele, const valeur (&valeurs)[n])
{
    std::string texte;
    for (const char* p = modele; *p != '\0'; ++p) {
        const valeur* trouvee = nullptr;
        if (*p == '{')
            for (const valeur& v : valeurs)
                if (std::strncmp(p + 1, v.mot, std::strlen(v.mot)) == 0
                    && p[1 + std::strlen(v.mot)] == '}')
                    trouvee = &v;
        if (trouvee == nullptr) {
            texte += *p;
            continue;
        }
        texte += trouvee->texte;
        p += std::strlen(trouvee->mot) + 1;
    }
    return texte;
}

// Writes the text and closes standard output, so that a full disk or a
// closed descriptor is told.
bool ecrire_et_fermer(const std::string& texte)
{
    const bool ecrit = std::fwrite(texte.data(), 1, texte.size(), stdout) == texte.size();
    return std::fclose(stdout) == 0 && ecrit;
}

// "fr", "fr_FR.UTF-8", "fr_CA", "fr@euro", but not "fry" or "C".
bool nomme_le_francais(const char* locale)
{
    return std::strncmp(locale, "fr", 2) == 0
           && (locale[2] == '\0' || std::strchr("_.@", locale[2]) != nullptr);
}

}  // namespace

const char* message_d_echec(int statut)
{
    if (statut == statut_arguments)
        return "Il manque le nom du fichier";
    if (statut == statut_source)
        return "Le fichier source est inexistant";
    return "Le fichier image ne peut etre ecrit";
}

bool locale_francaise()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* valeur = std::getenv(variable);
        if (valeur != nullptr && *valeur != '\0')
            return nomme_le_francais(valeur);
    }
    return false;
}

bool afficher_aide(const outil_decrit& outil, bool francais)
{
    // The paragraphs first, whose own words in braces the later rows fill.
    const valeur paragraphes[] = {
        {"objet", objet(outil.s, francais)},
        {"avis", avis(outil.s, francais)},
    };
    const std::string modele = remplir(francais ? aide_francaise : aide_anglaise, paragraphes);
    const valeur valeurs[] = {
        {"outil", outil.nom},
        {"lu", nom_du_codage(outil.s.lu, francais)},
        {"ecrit", nom_du_codage(outil.s.ecrit, francais)},
        {"suffixe", outil.extension},
        {"manque", message_d_echec(statut_arguments)},
        {"source", message_d_echec(statut_source)},
        {"sortie", message_d_echec(statut_sortie)},
    };
    return ecrire_et_fermer(remplir(modele.c_str(), valeurs));
}

bool afficher_version(const outil_decrit& outil)
{
    return ecrire_et_fermer(std::string(outil.nom) + " (convertisseurs) " + outil.version + "\n");
}
