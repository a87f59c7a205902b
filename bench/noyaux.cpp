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
                convertir_bloc(bloc.data(), bloc.data() + n, sortie.data(), t, &attente);
            duree += horloge::now() - debut;
            if (o < sortie.data())
                std::abort();
        }
        meilleur = std::min(meilleur, std::chrono::duration<double>(duree).count());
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
        const std::vector<unsigned char> entree{std::istreambuf_iterator<char>(fichier),
                                                std::istreambuf_iterator<char>()};
        tables_conversion t;
        construire(t, outil.s);
        // The kernels may read and write that far past the end.
        std::vector<unsigned char> bloc(taille_bloc_par_defaut + marge_lecture);
        std::vector<unsigned char> sortie(taille_bloc_par_defaut * t.croissance + marge_ecriture);
        for (noyau n : tous_les_noyaux) {
            if (!noyau_disponible(n))
                continue;
            const double secondes = mesurer(pour(n, outil.s), t, entree, bloc, sortie);
            std::printf("%s %s %.2f\n", outil.nom, nom_du_noyau(n), entree.size() / secondes / 1e9);
        }
        return 0;
    }
    std::fputs("usage: noyaux TOOL FILE\n", stderr);
    return 2;
}
