// Runs a conversion on in-memory streams.
#ifndef MEMOIRE_H
#define MEMOIRE_H

#include <cstdio>
#include <cstdlib>
#include <string>

#include "moteur.h"

template <typename Conversion>
std::string en_memoire(const std::string& entree, Conversion convertir)
{
    std::string copie = entree;
    std::FILE* f = fmemopen(copie.data(), copie.size(), "rb");
    char* donnees = nullptr;
    std::size_t taille = 0;
    std::FILE* g = open_memstream(&donnees, &taille);
    if (f == nullptr || g == nullptr)
        std::abort();
    convertir(f, g);
    std::fclose(f);
    std::fclose(g);
    std::string sortie(donnees, taille);
    std::free(donnees);
    return sortie;
}

inline std::string par_blocs(sens s, const std::string& entree,
                             std::size_t taille_bloc = taille_bloc_par_defaut)
{
    return en_memoire(
        entree, [&](std::FILE* f, std::FILE* g) { convertir_par_blocs(f, g, s, taille_bloc); });
}

inline std::string un_a_un(sens s, const std::string& entree)
{
    return en_memoire(entree,
                      [&](std::FILE* f, std::FILE* g) { convertir_octet_par_octet(f, g, s); });
}

#endif
