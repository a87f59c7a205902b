// Finding the next byte that the TeX decoder must look at: one of five
// given bytes, as many bytes at a time as the processor allows. Every
// kernel returns what the plain byte loop returns.
#ifndef REPERAGE_H
#define REPERAGE_H

#include <cstdint>

#include "processeur.h"
#include "vocabulaire_tex.h"

// The bytes looked for; the same byte may stand in several places.
struct cibles {
    unsigned char octets[5];
};

// The first byte of [p, fin) that is one of c, or fin. Reads nothing past
// fin.
using chercheur = const unsigned char* (*)(const unsigned char* p, const unsigned char* fin,
                                           const cibles& c);

// The plain loop, one byte at a time: the model of the others.
const unsigned char* chercher_octet_par_octet(const unsigned char* p, const unsigned char* fin,
                                              const cibles& c);

// The searches of the kernels (noyaux.h lists them): a word of eight bytes at
// a time on any processor, 64 bytes at a time with SSE2 and with AVX2.
const unsigned char* chercher_par_mots(const unsigned char* p, const unsigned char* fin,
                                       const cibles& c);
#ifdef CONVERTISSEURS_X86_64
const unsigned char* chercher_sse2(const unsigned char* p, const unsigned char* fin,
                                   const cibles& c);
const unsigned char* chercher_avx2(const unsigned char* p, const unsigned char* fin,
                                   const cibles& c);
#endif

// The bytes that matter in text, outside comments, verbatim and math: a bit
// for each of the 64 bytes at p that is a backslash, a brace that opens, a
// `%`, `[`, `]` or `$`, bit i for p[i]. The decoder's fast path iterates these bits,
// one window at a time.
constexpr unsigned char octets_du_texte[] = {'\\', '{', '%', '[', ']', '$'};

// What a window of 64 bytes holds: the bytes that matter in text, and among
// them the backslashes that start a command that stays and the braces that
// open and stay, as symbole_qui_reste, mot_qui_reste and accolade_qui_reste
// (vocabulaire_tex.h) say (bit i for p[i]).
// The kernels' masks read the 66 bytes at p.
struct masques {
    std::uint64_t octets;
    std::uint64_t restent;
};
using masqueur = masques (*)(const unsigned char* p);

// Among the backslashes of `mots` (bit i for p[i]), each followed by a
// letter that starts a word of the list, those whose first two bytes start
// none, as mot_qui_reste says of a letter: the kernels' masks find the
// others by their first byte alone, and look these up one at a time.
inline std::uint64_t mots_qui_restent(const unsigned char* p, std::uint64_t mots)
{
    std::uint64_t restent = 0;
    while (mots != 0) {
        const auto i = static_cast<unsigned>(__builtin_ctzll(mots));
        mots &= mots - 1;
        restent |= std::uint64_t{!commence_un_mot(p[i + 1], p[i + 2])} << i;
    }
    return restent;
}

// The plain loop, the model of the others, and the masks of the kernels
// (noyaux.h lists them): eight bytes at a time, which finds no command that
// stays (each goes through the decoder's step-by-step code), and 16 or 32
// with SSE2 and AVX2.
masques masque_octet_par_octet(const unsigned char* p);
masques masque_par_mots(const unsigned char* p);
#ifdef CONVERTISSEURS_X86_64
masques masque_sse2(const unsigned char* p);
masques masque_avx2(const unsigned char* p);
#endif

#endif
