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
Converts French text from {lu} to {ecrit}.

  FILE       write the converted copy to FILE{suffixe}, beside it; a previous
             output is replaced only once the new one is whole, and FILE is
             never changed
  -          read standard input and write standard output
  --         end the options: '-- -' converts the file named -
  --help     print this help and exit
  --version  print the version and exit

Exit status; on failure, a line on standard output (on standard error
with -), and the path and the reason on standard error:
  0  converted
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
Convertit un texte français de {lu} en {ecrit}.

  FICHIER    écrire la copie convertie dans FICHIER{suffixe}, à côté de lui ;
             une sortie précédente n'est remplacée qu'une fois la nouvelle
             complète, et FICHIER n'est jamais modifié
  -          lire l'entrée standard et écrire sur la sortie standard
  --         finir les options : « -- - » convertit le fichier nommé -
  --help     afficher cette aide et terminer
  --version  afficher la version et terminer

Code de retour ; en cas d'échec, une ligne sur la sortie standard (sur
l'erreur standard avec -), et le chemin et la raison sur l'erreur standard :
  0  converti
  1  pas exactement un FICHIER :
       {manque}
  2  l'entrée ne peut être ouverte ou lue :
       {source}
  3  la sortie ne peut être ouverte ou écrite, ou la mémoire manque :
       {sortie}

Documentation complète : man {outil}
)";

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
    const valeur valeurs[] = {
        {"outil", outil.nom},
        {"lu", nom_du_codage(outil.s.lu, francais)},
        {"ecrit", nom_du_codage(outil.s.ecrit, francais)},
        {"suffixe", outil.extension},
        {"manque", message_d_echec(statut_arguments)},
        {"source", message_d_echec(statut_source)},
        {"sortie", message_d_echec(statut_sortie)},
    };
    return ecrire_et_fermer(remplir(francais ? aide_francaise : aide_anglaise, valeurs));
}

bool afficher_version(const outil_decrit& outil)
{
    return ecrire_et_fermer(std::string(outil.nom) + " (convertisseurs) " + outil.version + "\n");
}
