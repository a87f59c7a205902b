// The AVX-512 kernel, for x86-64 processors that have what CIBLE_AVX512
// compiles for (processeur.h), chosen at run time so that the same binary
// runs on any x86-64. Every converter takes 64 bytes a step, classes them by
// permutes of 128-byte tables (vpermi2b) into masks held in k registers, and
// lays its output out by compression (vpcompressb), with no branch on where
// the forms fall:
// - the widener gives each byte two places, its lead and itself, and keeps
//   the lead of the fifteen only;
// - the narrower drops the lead of each of the fifteen pairs and sets bit 6
//   of its second byte after C3;
// - the escapers give each byte four places, filled by a permute from a
//   table of the forms by class, and keep those the form fills. The forms of
//   î, ï and £, longer than four bytes, are rare in French: a step that
//   holds one goes through a loop over its forms instead.
// A pair split between two steps is carried over in a mask. The last bytes
// of a block go through the scalar loop.
#include "noyaux.h"

#ifdef CONVERTISSEURS_AVX512
#include <immintrin.h>

#include "accents.h"

namespace {

// The tables the steps class bytes with, each 128 bytes long, indexed by the
// low seven bits of a byte (vpermi2b's index); the forms of the escapers by
// class; and the registers of constants.
struct tables_avx512 {
    // From Latin-1: the lead of the UTF-8 form of each of the fifteen, 0
    // for the other bytes.
    alignas(64) unsigned char tetes_latin1[128];
    // Each of the fifteen's class, times four: for the escapers the place of
    // its form in `formes`, or `longue` where it is longer than four bytes;
    // for the narrower, not 0. From Latin-1 by the byte; from UTF-8 by the
    // second byte, plus 64 after C3.
    alignas(64) unsigned char classes_latin1[128];
    alignas(64) unsigned char classes_utf8[128];
    // Four bytes a class from class 1 on, 0 past the end of its form.
    alignas(64) unsigned char formes[64];
    // Registers of one byte repeated, read from memory: the compiler, which
    // sees constants, would build them anew in every step.
    alignas(64) unsigned char c3[64];
    alignas(64) unsigned char c2[64];
    alignas(64) unsigned char c0[64];
    alignas(64) unsigned char bit6[64];
    // 0 to 3 in each group of four: a form's byte within its class.
    alignas(64) unsigned char rangs[64];
};

constexpr unsigned char longue = 0x80;

// Gives row a a class, its form set in the four bytes of that class, or
// marks it as longer.
unsigned char classer(tables_avx512& t, const accent& a, std::size_t& classes)
{
    if (!a.commande_tex_fermee.empty() || a.commande_tex.size() > 4 || classes == 15)
        return longue;
    ++classes;
    for (std::size_t j = 0; j < a.commande_tex.size(); ++j)
        t.formes[4 * classes + j] = static_cast<unsigned char>(a.commande_tex[j]);
    return static_cast<unsigned char>(4 * classes);
}

tables_avx512 construire_tables()
{
    tables_avx512 t{};
    std::memset(t.c3, 0xC3, sizeof t.c3);
    std::memset(t.c2, 0xC2, sizeof t.c2);
    std::memset(t.c0, 0xC0, sizeof t.c0);
    std::memset(t.bit6, 0x40, sizeof t.bit6);
    for (unsigned i = 0; i < 64; ++i)
        t.rangs[i] = static_cast<unsigned char>(i % 4);
    std::size_t classes = 0;
    for (const accent& a : table_accents) {
        const unsigned tete = a.octets_utf8[0];
        const unsigned suite = a.octets_utf8[1];
        t.tetes_latin1[a.octet_latin1 & 0x7F] = static_cast<unsigned char>(tete);
        const unsigned char classe = classer(t, a, classes);
        t.classes_latin1[a.octet_latin1 & 0x7F] = classe;
        t.classes_utf8[(suite & 0x3F) | (tete == 0xC3 ? 0x40 : 0)] = classe;
    }
    return t;
}

const tables_avx512& tables()
{
    static const tables_avx512 t = construire_tables();
    return t;
}

// The constant orders of the permutes, built once at compile time.
struct ordres {
    // Each of 32 bytes (the low half, then the high half) given two places:
    // its byte from the first register, then its byte from the second.
    unsigned char paires[2][64];
    // Each of 16 bytes given four places: its byte from the first register,
    // then three times its byte from the second (the four quarters, 0 to 3).
    unsigned char quatre[4][64];
    // 64 to 127: the place of each byte in the second register of a permute.
    unsigned char places[64];
};

constexpr ordres faire_ordres()
{
    ordres r{};
    for (unsigned i = 0; i < 64; ++i) {
        r.paires[0][i] = static_cast<unsigned char>(i / 2 + (i % 2 != 0 ? 64 : 0));
        r.paires[1][i] = static_cast<unsigned char>(32 + i / 2 + (i % 2 != 0 ? 64 : 0));
        for (unsigned q = 0; q < 4; ++q)
            r.quatre[q][i] = static_cast<unsigned char>(16 * q + i / 4 + (i % 4 != 0 ? 64 : 0));
        r.places[i] = static_cast<unsigned char>(64 + i);
    }
    return r;
}

alignas(64) constexpr ordres ordre = faire_ordres();

CIBLE_AVX512 inline __m512i charger64(const void* p)
{
    return _mm512_loadu_si512(p);
}

// The byte of the table for each byte of v where k is set (by its low seven
// bits), 0 elsewhere.
CIBLE_AVX512 inline __m512i chercher(__mmask64 k, const unsigned char (&table)[128], __m512i v)
{
    return _mm512_maskz_permutex2var_epi8(k, charger64(table), v, charger64(table + 64));
}

// Stores the bytes of v that k keeps, packed, and gives the end of them.
CIBLE_AVX512 inline unsigned char* garder(unsigned char* o, __mmask64 k, __m512i v)
{
    _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(k, v));
    return o + _mm_popcnt_u64(k);
}

// Where the steps of 64 bytes stopped, in the input and in the output: the
// scalar loop takes the block on from there. The steps are a function of
// their own, which holds only what they use, so that the scalar loop's
// arguments are not held across them (bench/README.md).
struct position {
    const unsigned char* p;
    unsigned char* o;
};

// ---- The widener ------------------------------------------------------------

// Sixty-four bytes a step: each byte is given a place for a lead before it,
// kept for the fifteen, which lose bit 6 (the lead C3 stands for it).
[[gnu::noinline]] CIBLE_AVX512 position elargir64(const unsigned char* p, const unsigned char* fin,
                                                  unsigned char* o)
{
    const tables_avx512& t = tables();
    const __m512i sans_bit6 = _mm512_set1_epi8(static_cast<char>(0xBF));
    constexpr std::uint64_t octets = 0x5555555555555555u;
    while (fin - p >= 64) {
        const __m512i v = charger64(p);
        const __m512i tetes = chercher(_mm512_movepi8_mask(v), t.tetes_latin1, v);
        const std::uint64_t quinze = _mm512_test_epi8_mask(tetes, tetes);
        const __m512i premiers = _mm512_mask_blend_epi8(quinze, v, tetes);
        const __m512i seconds = _mm512_and_si512(v, sans_bit6);
        const __m512i bas = _mm512_permutex2var_epi8(premiers, charger64(ordre.paires[0]), seconds);
        const __m512i haut =
            _mm512_permutex2var_epi8(premiers, charger64(ordre.paires[1]), seconds);
        o = garder(o, octets | _pdep_u64(quinze, ~octets), bas);
        o = garder(o, octets | _pdep_u64(quinze >> 32, ~octets), haut);
        p += 64;
    }
    return {p, o};
}

CIBLE_AVX512 unsigned char* elargir_avx512(const unsigned char* p, const unsigned char* fin,
                                           unsigned char* o, const tables_conversion& t,
                                           const unsigned char** attente, bool dernier)
{
    const position ici = elargir64(p, fin, o);
    return convertir_bloc_scalaire<false, false>(ici.p, fin, ici.o, t, attente, dernier);
}

// ---- The narrower ------------------------------------------------------------

// Sixty-four bytes a step: the lead of each of the fifteen pairs is dropped,
// and its second byte gains bit 6 after C3. The step never waits on the data
// to know where the next one starts: a pair split between two steps is
// carried over in `retenue_c3` and `coupee`.
[[gnu::noinline]] CIBLE_AVX512 position retrecir64(const unsigned char* p, const unsigned char* fin,
                                                   unsigned char* o)
{
    const tables_avx512& t = tables();
    const __m512i bit6 = charger64(t.bit6);
    __mmask64 retenue_c3 = 0;  // the step before ended on the lead C3 of a pair
    __mmask64 coupee = 0;      // the step before ended on the lead of a pair
    const __m512i c3 = charger64(t.c3);
    const __m512i un = _mm512_set1_epi8(1);
    // A pair may begin at the last of the 64 bytes: its second byte must be
    // in the block too.
    while (fin - p > 64) {
        const __m512i v = charger64(p);
        const __m512i suites = charger64(p + 1);
        // Each lead (C2 and C3 differ by bit 0 only) looked up by the byte
        // after it, plus 64 after C3, as the escapers do: only the fifteen
        // pairs have a class.
        const __mmask64 apres_c3 = _mm512_cmpeq_epi8_mask(v, c3);
        const __mmask64 tetes = _mm512_cmpeq_epi8_mask(_mm512_or_si512(v, un), c3);
        const __mmask64 paires = _mm512_mask_cmplt_epi8_mask(tetes, suites, charger64(t.c0));
        const __m512i index = _mm512_mask_add_epi8(suites, apres_c3, suites, bit6);
        const __m512i classes = chercher(paires, t.classes_utf8, index);
        const __mmask64 debuts = _mm512_test_epi8_mask(classes, classes);
        const __mmask64 debuts_c3 = _kand_mask64(debuts, apres_c3);
        const __mmask64 seconds_c3 = _kor_mask64(_kshiftli_mask64(debuts_c3, 1), retenue_c3);
        const __m512i latin1 = _mm512_mask_add_epi8(v, seconds_c3, v, bit6);
        o = garder(o, _knot_mask64(debuts), latin1);
        retenue_c3 = _kshiftri_mask64(debuts_c3, 63);
        coupee = _kshiftri_mask64(debuts, 63);
        p += 64;
    }
    // A lead byte that ended the last step wrote nothing: its pair goes
    // through the scalar loop.
    return {p - _cvtmask64_u64(coupee), o};
}

CIBLE_AVX512 unsigned char* retrecir_avx512(const unsigned char* p, const unsigned char* fin,
                                            unsigned char* o, const tables_conversion& t,
                                            const unsigned char** attente, bool dernier)
{
    const position ici = retrecir64(p, fin, o);
    return convertir_bloc_scalaire<true, false>(ici.p, fin, ici.o, t, attente, dernier);
}

// ---- The escapers ------------------------------------------------------------

// The 64 bytes at p as the escapers' steps see them: for each byte where one
// of the fifteen begins (in `debuts`), its class times four, or `longue`;
// 0 for the others.
struct classes64 {
    __m512i classes;
    std::uint64_t debuts;
    std::uint64_t longues;
};

template <bool lit_utf8>
CIBLE_AVX512 inline classes64 classer64(const unsigned char* p, const tables_avx512& t)
{
    __m512i c;
    if (lit_utf8) {
        // Each lead byte is looked up by the byte after it, plus 64 after
        // C3: the table holds the fifteen pairs only. It sees the low seven
        // bits only: the byte after must also be a continuation byte, below
        // C0 as a signed byte.
        const __m512i v = charger64(p);
        const __m512i suites = charger64(p + 1);
        const __mmask64 c3 = _mm512_cmpeq_epi8_mask(v, charger64(t.c3));
        const __mmask64 c2 = _mm512_cmpeq_epi8_mask(v, charger64(t.c2));
        const __mmask64 suite = _mm512_cmplt_epi8_mask(suites, charger64(t.c0));
        const __m512i index = _mm512_mask_add_epi8(suites, c3, suites, charger64(t.bit6));
        c = chercher(_kand_mask64(_kor_mask64(c2, c3), suite), t.classes_utf8, index);
    } else {
        const __m512i v = charger64(p);
        c = chercher(_mm512_movepi8_mask(v), t.classes_latin1, v);
    }
    return {c, _mm512_test_epi8_mask(c, c), _mm512_movepi8_mask(c)};
}

// A step with one of the longer forms, which begin at p where `debuts`
// says: what lies between the forms is copied from `copie` on (p, or p + 1
// after a pair that the step before wrote), and each one's form is written
// from the tables, the byte after it choosing that of î and ï. A pair that
// begins at the step's last byte is written whole, as the vector steps do.
template <bool lit_utf8>
CIBLE_AVX512 inline unsigned char* formes_une_a_une(const unsigned char* p,
                                                    const unsigned char* copie, __mmask64 debuts,
                                                    unsigned char* o, const tables_conversion& t)
{
    constexpr std::size_t largeur = lit_utf8 ? 2 : 1;
    for (std::uint64_t d = _cvtmask64_u64(debuts); d != 0; d &= d - 1) {
        const unsigned char* ici = p + __builtin_ctzll(d);
        _mm512_storeu_si512(o, charger64(copie));
        o += ici - copie;
        const sortie_fixe* e =
            lit_utf8 ? &t.paire[indice_tete(ici[0])][indice_suite(ici[1])] : &t.seul[*ici];
        e = forme_devant(e, t, ici[largeur]);
        std::memcpy(o, e, sizeof *e);
        o += e->longueur;
        copie = ici + largeur;
    }
    const unsigned char* const fin_fenetre = p + 64;
    _mm512_storeu_si512(o, charger64(copie));
    return copie < fin_fenetre ? o + (fin_fenetre - copie) : o;
}

// What a step of the escapers knows before it writes: its bytes' classes,
// the first of each byte's four places (see echapper64), and where the
// forms begin, and the longer ones.
struct etape {
    __m512i classes;
    __m512i premiers;
    __mmask64 debuts;
    __mmask64 longues;
};

// The step at p, after a step that ended on a lead byte where `retenue` is
// 1. The first place: the byte's own (64 + its place in v), where it begins
// no form and is no second byte; the first of its form, where it begins
// one; nothing (class 0) for a second byte. The masks stay in k registers:
// a round trip through the integer ones would add to the step's latency,
// which bounds its speed.
template <bool lit_utf8>
CIBLE_AVX512 inline etape preparer(const unsigned char* p, __mmask64 retenue,
                                   const tables_avx512& t)
{
    const classes64 c = classer64<lit_utf8>(p, t);
    const __mmask64 seconds =
        lit_utf8 ? _kor_mask64(_kshiftli_mask64(c.debuts, 1), retenue) : __mmask64{0};
    const __mmask64 propres = _knot_mask64(_kor_mask64(c.debuts, seconds));
    return {c.classes, _mm512_mask_blend_epi8(propres, c.classes, charger64(ordre.places)),
            c.debuts, c.longues};
}

// The vector step's writing, a quarter of 16 bytes at a time (echapper64).
CIBLE_AVX512 inline unsigned char* ecrire_quarts(const unsigned char* p, unsigned char* o,
                                                 const etape& e, __m512i formes, __m512i rangs,
                                                 __m512i bit6)
{
    const __m512i v = charger64(p);
    for (unsigned q = 0; q < 4; ++q) {
        const __m512i index = _mm512_or_si512(
            _mm512_permutex2var_epi8(e.premiers, charger64(ordre.quatre[q]), e.classes), rangs);
        const __m512i sortie = _mm512_permutex2var_epi8(formes, index, v);
        // A byte of the input itself is kept whatever its value, 0 too:
        // sortie | (index & bit6) is 0 only where nothing is written.
        const __m512i ecrits = _mm512_ternarylogic_epi32(sortie, index, bit6, 0xF8);
        o = garder(o, _mm512_test_epi8_mask(ecrits, ecrits), sortie);
    }
    return o;
}

// Where the step ends on the lead of a pair, which the step after it begins
// with the pair's second byte.
template <bool lit_utf8>
CIBLE_AVX512 inline __mmask64 coupee(const etape& e)
{
    return lit_utf8 ? _kshiftri_mask64(e.debuts, 63) : __mmask64{0};
}

// Sixty-four bytes a step, a quarter of 16 at a time: each byte gets four
// places, the first from etape::premiers, the others the rest of its form.
// The places are filled by one permute of the table of forms and the
// input, and those past each form's end, which the table leaves 0, are
// dropped. A pair split between two steps is written by the first, and its
// second byte is carried over in `retenue`. A step that holds one of the
// longer forms goes through formes_une_a_une; a pair may begin at its last
// byte, and the byte after that pair chooses the form of î and ï: both must
// be in the block too.
// Each step prepares one ahead before it writes, so that its writing waits
// on nothing that the same step loaded: the latency from a load to its
// stores bounds the speed. The bytes of the steps ahead may lie past the
// block, within its slack: they are used only where those steps are made,
// and so lie within the block.
template <bool lit_utf8>
[[gnu::noinline]] CIBLE_AVX512 position echapper64(const unsigned char* p, const unsigned char* fin,
                                                   unsigned char* o, const tables_conversion& tc)
{
    const tables_avx512& t = tables();
    const __m512i formes = charger64(t.formes);
    const __m512i rangs = charger64(t.rangs);
    const __m512i bit6 = charger64(t.bit6);
    __mmask64 retenue = 0;
    // From Latin-1, where no step depends on the one before, two steps
    // ahead (7 % faster than one); from UTF-8, one (6 % faster than two).
    constexpr std::ptrdiff_t avance = lit_utf8 ? 64 : 128;
    etape e = preparer<lit_utf8>(p, retenue, t);
    etape e1 = lit_utf8 ? e : preparer<lit_utf8>(p + 64, retenue, t);
    while (fin - p > 64 + 2) {
        const etape apres = preparer<lit_utf8>(p + avance, coupee<lit_utf8>(e), t);
        if (e.longues != 0)
            o = formes_une_a_une<lit_utf8>(p, p + _cvtmask64_u64(retenue), e.debuts, o, tc);
        else
            o = ecrire_quarts(p, o, e, formes, rangs, bit6);
        retenue = coupee<lit_utf8>(e);
        p += 64;
        if constexpr (lit_utf8) {
            e = apres;
        } else {
            e = e1;
            e1 = apres;
        }
    }
    // The second byte of a pair that the last step wrote is passed over.
    return {p + _cvtmask64_u64(retenue), o};
}

template <bool lit_utf8>
CIBLE_AVX512 unsigned char* echapper_avx512(const unsigned char* p, const unsigned char* fin,
                                            unsigned char* o, const tables_conversion& t,
                                            const unsigned char** attente, bool dernier)
{
    const position ici = echapper64<lit_utf8>(p, fin, o, t);
    return convertir_bloc_scalaire<lit_utf8, true>(ici.p, fin, ici.o, t, attente, dernier);
}

}  // namespace

noyau_bloc noyau_avx512(sens s)
{
    switch (s.ecrit) {
    case codage::utf8:
        return elargir_avx512;
    case codage::latin1:
        return retrecir_avx512;
    case codage::tex:
        break;
    }
    return s.lu == codage::utf8 ? echapper_avx512<true> : echapper_avx512<false>;
}

#endif
