// The AVX-512 kernel's first stage of the TeX decoder (reperage.h): the 64
// bytes of a window in one register, each class a mask in a k register, the
// commands that stay found by the nibbles of the byte after each backslash,
// as the AVX2 masks find them, and the two bytes after it that start a word
// of the list by permutes of a table of 512 bytes (VBMI).
#include "reperage.h"

#include <cstddef>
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

// For each first letter of a control word, by its six low bits, and each
// class of the byte after it (a letter by its six low bits, any other byte
// 0), whether a word of the list starts so (commence_un_mot): bit c % 8 of
// byte 8 * f + c / 8, as four tables of 128 bytes that a permute of two
// registers looks up.
struct alignas(64) suites_des_mots {
    unsigned char octets[512];
};

constexpr unsigned classe_de_seconde(unsigned s)
{
    return est_lettre_ascii(static_cast<int>(s)) ? (s & 0x3F) : 0;
}

constexpr suites_des_mots faire_suites_des_mots()
{
    suites_des_mots t{};
    for (unsigned premiere = 0; premiere < 256; ++premiere)
        for (unsigned seconde = 0; seconde < 256; ++seconde)
            if (est_lettre_ascii(static_cast<int>(premiere))
                && commence_un_mot(static_cast<unsigned char>(premiere),
                                   static_cast<unsigned char>(seconde))) {
                const unsigned c = classe_de_seconde(seconde);
                t.octets[8 * (premiere & 0x3F) + c / 8] |=
                    static_cast<unsigned char>(1u << (c % 8));
            }
    return t;
}

constexpr suites_des_mots suites = faire_suites_des_mots();

// The tables say what commence_un_mot says of every letter and byte: no
// two bytes after a letter that the list tells apart share a class.
constexpr bool suites_exactes()
{
    for (unsigned premiere = 'A'; premiere <= 'z'; ++premiere)
        for (unsigned seconde = 0; seconde < 256; ++seconde) {
            if (!est_lettre_ascii(static_cast<int>(premiere)))
                continue;
            const unsigned c = classe_de_seconde(seconde);
            const bool bit = ((suites.octets[8 * (premiere & 0x3F) + c / 8] >> (c % 8)) & 1) != 0;
            if (bit
                != commence_un_mot(static_cast<unsigned char>(premiere),
                                   static_cast<unsigned char>(seconde)))
                return false;
        }
    return true;
}
static_assert(suites_exactes());

struct alignas(64) puissances {
    unsigned char octets[64];
};

constexpr puissances faire_puissances()
{
    puissances t{};
    for (unsigned i = 0; i < 64; ++i)
        t.octets[i] = static_cast<unsigned char>(1u << (i % 8));
    return t;
}

constexpr puissances bits_par_rang = faire_puissances();

// The table's 64 bytes from 64 * k.
CIBLE_AVX512 inline __m512i suites64(std::size_t k)
{
    return _mm512_load_si512(suites.octets + 64 * k);
}

// Where the letter at each byte of `premiere` and the byte after it, at the
// same byte of `seconde`, start a word of the list.
CIBLE_AVX512 inline __mmask64 commencent_un_mot(__m512i premiere, __m512i seconde)
{
    const __m512i six_bits = _mm512_set1_epi8(0x3F);
    const __mmask64 lettre = entre64(_mm512_or_si512(seconde, _mm512_set1_epi8(0x20)), 'a', 26);
    const __m512i classe = _mm512_maskz_mov_epi8(lettre, _mm512_and_si512(seconde, six_bits));
    const __m512i f = _mm512_and_si512(premiere, six_bits);
    // Seven bits of the place, the low four of f and the class's top three;
    // f's top two choose the table.
    const __m512i place =
        _mm512_or_si512(_mm512_slli_epi16(_mm512_and_si512(f, _mm512_set1_epi8(0x0F)), 3),
                        _mm512_and_si512(_mm512_srli_epi16(classe, 3), _mm512_set1_epi8(0x07)));
    const __m512i t01 = _mm512_permutex2var_epi8(suites64(0), place, suites64(1));
    const __m512i t23 = _mm512_permutex2var_epi8(suites64(2), place, suites64(3));
    const __m512i t45 = _mm512_permutex2var_epi8(suites64(4), place, suites64(5));
    const __m512i t67 = _mm512_permutex2var_epi8(suites64(6), place, suites64(7));
    const __mmask64 haut1 = _mm512_test_epi8_mask(f, _mm512_set1_epi8(0x10));
    const __mmask64 haut2 = _mm512_test_epi8_mask(f, _mm512_set1_epi8(0x20));
    const __m512i bas = _mm512_mask_blend_epi8(haut1, t01, t23);
    const __m512i hauts = _mm512_mask_blend_epi8(haut1, t45, t67);
    const __m512i octet = _mm512_mask_blend_epi8(haut2, bas, hauts);
    const __m512i bit = _mm512_maskz_permutexvar_epi8(~__mmask64{0}, classe,
                                                      _mm512_load_si512(bits_par_rang.octets));
    return _mm512_test_epi8_mask(octet, bit);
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
    // whose first two bytes start none.
    const std::uint64_t a_voir = barre & ~reste & lettre;
    const __m512i apres = _mm512_loadu_si512(p + 2);
    const std::uint64_t mots = a_voir & ~commencent_un_mot(suivant, apres);
    const masques m = {octets, (barre & reste) | accolade_seule | mots};
    return reperes_de(m, barre, echappe);
}

#endif
