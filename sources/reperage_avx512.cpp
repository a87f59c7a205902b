// The AVX-512 kernel's first stage of the TeX decoder (reperage.h): the 64
// bytes of a window in one register, each class a mask in a k register, the
// commands that stay found by the nibbles of the byte after each backslash,
// as the AVX2 masks find them.
#include "reperage.h"

#include <cstdint>

#ifdef CONVERTISSEURS_AVX512
#include <immintrin.h>

namespace {

CIBLE_AVX512 inline __mmask64 egaux64(__m512i v, unsigned char c)
{
    return _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(static_cast<char>(c)));
}

// The bytes of v from bas to bas + n - 1.
CIBLE_AVX512 inline __mmask64 entre64(__m512i v, unsigned char bas, unsigned char n)
{
    return _mm512_cmplt_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8(static_cast<char>(bas))),
                                  _mm512_set1_epi8(static_cast<char>(n)));
}

// A table of 16 bytes in each of the four lanes of a register.
struct alignas(64) rangee64 {
    unsigned char octets[64];
};

constexpr rangee64 quatre_fois(const unsigned char (&t)[16])
{
    rangee64 r{};
    for (unsigned i = 0; i < 64; ++i)
        r.octets[i] = t[i % 16];
    return r;
}

constexpr rangee64 restent_bas = quatre_fois(restent_par_moities.bas);
constexpr rangee64 restent_haut = quatre_fois(restent_par_moities.haut);

CIBLE_AVX512 inline __m512i charger64(const rangee64& r)
{
    return _mm512_load_si512(r.octets);
}

}  // namespace

CIBLE_AVX512 reperes reperer_avx512(const unsigned char* p, std::uint64_t& echappe)
{
    const __m512i ici = _mm512_loadu_si512(p);
    const __m512i suivant = _mm512_loadu_si512(p + 1);
    const __mmask64 barre = egaux64(ici, '\\');
    const __mmask64 accolade = egaux64(ici, '{');
    // `[` to `]` holds the backslash.
    const __mmask64 octets = entre64(ici, '[', 3) | entre64(ici, '$', 2) | accolade;
    // The byte after each backslash by its two nibbles; a byte past 0x7F
    // looks up nothing by its low one.
    const __m512i haut = _mm512_and_si512(_mm512_srli_epi16(suivant, 4), _mm512_set1_epi8(0x0F));
    const __mmask64 reste =
        _mm512_test_epi8_mask(_mm512_shuffle_epi8(charger64(restent_bas), suivant),
                              _mm512_shuffle_epi8(charger64(restent_haut), haut));
    const __mmask64 lettre = entre64(_mm512_or_si512(suivant, _mm512_set1_epi8(0x20)), 'a', 26);
    const __mmask64 accolade_seule = accolade & ~egaux64(suivant, '\\');
    // The backslashes before a letter that may start a word of the list,
    // which mots_qui_restent looks up.
    const std::uint64_t a_voir = barre & ~reste & lettre;
    const masques m = {octets, (barre & reste) | accolade_seule | mots_qui_restent(p, a_voir)};
    return reperes_de(m, barre, echappe);
}

#endif
