// Finding the next byte that the TeX decoder must look at: one of four
// given bytes, as many bytes at a time as the processor allows. Every
// kernel returns what the plain byte loop returns.
#ifndef REPERAGE_H
#define REPERAGE_H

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

#endif
