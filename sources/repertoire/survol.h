// What one pass of vector code tells the count of a run about a stretch of
// its input (releve.cpp), for any processor and, where the block loop runs
// the kernels chosen at run time, for AVX2 and AVX-512.
#ifndef SURVOL_H
#define SURVOL_H

#include <cstddef>

#include "processeur.h"

// Whether [p, fin) is well-formed UTF-8 (net) with no character cut by its
// end, and if so, how many characters of two bytes or more it holds: its
// lead bytes (tetes). Where not net, whether no lead byte is followed by a
// continuation byte (sans_paire), so that no character of two bytes or more
// is there, and every byte 80 to FF is one that is not UTF-8. The code for
// any processor and AVX-512's may leave to the reading byte by byte (not
// net) what is well-formed but rare.
struct survol {
    std::size_t tetes;
    bool net;
    bool sans_paire;
    // Bytes 80 to FF, where the pass counts them (in vector code), else 0.
    std::size_t hauts;
};

#ifdef CONVERTISSEURS_X86_64
// Bytes 80 to FF in [p, fin).
CIBLE_AVX2 std::size_t hauts_avx2(const unsigned char* p, const unsigned char* fin);
// Lead bytes in [p, fin).
CIBLE_AVX2 std::size_t tetes_avx2(const unsigned char* p, const unsigned char* fin);
// The whole check, bytes 80 to FF counted too, in one pass.
CIBLE_AVX2 survol survol_avx2(const unsigned char* p, const unsigned char* fin);
#endif

#ifdef CONVERTISSEURS_AVX512
// The same with masks of 64 bits, where the block loop runs the AVX-512
// kernel.
CIBLE_AVX512 std::size_t hauts_avx512(const unsigned char* p, const unsigned char* fin);
CIBLE_AVX512 std::size_t tetes_avx512(const unsigned char* p, const unsigned char* fin);
CIBLE_AVX512 survol survol_avx512(const unsigned char* p, const unsigned char* fin);
#endif

#endif
