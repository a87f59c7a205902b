// The SSE2 kernel, which every x86-64 processor runs. Sixteen bytes at a time
// it finds where a conversion may begin (any byte 80 to FF from Latin-1, a
// lead byte before a continuation byte from UTF-8), then copies what lies
// between those places and writes each one's form from the tables. The
// narrower meets each pair at its second byte instead, and writes one byte.
#include "noyaux.h"

#ifdef CONVERTISSEURS_X86_64
#include <emmintrin.h>

namespace {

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

// Copies up to 64 bytes; always 64 are stored, which the margins allow.
inline void copier64(unsigned char* o, const unsigned char* p)
{
    ecrire16(o, charger16(p));
    ecrire16(o + 16, charger16(p + 16));
    ecrire16(o + 32, charger16(p + 32));
    ecrire16(o + 48, charger16(p + 48));
}

inline bool ascii64(const unsigned char* p)
{
    const __m128i ou = _mm_or_si128(_mm_or_si128(charger16(p), charger16(p + 16)),
                                    _mm_or_si128(charger16(p + 32), charger16(p + 48)));
    return _mm_movemask_epi8(ou) == 0;
}

// One window of 64 bytes at p, or 65 when a pair begins at its last byte:
// what lies between the places found is copied, and each one's form is
// written from the tables. Returns the end of what it wrote; p is left past
// what it read.
template <bool lit_utf8, bool ecrit_tex>
inline unsigned char* convertir64(const unsigned char*& p, unsigned char* o,
                                  const tables_conversion& t)
{
    constexpr std::size_t largeur = lit_utf8 ? 2 : 1;
    const unsigned char* copie = p;
    for (std::uint64_t d = debuts64<lit_utf8>(p); d != 0; d &= d - 1) {
        const unsigned char* ici = p + __builtin_ctzll(d);
        copier64(o, copie);
        o += ici - copie;
        const sortie_fixe* e =
            lit_utf8 ? &t.paire[indice_tete(ici[0])][indice_suite(ici[1])] : &t.seul[*ici];
        if (ecrit_tex)
            e = forme_devant(e, t, ici[largeur]);
        std::memcpy(o, e, sizeof *e);
        o += e->longueur;
        copie = ici + largeur;
    }
    // What follows the last form; after a pair that began at the last byte,
    // copie is already past the 64 bytes.
    const unsigned char* fin_fenetre = p + 64;
    copier64(o, copie);
    if (copie < fin_fenetre) {
        o += fin_fenetre - copie;
        copie = fin_fenetre;
    }
    p = copie;
    return o;
}

// The block, 64 bytes at a time. A window of ASCII, the most common by far,
// is copied before anything is looked for. A pair may begin at the last of
// the 64 bytes, and the byte after it chooses the form of î and ï: both must
// be in the block too, so the last 1 to 65 bytes go through the scalar loop.
template <bool lit_utf8, bool ecrit_tex>
unsigned char* convertir_bloc_sse2(const unsigned char* p, const unsigned char* fin,
                                   unsigned char* o, const tables_conversion& t,
                                   const unsigned char** attente, bool dernier)
{
    while (fin - p > 64 + 1) {
        if (ascii64(p)) {
            copier64(o, p);
            o += 64;
            p += 64;
        } else {
            o = convertir64<lit_utf8, ecrit_tex>(p, o, t);
        }
    }
    return convertir_bloc_scalaire<lit_utf8, ecrit_tex>(p, fin, o, t, attente, dernier);
}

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

}  // namespace

noyau_bloc noyau_sse2(sens s)
{
    if (s.ecrit == codage::tex)
        return s.lu == codage::utf8 ? convertir_bloc_sse2<true, true>
                                    : convertir_bloc_sse2<false, true>;
    return s.lu == codage::utf8 ? retrecir_sse2 : convertir_bloc_sse2<false, false>;
}

#endif
