// A set of byte values told by their two nibbles (quartets): a byte belongs
// to the set when the entry of its low nibble in `bas` and the entry of its
// high nibble in `haut` share a bit. With AVX2, two shuffles look up 32
// bytes at once, and each bit of the entries can stand for a set of its own.
#ifndef QUARTETS_H
#define QUARTETS_H

#include "processeur.h"

struct quartets {
    unsigned char bas[16];
    unsigned char haut[16];
};

#ifdef CONVERTISSEURS_X86_64
#include <immintrin.h>

// The two tables of q, in both halves of a register.
struct quartets_avx2 {
    __m256i bas;
    __m256i haut;
};

CIBLE_AVX2 inline quartets_avx2 charger_quartets(const quartets& q)
{
    return {_mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q.bas))),
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q.haut)))};
}

// For each byte of v, the bits its two nibbles share.
CIBLE_AVX2 inline __m256i communs(__m256i v, const quartets_avx2& q)
{
    const __m256i quatre_bits = _mm256_set1_epi8(0x0F);
    const __m256i bas = _mm256_and_si256(v, quatre_bits);
    const __m256i haut = _mm256_and_si256(_mm256_srli_epi16(v, 4), quatre_bits);
    return _mm256_and_si256(_mm256_shuffle_epi8(q.bas, bas), _mm256_shuffle_epi8(q.haut, haut));
}
#endif

#endif
