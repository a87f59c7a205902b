// What the block loop and its kernels share: the conversion tables, the
// kernels, and the plain scalar loop over a block. Each kernel converts a
// block in memory; all of them must write exactly what the one-byte loop
// writes.
#ifndef NOYAUX_H
#define NOYAUX_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "accents.h"
#include "marges.h"
#include "octets.h"
#include "processeur.h"
#include "reperage.h"
#include "sens.h"

// What one input byte, or one pair, becomes. Always copied whole, so that a
// form costs one fixed-size copy and no branch on its length.
struct sortie_fixe {
    unsigned char octets[14];
    unsigned char fermee;  // where not 0, the closed form's index in tables_conversion::fermees
    unsigned char longueur;
};

struct tables_conversion {
    sortie_fixe seul[256];     // a byte taken on its own
    sortie_fixe paire[2][64];  // [C2 or C3][continuation byte - 80]
    // The closed forms of î and ï (from 1 on), written where a blank or the
    // end of the input follows the letter.
    sortie_fixe fermees[nombre_accents + 1];
    std::size_t croissance;  // most bytes written for one byte read
};

void construire(tables_conversion& t, sens s);

// The bytes of row a in the form c.
std::string_view forme(const accent& a, codage c);

// C2 gives 0, C3 gives 1.
inline std::size_t indice_tete(unsigned char tete)
{
    return tete & 1;
}

inline std::size_t indice_suite(unsigned char suite)
{
    return suite & 0x3F;
}

// Converts [p, fin) into o and returns the end of what it wrote; it reads
// and writes past the ends within the slack of marges.h. Unless the block is
// the input's last (dernier), what ends it may not be judged yet: a lead
// byte, which the next block's first byte may complete, and î or ï, whose
// TeX form waits for the byte after it. *attente is then set to the
// first of those bytes, at most plus_longue_attente, which are left
// unconverted; otherwise *attente is fin.
using noyau_bloc = unsigned char* (*)(const unsigned char* p, const unsigned char* fin,
                                      unsigned char* o, const tables_conversion& t,
                                      const unsigned char** attente, bool dernier);
constexpr std::size_t plus_longue_attente = 2;

// The entry to write for e where the byte `suivant` (or aucun_suivant)
// follows its letter: its closed form where it has one and that byte is a
// blank.
inline const sortie_fixe* forme_devant(const sortie_fixe* e, const tables_conversion& t,
                                       int suivant)
{
    return e->fermee != 0 && suivi_d_un_blanc(suivant) ? &t.fermees[e->fermee] : e;
}

// A kernel: its name (which CONVERTISSEURS_NOYAU takes in the tests), whether
// this processor runs it, its function for a direction, and its search and
// its mask, its first stage in text and its search in math for the TeX
// decoder (reperage.h).
struct noyau {
    const char* nom;
    bool (*disponible)();
    noyau_bloc (*pour)(sens s);
    chercheur chercher;
    masqueur masquer;
    repereur reperer;
    chercheur_math chercher_math;
};

bool toujours_disponible();
noyau_bloc noyau_portable(sens s);
#ifdef CONVERTISSEURS_X86_64
noyau_bloc noyau_sse2(sens s);
noyau_bloc noyau_avx2(sens s);
#endif
#ifdef CONVERTISSEURS_AVX512
noyau_bloc noyau_avx512(sens s);
#endif

// The kernels of this build, from the slowest to the fastest. Every build
// has the portable one; x86-64 builds have SSE2, which every x86-64
// processor runs, AVX2, where the processor has it, and AVX-512 (its own
// block converters and the TeX decoder's first stage, AVX2's TeX searches and
// masks), where it has that too.
inline constexpr noyau tous_les_noyaux[] = {
    {"portable", toujours_disponible, noyau_portable, chercher_par_mots, masque_par_mots,
     reperer_par_mots, chercher_math_par_mots},
#ifdef CONVERTISSEURS_X86_64
    {"sse2", toujours_disponible, noyau_sse2, chercher_sse2, masque_sse2, reperer_sse2,
     chercher_math_sse2},
    {"avx2", avx2_disponible, noyau_avx2, chercher_avx2, masque_avx2, reperer_avx2,
     chercher_math_avx2},
#endif
#ifdef CONVERTISSEURS_AVX512
    {"avx512", avx512_disponible, noyau_avx512, chercher_avx2, masque_avx2, reperer_avx512,
     chercher_math_avx2},
#endif
};

// The kernels this processor runs, from the slowest to the fastest, and the
// fastest of them, which the tools use.
std::vector<noyau> noyaux_disponibles();
noyau meilleur_noyau();

// Copies the word of 8 bytes at p to o. Where it holds a byte 80 to FF, p and
// o are left at the first of them, and the run of ASCII ends there.
inline bool copier_un_mot(const unsigned char*& p, unsigned char*& o)
{
    std::uint64_t mot;
    std::memcpy(&mot, p, 8);
    std::memcpy(o, &mot, 8);
    const std::uint64_t hauts = mot & 0x8080808080808080u;
    if (hauts == 0) {
        p += 8;
        o += 8;
        return false;
    }
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    const auto n = static_cast<std::size_t>(__builtin_ctzll(hauts) / 8);
#else
    const auto n = static_cast<std::size_t>(__builtin_clzll(hauts) / 8);
#endif
    p += n;
    o += n;
    return true;
}

// Copies the run of ASCII that starts at p, leaving p at the first byte 80 to
// FF, or at fin. The word that ends the run is stored whole, which the slack
// at the end of the output allows: the bytes past the run are overwritten
// next. Two words a turn, so that the end of the block is looked for once
// every 16 bytes.
inline void copier_ascii_par_mots(const unsigned char*& p, const unsigned char* fin,
                                  unsigned char*& o)
{
    while (fin - p >= 16)
        if (copier_un_mot(p, o) || copier_un_mot(p, o))
            return;
    while (p < fin && *p < 0x80)
        *o++ = *p++;
}

// The scalar loop over a block, which is the portable kernel and the end of
// every other: a run of ASCII at a time, then one byte or one pair through
// the tables, whose form is copied whole, past its end. Writing TeX
// (ecrit_tex), the byte after î or ï chooses its form; the other directions
// have no such form and skip the test. At the very end of the input, a lead
// byte stands for itself. The other kernels call this loop rather than take
// it in, which keeps their own loops small (bench/README.md).
template <bool lit_utf8, bool ecrit_tex>
[[gnu::noinline]] unsigned char*
convertir_bloc_scalaire(const unsigned char* p, const unsigned char* fin, unsigned char* o,
                        const tables_conversion& t, const unsigned char** attente, bool dernier)
{
    for (;;) {
        copier_ascii_par_mots(p, fin, o);
        if (p == fin)
            break;
        const unsigned char* const lettre = p;
        const unsigned char octet = *p;
        const sortie_fixe* e = &t.seul[octet];
        bool paire = false;
        if (lit_utf8 && est_octet_de_tete(octet)) {
            if (fin - p < 2 && !dernier)
                break;
            paire = fin - p >= 2 && est_octet_de_suite(p[1]);
            if (paire)
                e = &t.paire[indice_tete(octet)][indice_suite(p[1])];
        }
        p += paire ? 2 : 1;
        if (ecrit_tex && e->fermee != 0) {
            if (p == fin && !dernier) {
                p = lettre;
                break;
            }
            e = forme_devant(e, t, p == fin ? aucun_suivant : *p);
        }
        std::memcpy(o, e, sizeof *e);
        o += e->longueur;
    }
    *attente = p;
    return o;
}

#endif
