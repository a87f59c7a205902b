// The speed of each kernel in memory, with no file system in the way: the
// file given is converted block by block, as the tools do, several times
// over, and the best pass is kept. The unescapers' kernels are their TeX
// decoder on that kernel's search and masks. With `premier-etage` for TOOL,
// the speed of each kernel's first stage of that decoder alone, over every
// window of 64 bytes of the file in turn.
// Usage: debit-noyaux TOOL FILE
//        debit-noyaux premier-etage FILE
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "decodage_tex.h"
#include "moteur.h"
#include "noyaux.h"
#include "outils.h"

namespace {

// Seconds for the best of several passes over the whole input. Each block
// is first copied into a buffer of its own, as a read would put it, and only
// its conversion is timed.
double mesurer(noyau_bloc convertir_bloc, const tables_conversion& t,
               const std::vector<unsigned char>& entree, std::vector<unsigned char>& bloc,
               std::vector<unsigned char>& sortie)
{
    using horloge = std::chrono::steady_clock;
    double meilleur = 1e9;
    for (int passe = 0; passe < 5; ++passe) {
        horloge::duration duree{};
        for (std::size_t p = 0; p < entree.size(); p += taille_bloc_par_defaut) {
            const std::size_t n = std::min(taille_bloc_par_defaut, entree.size() - p);
            std::memcpy(bloc.data(), entree.data() + p, n);
            const unsigned char* attente = nullptr;
            const auto debut = horloge::now();
            const unsigned char* o =
                convertir_bloc(bloc.data(), bloc.data() + n, sortie.data(), t, &attente, false);
            duree += horloge::now() - debut;
            if (o < sortie.data())
                std::abort();
        }
        meilleur = std::min(meilleur, std::chrono::duration<double>(duree).count());
    }
    return meilleur;
}

// The same for the TeX decoder on kernel n: a new decoder for each pass,
// each block read after the bytes that the decoder holds back.
double mesurer_decodeur(codage ecrit, const noyau& n, const std::vector<unsigned char>& entree)
{
    using horloge = std::chrono::steady_clock;
    std::vector<unsigned char> bloc(portee_commande + taille_bloc_par_defaut + marge_decodage);
    std::vector<unsigned char> sortie(portee_commande + taille_bloc_par_defaut + marge_decodage);
    unsigned char* const debut = bloc.data() + portee_commande;
    double meilleur = 1e9;
    for (int passe = 0; passe < 5; ++passe) {
        decodeur_tex d(ecrit, n.chercher, n.reperer, n.chercher_math);
        horloge::duration duree{};
        for (std::size_t p = 0; p < entree.size(); p += taille_bloc_par_defaut) {
            const std::size_t lus = std::min(taille_bloc_par_defaut, entree.size() - p);
            std::memcpy(debut, entree.data() + p, lus);
            const auto top = horloge::now();
            const unsigned char* o = d.decoder(debut, lus, p + lus == entree.size(), sortie.data());
            duree += horloge::now() - top;
            if (o < sortie.data())
                std::abort();
        }
        meilleur = std::min(meilleur, std::chrono::duration<double>(duree).count());
    }
    return meilleur;
}

// The same for the first stage of kernel n alone, each window's carry
// passed to the next; what it marks is summed, so that none of it is left
// out.
double mesurer_premier_etage(const noyau& n, std::vector<unsigned char> entree)
{
    using horloge = std::chrono::steady_clock;
    const std::size_t fenetres = entree.size() / 64;
    entree.resize(entree.size() + 2);  // the two bytes past a window that it reads
    double meilleur = 1e9;
    std::uint64_t somme = 0;
    for (int passe = 0; passe < 5; ++passe) {
        std::uint64_t echappe = 0;
        const auto top = horloge::now();
        for (std::size_t k = 0; k < fenetres; ++k) {
            const reperes r = n.reperer(entree.data() + 64 * k, echappe);
            somme += r.a_lire ^ r.restent;
        }
        meilleur = std::min(meilleur, std::chrono::duration<double>(horloge::now() - top).count());
    }
    if (somme == 1)
        std::puts("");
    return meilleur;
}

}  // namespace

int main(int argc, char* argv[])
{
    const bool premier_etage = argc == 3 && std::strcmp(argv[1], "premier-etage") == 0;
    const sens* s = argc == 3 ? sens_de(argv[1]) : nullptr;
    if (s == nullptr && !premier_etage) {
        std::fputs("usage: debit-noyaux TOOL FILE\n       debit-noyaux premier-etage FILE\n",
                   stderr);
        return 2;
    }
    std::ifstream fichier(argv[2], std::ios::binary);
    const std::vector<unsigned char> entree{std::istreambuf_iterator<char>(fichier),
                                            std::istreambuf_iterator<char>()};
    if (premier_etage) {
        for (const noyau& n : noyaux_disponibles())
            std::printf("%s %s %.2f\n", argv[1], n.nom,
                        entree.size() / mesurer_premier_etage(n, entree) / 1e9);
        return 0;
    }
    tables_conversion t;
    construire(t, *s);
    // The kernels may read and write that far past the end.
    std::vector<unsigned char> bloc(taille_bloc_par_defaut + marge_lecture);
    std::vector<unsigned char> sortie(taille_bloc_par_defaut * t.croissance + marge_ecriture);
    for (const noyau& n : noyaux_disponibles()) {
        const double secondes = s->lu == codage::tex ? mesurer_decodeur(s->ecrit, n, entree)
                                                     : mesurer(n.pour(*s), t, entree, bloc, sortie);
        std::printf("%s %s %.2f\n", argv[1], n.nom, entree.size() / secondes / 1e9);
    }
    return 0;
}
