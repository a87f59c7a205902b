// What the SSE2 kernel's two loops share (noyau_sse2_fenetres.cpp and
// noyau_sse2_retrecir.cpp): loads and stores of 16 bytes, the places where
// a conversion may begin, and the copy of a window of 64 bytes.
#ifndef NOYAU_SSE2_H
#define NOYAU_SSE2_H

#include "noyaux.h"

#ifdef CONVERTISSEURS_X86_64
#include <emmintrin.h>

#include <cstdint>

inline __m128i charger16(const unsigned char* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void ecrire16(unsigned char* o, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
}

// The places among the 16 bytes at p where a byte, or a pair, goes through
// the tables. From UTF-8 these are the lead bytes C2 and C3 before a byte 80
// to BF (which as signed bytes are those below C0); two of them are never
// side by side, as the byte after one is a continuation byte.
template <bool lit_utf8>
inline unsigned debuts16(const unsigned char* p)
{
    const __m128i v = charger16(p);
    if (!lit_utf8)
        return static_cast<unsigned>(_mm_movemask_epi8(v));
    const __m128i tete =
        _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(1)), _mm_set1_epi8(static_cast<char>(0xC3)));
    const __m128i suite = _mm_cmplt_epi8(charger16(p + 1), _mm_set1_epi8(static_cast<char>(0xC0)));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(tete, suite)));
}

template <bool lit_utf8>
inline std::uint64_t debuts64(const unsigned char* p)
{
    return debuts16<lit_utf8>(p) | static_cast<std::uint64_t>(debuts16<lit_utf8>(p + 16)) << 16
           | static_cast<std::uint64_t>(debuts16<lit_utf8>(p + 32)) << 32
           | static_cast<std::uint64_t>(debuts16<lit_utf8>(p + 48)) << 48;
}

// Copies up to 64 bytes; always 64 are stored, which the slack past a block
// allows (marges.h).
inline void copier64(unsigned char* o, const unsigned char* p)
{
    ecrire16(o, charger16(p));
    ecrire16(o + 16, charger16(p + 16));
    ecrire16(o + 32, charger16(p + 32));
    ecrire16(o + 48, charger16(p + 48));
}

// The narrower (noyau_sse2_retrecir.cpp).
unsigned char* retrecir_sse2(const unsigned char* p, const unsigned char* fin, unsigned char* o,
                             const tables_conversion& t, const unsigned char** attente,
                             bool dernier);

#endif

#endif
