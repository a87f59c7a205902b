// Runs a conversion on in-memory streams.
#ifndef MEMOIRE_H
#define MEMOIRE_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "moteur.h"
#include "noyaux.h"

// Feeds `entree` to `convertir` as a readable stream and returns all it wrote to a second, growing
// stream. Both streams are closed here, so `convertir` must leave them open.
template <typename Conversion>
std::string en_memoire(const std::string& entree, Conversion convertir)
{
    // fmemopen takes a pointer to non-const memory, which `entree` cannot give; the copy must
    // outlive `f`.
    std::string copie = entree;
    std::FILE* f = fmemopen(copie.data(), copie.size(), "rb");
    char* donnees = nullptr;
    std::size_t taille = 0;
    std::FILE* g = open_memstream(&donnees, &taille);
    if (f == nullptr || g == nullptr)
        std::abort();
    convertir(f, g);
    std::fclose(f);
    // Closing flushes the stream and settles `donnees` and `taille`; read before this, they could
    // miss buffered output.
    std::fclose(g);
    // Built from the length, so zero bytes in the output are kept.
    std::string sortie(donnees, taille);
    std::free(donnees);
    return sortie;
}

// The kernel the tests use where they name none: CONVERTISSEURS_NOYAU
// (portable, sse2, avx2 or avx512) when it is set, else the one the tools would pick.
inline noyau noyau_des_tests()
{
    const char* nom = std::getenv("CONVERTISSEURS_NOYAU");
    if (nom == nullptr)
        return meilleur_noyau();
    for (const noyau& n : tous_les_noyaux)
        if (std::strcmp(nom, n.nom) == 0) {
            // Aborts rather than fall back, so a run never tests a kernel other than the one
            // named.
            if (!n.disponible()) {
                std::fprintf(stderr, "kernel %s cannot run here\n", nom);
                std::abort();
            }
            return n;
        }
    std::fprintf(stderr, "no kernel is named %s\n", nom);
    std::abort();
}

// The default kernel is chosen anew at each call, and the temporary bound to `n` lasts until the
// call returns.
inline std::string par_blocs(sens s, const std::string& entree,
                             std::size_t taille_bloc = taille_bloc_par_defaut,
                             const noyau& n = noyau_des_tests())
{
    return en_memoire(
        entree, [&](std::FILE* f, std::FILE* g) { convertir_par_blocs(f, g, s, taille_bloc, n); });
}

inline std::string un_a_un(sens s, const std::string& entree)
{
    return en_memoire(entree,
                      [&](std::FILE* f, std::FILE* g) { convertir_octet_par_octet(f, g, s); });
}

#endif
