// The SSE2 kernel's narrower, which meets each pair at its second byte and
// writes one byte for it.
#include "noyau_sse2.h"

#ifdef CONVERTISSEURS_X86_64

namespace {

// The pair whose second byte is the lowest bit of s. Where s is 0, the same
// steps, with no branch, take a place just past the window: they read within
// the block's margin, write only where the next window's stores or the
// output's slack go, and leave o where it was.
inline unsigned char* retrecir_paire(const unsigned char* p, unsigned char* o,
                                     const tables_conversion& t, std::uint64_t s)
{
    const std::ptrdiff_t vide = s == 0;
    const std::ptrdiff_t j = __builtin_ctzll(s | static_cast<std::uint64_t>(vide) << 63) + 2 * vide;
    const sortie_fixe& e = t.paire[indice_tete(p[j - 1])][indice_suite(p[j])];
    const std::ptrdiff_t longueur = e.longueur;
    o[j - 1] = e.octets[0];
    copier64(o + j + longueur - 1, p + j + 1);
    return o - ((2 - longueur) & (vide - 1));
}

}  // namespace

// The narrower, 64 bytes at a time. Each pair is met at its second byte,
// whose lead may end the window before: the input then always moves on by
// 64 bytes, and nothing but the output waits on what a window holds. The
// window is stored whole from the registers that test it for ASCII; each
// pair writes its entry's first byte over its lead (the Latin-1 byte for the
// fifteen, the lead itself for the others), at a place that needs no other
// load from the table, and stores again what follows its second byte, one
// byte further back after each of the fifteen.
unsigned char* retrecir_sse2(const unsigned char* p, const unsigned char* fin, unsigned char* o,
                             const tables_conversion& t, const unsigned char** attente,
                             bool dernier)
{
    std::uint64_t coupee = 0;  // the window before ended on the lead of a pair
    while (fin - p > 64 + 1) {
        const __m128i a = charger16(p);
        const __m128i b = charger16(p + 16);
        const __m128i c = charger16(p + 32);
        const __m128i d = charger16(p + 48);
        ecrire16(o, a);
        ecrire16(o + 16, b);
        ecrire16(o + 32, c);
        ecrire16(o + 48, d);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) == 0) {
            o += 64;
            p += 64;
            coupee = 0;
            continue;
        }
        const std::uint64_t tetes = debuts64<true>(p);
        // Most windows that hold a pair hold one or two: both are written
        // with no branch, as the end of a loop over them, which the
        // processor cannot foresee, costs more than a step for nothing.
        std::uint64_t s = tetes << 1 | coupee;
        o = retrecir_paire(p, o, t, s);
        s &= s - 1;
        o = retrecir_paire(p, o, t, s);
        for (s &= s - 1; s != 0; s &= s - 1)
            o = retrecir_paire(p, o, t, s);
        coupee = tetes >> 63;
        o += 64;
        p += 64;
    }
    // A lead byte that ended the last window was written as it is: its pair
    // goes through the scalar loop.
    return convertir_bloc_scalaire<true, false>(p - coupee, fin, o - coupee, t, attente, dernier);
}

#endif
