// Finding the next byte that the TeX decoder must look at: one of four
// given bytes, as many bytes at a time as the processor allows. Every
// kernel returns what the plain byte loop returns.
#ifndef REPERAGE_H
#define REPERAGE_H

#include <cstdint>

#include "noyaux.h"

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

// The search of kernel n, or of the best one below it that the processor
// runs.
chercheur chercheur_pour(noyau n);

// The bytes that matter in text, outside comments and verbatim: a bit for
// each of the 64 bytes at p that is a backslash, a brace that opens, a `%`,
// `[` or `]`, bit i for p[i]. The decoder's fast path iterates these bits,
// one window at a time.
using masqueur = std::uint64_t (*)(const unsigned char* p);
constexpr unsigned char octets_du_texte[] = {'\\', '{', '%', '[', ']'};

// The plain loop: the model of the others.
std::uint64_t masque_octet_par_octet(const unsigned char* p);

masqueur masqueur_pour(noyau n);

#endif
