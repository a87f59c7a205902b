// What the filter form reads and writes, pipes of no known size read and
// written through streams, gives through the block loop the very bytes that
// a file of known size gives into a file, on every kernel the processor
// runs, for every conversion.
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>
#include <thread>

#include "hasard.h"
#include "lanceur.h"
#include "moteur.h"
#include "noyaux.h"

namespace {

constexpr sens les_six_sens[] = {utf8_vers_tex,    latin1_vers_tex, latin1_vers_utf8,
                                 utf8_vers_latin1, tex_vers_utf8,   tex_vers_latin1};

// The bytes that steer the conversions of characters, and TeX commands
// among them, which steer the decoders.
std::string entree_au_hasard(std::mt19937& hasard, std::size_t longueur)
{
    static const char* const commandes[] = {
        "\\'e",  "\\`{a}", "\\^\\i ",      "\\\"{\\i}", "\\c c", "\\pounds", "{\\S}",
        "\\oe ", "\\\\",   "\\verb|\\'e|", "%",         "{",     "}"};
    std::uniform_int_distribution<std::size_t> parmi(0, std::size(commandes) - 1);
    std::string texte;
    while (texte.size() < longueur) {
        texte += octets_au_hasard(hasard, 20);
        texte += commandes[parmi(hasard)];
    }
    texte.resize(longueur);
    return texte;
}

void ouvrir_sans_tampon(std::FILE* flux)
{
    if (flux == nullptr)
        std::abort();
    std::setvbuf(flux, nullptr, _IONBF, 0);
}

std::string de_fichier_a_fichier(const fs::path& dossier, const std::string& entree, sens s,
                                 const noyau& n)
{
    ecrire(dossier / "entree", entree);
    std::FILE* f = std::fopen((dossier / "entree").c_str(), "rb");
    std::FILE* g = std::fopen((dossier / "sortie").c_str(), "wb");
    ouvrir_sans_tampon(f);
    ouvrir_sans_tampon(g);
    convertir_par_blocs(f, g, s, taille_bloc_par_defaut, n);
    EXPECT_FALSE(std::ferror(f) || std::ferror(g));
    std::fclose(f);
    EXPECT_EQ(std::fclose(g), 0);
    return lire(dossier / "sortie");
}

// The input written into one pipe by a thread, the output read from another
// by a second thread, as a shell's pipeline would.
std::string de_tube_a_tube(const std::string& entree, sens s, const noyau& n)
{
    int amont[2];
    int aval[2];
    if (pipe(amont) != 0 || pipe(aval) != 0)
        std::abort();
    std::thread ecrivain([&] {
        for (std::size_t fait = 0; fait < entree.size();) {
            const ssize_t ecrits = write(amont[1], entree.data() + fait, entree.size() - fait);
            if (ecrits <= 0)
                break;
            fait += static_cast<std::size_t>(ecrits);
        }
        close(amont[1]);
    });
    std::string sortie;
    std::thread lecteur([&] {
        char tampon[4096];
        for (ssize_t lus; (lus = read(aval[0], tampon, sizeof tampon)) > 0;)
            sortie.append(tampon, static_cast<std::size_t>(lus));
        close(aval[0]);
    });
    std::FILE* f = fdopen(amont[0], "rb");
    std::FILE* g = fdopen(aval[1], "wb");
    ouvrir_sans_tampon(f);
    ouvrir_sans_tampon(g);
    convertir_par_blocs(f, g, s, taille_bloc_par_defaut, n);
    EXPECT_FALSE(std::ferror(f) || std::ferror(g));
    std::fclose(f);
    EXPECT_EQ(std::fclose(g), 0);
    ecrivain.join();
    lecteur.join();
    return sortie;
}

TEST(Filtre, PipesGiveTheBytesOfAFileOnEveryKernelForEveryConversion)
{
    const fs::path dossier = creer_dossier();
    std::mt19937 hasard(20261225);
    // Sizes about a block and a chunk of output, where a file of known size
    // and a pipe are read and sized differently.
    for (const std::size_t taille :
         {std::size_t{0}, std::size_t{1}, std::size_t{4097}, taille_bloc_par_defaut - 1,
          taille_bloc_par_defaut, taille_bloc_par_defaut + 1, std::size_t{600000}}) {
        const std::string entree = entree_au_hasard(hasard, taille);
        for (const noyau& n : noyaux_disponibles())
            for (const sens s : les_six_sens) {
                SCOPED_TRACE(std::string(n.nom) + ", " + std::to_string(taille) + " bytes, from "
                             + std::to_string(static_cast<int>(s.lu)) + " to "
                             + std::to_string(static_cast<int>(s.ecrit)));
                EXPECT_EQ(de_tube_a_tube(entree, s, n),
                          de_fichier_a_fichier(dossier, entree, s, n));
            }
    }
    fs::remove_all(dossier);
}

}  // namespace
