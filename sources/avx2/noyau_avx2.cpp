// The AVX2 kernel, for x86-64 processors that have what CIBLE_AVX2 compiles
// for (processeur.h), chosen at run time so that the same binary runs on any
// x86-64. The widener and the narrower, one algorithm in two directions:
// their forms have a fixed length, so they expand or compress 32 bytes at a
// time with shuffles, with no branch on the data but the one that copies 64
// bytes of ASCII as they are; the last bytes of a block go through the
// scalar loop. The escapers' forms vary in length: they take the SSE2
// kernel's windows (bench/README.md says why).
#include "noyaux.h"

#ifdef CONVERTISSEURS_X86_64
#include <immintrin.h>

#include "accents.h"
#include "quartets.h"

namespace {

// The fifteen Latin-1 bytes: one bit for each high nibble 8 to F.
quartets quartets_latin1()
{
    quartets q{};
    for (unsigned h = 8; h < 16; ++h)
        q.haut[h] = static_cast<unsigned char>(1u << (h - 8));
    for (const accent& a : table_accents)
        q.bas[a.octet_latin1 & 15] |= static_cast<unsigned char>(1u << ((a.octet_latin1 >> 4) - 8));
    return q;
}

// The second bytes of the fifteen pairs, 80 to BF: bits 0 to 3 for the high
// nibbles 8 to B after C3, bits 4 to 7 after C2.
quartets quartets_utf8()
{
    quartets q{};
    for (unsigned h = 8; h < 12; ++h)
        q.haut[h] = static_cast<unsigned char>((1u << (h - 8)) | (1u << (h - 4)));
    for (const accent& a : table_accents) {
        const unsigned suite = a.octets_utf8[1];
        const unsigned bit = (suite >> 4) - (a.octets_utf8[0] == 0xC3 ? 8 : 4);
        q.bas[suite & 15] |= static_cast<unsigned char>(1u << bit);
    }
    return q;
}

CIBLE_AVX2 inline __m256i charger32(const unsigned char* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Copies up to 64 bytes; always 64 are stored, which the slack past a block
// allows (marges.h).
CIBLE_AVX2 inline void copier64(unsigned char* o, const unsigned char* p)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), charger32(p));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 32), charger32(p + 32));
}

CIBLE_AVX2 inline bool ascii64(const unsigned char* p)
{
    return _mm256_movemask_epi8(_mm256_or_si256(charger32(p), charger32(p + 32))) == 0;
}

// For each mask of eight bytes where one of the fifteen stands, the order in
// which a widened group is gathered from the eight second bytes (0 to 7) and
// the eight lead bytes (8 to 15): each of the fifteen gives its lead byte,
// then its second byte.
struct table_expansion {
    unsigned char ordre[256][16];
};

constexpr table_expansion faire_expansion()
{
    table_expansion t{};
    for (unsigned masque = 0; masque < 256; ++masque) {
        unsigned n = 0;
        for (unsigned i = 0; i < 8; ++i) {
            if ((masque >> i & 1) != 0)
                t.ordre[masque][n++] = static_cast<unsigned char>(8 + i);
            t.ordre[masque][n++] = static_cast<unsigned char>(i);
        }
        for (; n < 16; ++n)
            t.ordre[masque][n] = 0x80;
    }
    return t;
}

// For each mask of eight bytes to drop, the order in which the others are
// kept.
struct table_compression {
    unsigned char ordre[256][8];
};

constexpr table_compression faire_compression()
{
    table_compression t{};
    for (unsigned masque = 0; masque < 256; ++masque) {
        unsigned n = 0;
        for (unsigned i = 0; i < 8; ++i)
            if ((masque >> i & 1) == 0)
                t.ordre[masque][n++] = static_cast<unsigned char>(i);
        for (; n < 8; ++n)
            t.ordre[masque][n] = 0x80;
    }
    return t;
}

constexpr table_expansion expansion = faire_expansion();
constexpr table_compression compression = faire_compression();

CIBLE_AVX2 inline __m128i charger16(const unsigned char* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Eight bytes whose second bytes are in the low half of `suites` and lead
// bytes in the low half of `tetes`, widened to 8 to 16 bytes.
CIBLE_AVX2 inline unsigned char* elargir8(unsigned char* o, __m128i suites_et_tetes,
                                          unsigned masque)
{
    const __m128i ordre = charger16(expansion.ordre[masque]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(suites_et_tetes, ordre));
    return o + 8 + _mm_popcnt_u32(masque);
}

// Where the steps of 32 bytes stopped, in the input and in the output: the
// scalar loop takes the block on from there. The steps are a function of
// their own, which holds only what they use, so that the scalar loop's
// arguments are not held across them (bench/README.md).
struct position {
    const unsigned char* p;
    unsigned char* o;
};

// Thirty-two bytes at a time: the fifteen get a lead byte (C3 for those with
// bit 6 set, C2 for £ and §) and lose bit 6 in their second byte.
[[gnu::noinline]] CIBLE_AVX2 position elargir32(const unsigned char* p, const unsigned char* fin,
                                                unsigned char* o)
{
    const quartets_avx2 c = charger_quartets(quartets_latin1());
    const __m256i bit6 = _mm256_set1_epi8(0x40);
    while (fin - p >= 32) {
        if (fin - p >= 64 && ascii64(p)) {
            copier64(o, p);
            o += 64;
            p += 64;
            continue;
        }
        const __m256i v = charger32(p);
        const __m256i quinze = _mm256_xor_si256(
            _mm256_cmpeq_epi8(communs(v, c), _mm256_setzero_si256()), _mm256_set1_epi8(-1));
        const auto masque = static_cast<std::uint32_t>(_mm256_movemask_epi8(quinze));
        const __m256i a_bit6 = _mm256_and_si256(v, bit6);
        const __m256i suites = _mm256_xor_si256(v, _mm256_and_si256(quinze, a_bit6));
        const __m256i tetes =
            _mm256_or_si256(_mm256_set1_epi8(static_cast<char>(0xC2)),
                            _mm256_and_si256(_mm256_cmpeq_epi8(a_bit6, bit6), _mm256_set1_epi8(1)));
        const __m128i suites_bas = _mm256_castsi256_si128(suites);
        const __m128i suites_haut = _mm256_extracti128_si256(suites, 1);
        const __m128i tetes_bas = _mm256_castsi256_si128(tetes);
        const __m128i tetes_haut = _mm256_extracti128_si256(tetes, 1);
        o = elargir8(o, _mm_unpacklo_epi64(suites_bas, tetes_bas), masque & 0xFF);
        o = elargir8(o, _mm_unpackhi_epi64(suites_bas, tetes_bas), masque >> 8 & 0xFF);
        o = elargir8(o, _mm_unpacklo_epi64(suites_haut, tetes_haut), masque >> 16 & 0xFF);
        o = elargir8(o, _mm_unpackhi_epi64(suites_haut, tetes_haut), masque >> 24);
        p += 32;
    }
    return {p, o};
}

CIBLE_AVX2 unsigned char* elargir_avx2(const unsigned char* p, const unsigned char* fin,
                                       unsigned char* o, const tables_conversion& t,
                                       const unsigned char** attente, bool dernier)
{
    const position ici = elargir32(p, fin, o);
    return convertir_bloc_scalaire<false, false>(ici.p, fin, ici.o, t, attente, dernier);
}

// The low eight bytes of `latin1`, less those that `masque` drops.
CIBLE_AVX2 inline unsigned char* retrecir8(unsigned char* o, __m128i latin1, unsigned masque)
{
    const __m128i ordre =
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(compression.ordre[masque]));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(latin1, ordre));
    return o + 8 - _mm_popcnt_u32(masque);
}

// Thirty-two bytes at a time: the lead byte of each of the fifteen pairs is
// dropped, and its second byte gains bit 6 after C3. The step never waits on
// the data to know where the next one starts: a pair split between two steps
// is carried over in `tetes_c3`.
[[gnu::noinline]] CIBLE_AVX2 position retrecir32(const unsigned char* p, const unsigned char* fin,
                                                 unsigned char* o)
{
    const quartets_avx2 c = charger_quartets(quartets_utf8());
    const __m256i c3 = _mm256_set1_epi8(static_cast<char>(0xC3));
    const __m256i c2 = _mm256_set1_epi8(static_cast<char>(0xC2));
    __m256i tetes_c3 = _mm256_setzero_si256();  // where a pair began after C3, the step before
    std::uint32_t coupee = 0;                   // the step before ended on the lead of a pair
    // A pair may begin at the last of the 32 bytes: its second byte must be
    // in the block too.
    while (fin - p > 32) {
        if (fin - p > 64 && ascii64(p)) {
            // No pair ends here, nor begins: the step before ended on none.
            copier64(o, p);
            o += 64;
            p += 64;
            continue;
        }
        const __m256i v = charger32(p);
        const __m256i est_c3 = _mm256_cmpeq_epi8(v, c3);
        const __m256i permis = _mm256_or_si256(
            _mm256_and_si256(est_c3, _mm256_set1_epi8(0x0F)),
            _mm256_and_si256(_mm256_cmpeq_epi8(v, c2), _mm256_set1_epi8(static_cast<char>(0xF0))));
        const __m256i debuts = _mm256_xor_si256(
            _mm256_cmpeq_epi8(_mm256_and_si256(communs(charger32(p + 1), c), permis),
                              _mm256_setzero_si256()),
            _mm256_set1_epi8(-1));
        const auto masque = static_cast<std::uint32_t>(_mm256_movemask_epi8(debuts));
        // Each byte learns whether the byte before it began a pair after C3,
        // the first one from the step before.
        const __m256i ici_c3 = _mm256_and_si256(debuts, est_c3);
        const __m256i avant_c3 =
            _mm256_alignr_epi8(ici_c3, _mm256_permute2x128_si256(tetes_c3, ici_c3, 0x21), 15);
        tetes_c3 = ici_c3;
        const __m256i latin1 =
            _mm256_add_epi8(v, _mm256_and_si256(avant_c3, _mm256_set1_epi8(0x40)));
        const __m128i bas = _mm256_castsi256_si128(latin1);
        const __m128i haut = _mm256_extracti128_si256(latin1, 1);
        o = retrecir8(o, bas, masque & 0xFF);
        o = retrecir8(o, _mm_srli_si128(bas, 8), masque >> 8 & 0xFF);
        o = retrecir8(o, haut, masque >> 16 & 0xFF);
        o = retrecir8(o, _mm_srli_si128(haut, 8), masque >> 24);
        coupee = masque >> 31;
        p += 32;
    }
    // A lead byte that ended the last step wrote nothing: its pair goes
    // through the scalar loop.
    return {p - coupee, o};
}

CIBLE_AVX2 unsigned char* retrecir_avx2(const unsigned char* p, const unsigned char* fin,
                                        unsigned char* o, const tables_conversion& t,
                                        const unsigned char** attente, bool dernier)
{
    const position ici = retrecir32(p, fin, o);
    return convertir_bloc_scalaire<true, false>(ici.p, fin, ici.o, t, attente, dernier);
}

}  // namespace

noyau_bloc noyau_avx2(sens s)
{
    switch (s.ecrit) {
    case codage::utf8:
        return elargir_avx2;
    case codage::latin1:
        return retrecir_avx2;
    case codage::tex:
        break;
    }
    return noyau_sse2(s);
}

#endif
