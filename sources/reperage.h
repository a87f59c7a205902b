// Finding the next byte that the TeX decoder must look at: one of four
// given bytes, as many bytes at a time as the processor allows. Every
// kernel returns what the plain byte loop returns.
#ifndef REPERAGE_H
#define REPERAGE_H

#include <cstdint>

#include "processeur.h"

// The bytes looked for; the same byte may stand in several places.
struct cibles {
    unsigned char octets[4];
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

// The bytes that matter in text, outside comments and verbatim: a bit for
// each of the 64 bytes at p that is a backslash, a brace that opens, a `%`,
// `[` or `]`, bit i for p[i]. The decoder's fast path iterates these bits,
// one window at a time.
using masqueur = std::uint64_t (*)(const unsigned char* p);
constexpr unsigned char octets_du_texte[] = {'\\', '{', '%', '[', ']'};

// The plain loop, the model of the others, and the masks of the kernels
// (noyaux.h lists them): eight bytes at a time, and 16 or 32 with SSE2 and
// AVX2.
std::uint64_t masque_octet_par_octet(const unsigned char* p);
std::uint64_t masque_par_mots(const unsigned char* p);
#ifdef CONVERTISSEURS_X86_64
std::uint64_t masque_sse2(const unsigned char* p);
std::uint64_t masque_avx2(const unsigned char* p);
#endif

#endif
