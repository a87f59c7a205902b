#include "survol.h"

#ifdef CONVERTISSEURS_AVX512
#include <immintrin.h>

#include <cstdint>

namespace {

// Lead bytes whose second byte has limits of its own, or that lead nothing
// (C0, C1, E0, ED, F0 to FF), by their low six bits: where one is met, the
// reading byte by byte decides.
struct table_64 {
    alignas(64) unsigned char octets[64];
};

constexpr table_64 faire_rares()
{
    table_64 t{};
    for (unsigned i = 0; i < 64; ++i) {
        const unsigned octet = 0xC0 + i;
        t.octets[i] = octet <= 0xC1 || octet == 0xE0 || octet == 0xED || octet >= 0xF0 ? 0x80 : 0;
    }
    return t;
}

constexpr table_64 rares = faire_rares();

// What is checked and counted of the input, a bit for each of 64 bytes.
struct etat {
    std::uint64_t faute;
    std::uint64_t rare;
    std::uint64_t paire;
    // The continuation bytes that the bytes before ask for at the start of
    // the next 64, and whether the last of them leads a character.
    std::uint64_t attendus;
    std::uint64_t tete_avant;
    std::size_t tetes;
    std::size_t hauts;
};

// A lead byte asks for one continuation byte after it, or two from E0 on
// (those of four bytes are rare), and a continuation byte is right only
// where one is asked for.
[[gnu::always_inline]] CIBLE_AVX512 inline void lire(etat& e, __m512i v, __m512i table_rares)
{
    // No branch for a window with no byte 80 to FF: as many have some as
    // not, and a branch mispredicted costs more than this whole step.
    const std::uint64_t hauts = _mm512_movepi8_mask(v);
    const std::uint64_t tetes =
        _mm512_cmpge_epu8_mask(v, _mm512_set1_epi8(static_cast<char>(0xC0)));
    const std::uint64_t de_trois =
        _mm512_cmpge_epu8_mask(v, _mm512_set1_epi8(static_cast<char>(0xE0)));
    const std::uint64_t suites = hauts & ~tetes;
    const std::uint64_t apres_tete = (tetes << 1) | e.tete_avant;
    e.faute |= (apres_tete | (de_trois << 2) | e.attendus) ^ suites;
    e.attendus = (tetes >> 63) | (de_trois >> 62);
    e.tete_avant = tetes >> 63;
    e.rare |= _mm512_movepi8_mask(_mm512_permutex2var_epi8(table_rares, v, table_rares)) & tetes;
    e.paire |= apres_tete & suites;
    e.tetes += static_cast<std::size_t>(_mm_popcnt_u64(tetes));
    e.hauts += static_cast<std::size_t>(_mm_popcnt_u64(hauts));
}

}  // namespace

CIBLE_AVX512 std::size_t hauts_avx512(const unsigned char* p, const unsigned char* fin)
{
    std::size_t hauts = 0;
    for (; fin - p >= 64; p += 64)
        hauts +=
            static_cast<std::size_t>(_mm_popcnt_u64(_mm512_movepi8_mask(_mm512_loadu_si512(p))));
    const __mmask64 reste = _bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(fin - p));
    return hauts
           + static_cast<std::size_t>(
               _mm_popcnt_u64(_mm512_movepi8_mask(_mm512_maskz_loadu_epi8(reste, p))));
}

CIBLE_AVX512 std::size_t tetes_avx512(const unsigned char* p, const unsigned char* fin)
{
    const __m512i c0 = _mm512_set1_epi8(static_cast<char>(0xC0));
    std::size_t tetes = 0;
    for (; fin - p >= 64; p += 64)
        tetes += static_cast<std::size_t>(
            _mm_popcnt_u64(_mm512_cmpge_epu8_mask(_mm512_loadu_si512(p), c0)));
    const __mmask64 reste = _bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(fin - p));
    return tetes
           + static_cast<std::size_t>(
               _mm_popcnt_u64(_mm512_cmpge_epu8_mask(_mm512_maskz_loadu_epi8(reste, p), c0)));
}

CIBLE_AVX512 survol survol_avx512(const unsigned char* p, const unsigned char* fin)
{
    const __m512i table_rares = _mm512_load_si512(rares.octets);
    etat e = {0, 0, 0, 0, 0, 0, 0};
    for (; fin - p >= 64; p += 64)
        lire(e, _mm512_loadu_si512(p), table_rares);
    // The rest, and zeros after it, which find a character cut by the end:
    // one of two or three bytes, those of four being left as rare.
    const __mmask64 reste = _bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(fin - p));
    lire(e, _mm512_maskz_loadu_epi8(reste, p), table_rares);
    return {e.tetes, (e.faute | e.rare) == 0, e.paire == 0, e.hauts};
}
#endif
