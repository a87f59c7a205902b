// The speed of each kernel in memory, with no file system in the way: the
// file given is converted block by block, as the tools do, several times
// over, and the best pass is kept.
// Usage: noyaux TOOL FILE
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "noyaux.h"

namespace {

noyau_bloc pour(noyau n, sens s)
{
    switch (n) {
#ifdef CONVERTISSEURS_X86_64
    case noyau::avx2:
        return noyau_avx2(s);
    case noyau::sse2:
        return noyau_sse2(s);
#endif
    default:
        return noyau_portable(s);
    }
}

// Seconds for the best of several passes over the whole input.
double mesurer(noyau_bloc convertir_bloc, const tables_conversion& t,
               const std::vector<unsigned char>& entree, std::size_t taille,
               std::vector<unsigned char>& sortie)
{
    double meilleur = 1e9;
    for (int passe = 0; passe < 7; ++passe) {
        const auto debut = std::chrono::steady_clock::now();
        unsigned char* o = sortie.data();
        for (std::size_t p = 0; p < taille; p += taille_bloc_par_defaut) {
            const std::size_t n = std::min(taille_bloc_par_defaut, taille - p);
            const unsigned char* attente = nullptr;
            // Each block's output overwrites the last, as it would once written.
            o = convertir_bloc(entree.data() + p, entree.data() + p + n, sortie.data(), t,
                               &attente);
        }
        const std::chrono::duration<double> duree = std::chrono::steady_clock::now() - debut;
        meilleur = std::min(meilleur, duree.count());
        if (o < sortie.data())
            std::abort();
    }
    return meilleur;
}

}  // namespace

int main(int argc, char* argv[])
{
    const struct {
        const char* nom;
        sens s;
    } outils[] = {{"unicode-escaper", utf8_vers_tex},
                  {"latin-escaper", latin1_vers_tex},
                  {"latin-widener", latin1_vers_utf8},
                  {"unicode-narrower", utf8_vers_latin1}};
    if (argc != 3) {
        std::fputs("usage: noyaux TOOL FILE\n", stderr);
        return 2;
    }
    for (const auto& outil : outils) {
        if (std::strcmp(argv[1], outil.nom) != 0)
            continue;
        std::ifstream fichier(argv[2], std::ios::binary);
        std::vector<unsigned char> entree{std::istreambuf_iterator<char>(fichier),
                                          std::istreambuf_iterator<char>()};
        const std::size_t taille = entree.size();
        entree.resize(taille + marge_lecture);  // the kernels may read that far past the end
        tables_conversion t;
        construire(t, outil.s);
        std::vector<unsigned char> sortie(taille_bloc_par_defaut * t.croissance + marge_ecriture);
        for (noyau n : tous_les_noyaux) {
            if (!noyau_disponible(n))
                continue;
            const double secondes = mesurer(pour(n, outil.s), t, entree, taille, sortie);
            std::printf("%s %s %.2f\n", outil.nom, nom_du_noyau(n), taille / secondes / 1e9);
        }
        return 0;
    }
    std::fputs("usage: noyaux TOOL FILE\n", stderr);
    return 2;
}
