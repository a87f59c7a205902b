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

// For each byte, the letters that start a word of the list with that byte
// second, as commence_un_mot says, each by its six low bits (which tell the
// 52 apart): the look up of mots_qui_restent, one load by the second byte.
struct premieres_par_seconde {
    std::uint64_t lettres[256];
};

constexpr premieres_par_seconde faire_premieres_par_seconde()
{
    premieres_par_seconde t{};
    for (unsigned s = 0; s < 256; ++s)
        for (unsigned c = 'A'; c <= 'z'; ++c)
            if (est_lettre_ascii(static_cast<int>(c))
                && commence_un_mot(static_cast<unsigned char>(c), static_cast<unsigned char>(s)))
                t.lettres[s] |= std::uint64_t{1} << (c & 0x3F);
    return t;
}

constexpr premieres_par_seconde premieres_avant = faire_premieres_par_seconde();

// Each letter's bit says what commence_un_mot says, after every byte.
constexpr bool premieres_exactes()
{
    for (unsigned s = 0; s < 256; ++s)
        for (unsigned c = 'A'; c <= 'z'; ++c) {
            const auto lettre = static_cast<unsigned char>(c);
            const bool bit = ((premieres_avant.lettres[s] >> (c & 0x3F)) & 1) != 0;
            if (est_lettre_ascii(lettre)
                && bit != commence_un_mot(lettre, static_cast<unsigned char>(s)))
                return false;
        }
    return true;
}
static_assert(premieres_exactes());

// Among the backslashes of `mots` (bit i for p[i]), each followed by a
// letter, most often one that starts a word of the list, those whose first
// two bytes start none, as mot_qui_reste says of a letter: the kernels'
// masks find the others by their first byte alone, and look these up one
// at a time.
inline std::uint64_t mots_qui_restent(const unsigned char* p, std::uint64_t mots)
{
    std::uint64_t restent = 0;
    while (mots != 0) {
        const auto i = static_cast<unsigned>(__builtin_ctzll(mots));
        mots &= mots - 1;
        const std::uint64_t commence = premieres_avant.lettres[p[i + 2]] >> (p[i + 1] & 0x3F);
        restent |= (~commence & 1) << i;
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
