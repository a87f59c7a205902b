// The SSE2 kernel, which every x86-64 processor runs, for the escapers and
// the widener. Sixteen bytes at a time it finds where a conversion may begin
// (any byte 80 to FF from Latin-1, a lead byte before a continuation byte
// from UTF-8), then copies what lies between those places and writes each
// one's form from the tables. The narrower has a loop of its own
// (noyau_sse2_retrecir.cpp); noyau_sse2, at the end, gives each direction
// its loop.
#include "noyau_sse2.h"

#ifdef CONVERTISSEURS_X86_64

namespace {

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

}  // namespace

noyau_bloc noyau_sse2(sens s)
{
    if (s.ecrit == codage::tex)
        return s.lu == codage::utf8 ? convertir_bloc_sse2<true, true>
                                    : convertir_bloc_sse2<false, true>;
    return s.lu == codage::utf8 ? retrecir_sse2 : convertir_bloc_sse2<false, false>;
}

#endif
