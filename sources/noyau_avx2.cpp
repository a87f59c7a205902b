// The AVX2 kernel, for x86-64 processors that have AVX2, BMI1 and POPCNT:
// 64 bytes at a time, it finds the bytes where one of the fifteen begins, then
// copies what lies between them and writes each one's form. Chosen at run
// time, so the same binary runs on any x86-64.
#include "noyaux.h"

#ifdef CONVERTISSEURS_X86_64
#include <immintrin.h>

#include "accents.h"

#define AVX2 __attribute__((target("avx2,bmi,popcnt")))

namespace {

// A byte value belongs to a set when the entry of its low nibble in `bas`
// and the entry of its high nibble in `haut` share a bit.
struct quartets {
    unsigned char bas[16];
    unsigned char haut[16];
};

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

struct classes {
    __m256i bas;
    __m256i haut;
};

AVX2 classes charger(const quartets& q)
{
    return {_mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q.bas))),
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q.haut)))};
}

AVX2 inline __m256i charger32(const unsigned char* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// For each byte of v, the bits its two nibbles share.
AVX2 inline __m256i communs(__m256i v, const classes& c)
{
    const __m256i quatre_bits = _mm256_set1_epi8(0x0F);
    const __m256i bas = _mm256_and_si256(v, quatre_bits);
    const __m256i haut = _mm256_and_si256(_mm256_srli_epi16(v, 4), quatre_bits);
    return _mm256_and_si256(_mm256_shuffle_epi8(c.bas, bas), _mm256_shuffle_epi8(c.haut, haut));
}

AVX2 inline std::uint32_t non_nuls(__m256i v)
{
    const __m256i nuls = _mm256_cmpeq_epi8(v, _mm256_setzero_si256());
    return ~static_cast<std::uint32_t>(_mm256_movemask_epi8(nuls));
}

// The positions, among the 32 bytes at p, where one of the fifteen begins.
template <bool lit_utf8>
AVX2 inline std::uint32_t debuts32(const unsigned char* p, const classes& c)
{
    if (!lit_utf8)
        return non_nuls(communs(charger32(p), c));
    const __m256i tete = charger32(p);
    const __m256i permis = _mm256_or_si256(
        _mm256_and_si256(_mm256_cmpeq_epi8(tete, _mm256_set1_epi8(static_cast<char>(0xC3))),
                         _mm256_set1_epi8(0x0F)),
        _mm256_and_si256(_mm256_cmpeq_epi8(tete, _mm256_set1_epi8(static_cast<char>(0xC2))),
                         _mm256_set1_epi8(static_cast<char>(0xF0))));
    return non_nuls(_mm256_and_si256(communs(charger32(p + 1), c), permis));
}

// Copies up to 64 bytes; always 64 are stored, which the margins allow.
AVX2 inline void copier64(unsigned char* o, const unsigned char* p)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), charger32(p));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 32), charger32(p + 32));
}

template <bool lit_utf8>
AVX2 unsigned char* convertir_bloc_avx2(const unsigned char* p, const unsigned char* fin,
                                        unsigned char* o, const tables_conversion& t,
                                        const unsigned char** attente)
{
    const classes c = charger(lit_utf8 ? quartets_utf8() : quartets_latin1());
    constexpr std::size_t largeur = lit_utf8 ? 2 : 1;
    // A pair may begin at the last of the 64 bytes: its second byte must be
    // in the block too.
    while (fin - p > 64) {
        std::uint64_t debuts = debuts32<lit_utf8>(p, c)
                               | static_cast<std::uint64_t>(debuts32<lit_utf8>(p + 32, c)) << 32;
        const unsigned char* copie = p;
        while (debuts != 0) {
            const unsigned char* ici = p + _tzcnt_u64(debuts);
            copier64(o, copie);
            o += ici - copie;
            const sortie_fixe& e =
                lit_utf8 ? t.paire[indice_tete(ici[0])][indice_suite(ici[1])] : t.seul[*ici];
            std::memcpy(o, &e, sizeof e);
            o += e.longueur;
            copie = ici + largeur;
            debuts = _blsr_u64(debuts);
        }
        // After a pair that began at the last byte, copie is already past
        // the 64 bytes.
        if (copie < p + 64) {
            copier64(o, copie);
            o += p + 64 - copie;
            copie = p + 64;
        }
        p = copie;
    }
    return noyau_sse2(t.s)(p, fin, o, t, attente);
}

}  // namespace

noyau_bloc noyau_avx2(sens s)
{
    return s.lu == codage::utf8 ? convertir_bloc_avx2<true> : convertir_bloc_avx2<false>;
}

#endif
