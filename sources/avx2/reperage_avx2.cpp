// The AVX2 kernel's searches, for the next byte of five and for what may
// end math, and its mask of the bytes that matter in text.
#include "reperage.h"

#include <cstddef>
#include <cstdint>

#ifdef CONVERTISSEURS_X86_64
#include <immintrin.h>

#include "quartets.h"

namespace {

CIBLE_AVX2 inline std::uint32_t trouves32(__m256i v, const __m256i (&m)[5])
{
    const __m256i t = _mm256_or_si256(
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, m[0]), _mm256_cmpeq_epi8(v, m[1])),
                        _mm256_or_si256(_mm256_cmpeq_epi8(v, m[2]), _mm256_cmpeq_epi8(v, m[3]))),
        _mm256_cmpeq_epi8(v, m[4]));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(t));
}

}  // namespace

CIBLE_AVX2 const unsigned char* chercher_avx2(const unsigned char* p, const unsigned char* fin,
                                              const cibles& c)
{
    const __m256i m[5] = {_mm256_set1_epi8(static_cast<char>(c.octets[0])),
                          _mm256_set1_epi8(static_cast<char>(c.octets[1])),
                          _mm256_set1_epi8(static_cast<char>(c.octets[2])),
                          _mm256_set1_epi8(static_cast<char>(c.octets[3])),
                          _mm256_set1_epi8(static_cast<char>(c.octets[4]))};
    while (fin - p >= 64) {
        const auto* v = reinterpret_cast<const __m256i*>(p);
        const std::uint64_t trouves =
            trouves32(_mm256_loadu_si256(v), m)
            | static_cast<std::uint64_t>(trouves32(_mm256_loadu_si256(v + 1), m)) << 32;
        if (trouves != 0)
            return p + __builtin_ctzll(trouves);
        p += 64;
    }
    return chercher_sse2(p, fin, c);
}

namespace {

CIBLE_AVX2 inline __m256i egaux32(__m256i v, unsigned char c)
{
    return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(c)));
}

// The bytes of v that are one of those of c, each compared alone.
template <std::size_t n>
CIBLE_AVX2 inline std::uint64_t parmi32(__m256i v, const unsigned char (&c)[n])
{
    __m256i t = _mm256_setzero_si256();
    for (unsigned char octet : c)
        t = _mm256_or_si256(t, egaux32(v, octet));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(t));
}

// The backslash and the bytes of apres_barre_de_fin, each at the place of
// its low nibble, and 0xFF at the others: a byte that a shuffle of these
// by its low nibble gives back is one of them, as no two share a nibble
// and all are ASCII (for a byte of 0xFF, the shuffle gives 0).
struct par_quartet_bas {
    unsigned char octets[16];
};

constexpr par_quartet_bas faire_barre_et_suites()
{
    par_quartet_bas t{};
    for (unsigned char& o : t.octets)
        o = 0xFF;
    t.octets['\\' & 15] = '\\';
    for (unsigned char c : apres_barre_de_fin)
        t.octets[c & 15] = c;
    return t;
}

constexpr par_quartet_bas barre_et_suites = faire_barre_et_suites();

constexpr bool quartets_bas_distincts()
{
    unsigned vus = 1u << ('\\' & 15);
    for (unsigned char c : apres_barre_de_fin) {
        if (c >= 0x80 || (vus >> (c & 15) & 1) != 0)
            return false;
        vus |= 1u << (c & 15);
    }
    return true;
}
static_assert(quartets_bas_distincts());

CIBLE_AVX2 inline octets_de_math octets_de_math_avx2(const unsigned char* p)
{
    const __m256i table = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(barre_et_suites.octets)));
    octets_de_math w = {0, 0, 0};
    std::uint64_t barre_et_suite = 0;
    for (unsigned i = 0; i < 64; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const __m256i trouve = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, v), v);
        barre_et_suite |=
            static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(trouve)))
            << i;
        w.barres |= static_cast<std::uint64_t>(
                        static_cast<std::uint32_t>(_mm256_movemask_epi8(egaux32(v, '\\'))))
                    << i;
        w.fins |= parmi32(v, fins_de_math) << i;
    }
    w.apres_barre = barre_et_suite & ~w.barres;
    return w;
}

}  // namespace

// As chercher_math_sse2.
CIBLE_AVX2 const unsigned char* chercher_math_avx2(const unsigned char* p, const unsigned char* fin)
{
    std::uint64_t echappe = 0;
    while (fin - p >= 64) {
        const octets_de_math w = octets_de_math_avx2(p);
        const std::uint64_t arrets = arrets_de_math(w, echappe);
        if (arrets != 0)
            return premier_arret_de_math(p, w, arrets);
        p += 64;
    }
    return chercher_math_octet_par_octet(p - echappe, fin);
}

namespace {

// 32 bytes that masque_avx2 reads as one of its constants.
struct alignas(32) rangee {
    unsigned char octets[32];
};

constexpr rangee repetee(unsigned char c)
{
    rangee r{};
    for (unsigned char& o : r.octets)
        o = c;
    return r;
}

// A table of 16 bytes in both halves of 32.
constexpr rangee deux_fois(const unsigned char (&t)[16])
{
    rangee r{};
    for (unsigned i = 0; i < 32; ++i)
        r.octets[i] = t[i % 16];
    return r;
}

// Everything masque_avx2 compares with. A byte from `bas` to bas + n - 1 is
// found by one signed comparison, once moved so that the range ends at 127:
// `vers_` holds 0x80 - bas - n, `sous_` 127 - n, which the moved byte
// passes (reperage_sse2.cpp checks that the bytes that matter in text are
// those of the three groups looked for, `[` to `]`, `$` and `%`, and `{`).
struct constantes_masque {
    rangee barre = repetee('\\');
    rangee accolade = repetee('{');
    rangee vers_crochets = repetee(0x80 - '[' - 3);
    rangee sous_crochets = repetee(127 - 3);
    rangee vers_dollar = repetee(0x80 - '$' - 2);
    rangee sous_dollar = repetee(127 - 2);
    // A letter and its capital alike, then a to z.
    rangee minuscule = repetee(0x20);
    rangee vers_lettres = repetee(0x80 - 'a' - 26);
    rangee sous_lettres = repetee(127 - 26);
    rangee quatre_bits = repetee(0x0F);
    rangee bas = deux_fois(restent_par_moities.bas);
    rangee haut = deux_fois(restent_par_moities.haut);
};

constexpr constantes_masque constantes{};

CIBLE_AVX2 inline __m256i charger32(const unsigned char* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

CIBLE_AVX2 inline __m256i charger32(const rangee& r)
{
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(r.octets));
}

CIBLE_AVX2 inline __m256i entre32(__m256i v, const rangee& vers, const rangee& sous)
{
    return _mm256_cmpgt_epi8(_mm256_add_epi8(v, charger32(vers)), charger32(sous));
}

// The bytes that matter in text among the 32 at p, the backslashes that
// start a command that stays by their first byte, as symbole_qui_reste and
// premiere_qui_reste say, the byte after each looked up by its two nibbles,
// and the braces that stay, as accolade_qui_reste says; and the backslashes
// before a letter that starts a word of the list, which mots_qui_restent
// looks up.
struct masques32 {
    std::uint32_t octets;
    std::uint32_t restent;
    std::uint32_t a_voir;
    // The backslashes, which the first stage adds.
    std::uint32_t barres;
};

CIBLE_AVX2 inline masques32 masque32(const unsigned char* p)
{
    // Each half reads the constants through an address that the compiler
    // does not know: each is then an operand in memory, which the
    // operations load, rather than a byte that GCC spreads over a register
    // in three instructions and keeps in one, spilled, for both halves.
    const constantes_masque* adresse = &constantes;
    __asm__("" : "+r"(adresse));
    const constantes_masque& k = *adresse;
    const __m256i ici = charger32(p);
    const __m256i suivant = charger32(p + 1);
    const __m256i accolade = _mm256_cmpeq_epi8(ici, charger32(k.accolade));
    const __m256i octets =
        _mm256_or_si256(_mm256_or_si256(entre32(ici, k.vers_crochets, k.sous_crochets),
                                        entre32(ici, k.vers_dollar, k.sous_dollar)),
                        accolade);
    const __m256i barre = _mm256_cmpeq_epi8(ici, charger32(k.barre));
    // A byte past 0x7F has no bits: its low index looks up nothing.
    const __m256i haut = _mm256_and_si256(_mm256_srli_epi16(suivant, 4), charger32(k.quatre_bits));
    const __m256i bits = _mm256_and_si256(_mm256_shuffle_epi8(charger32(k.bas), suivant),
                                          _mm256_shuffle_epi8(charger32(k.haut), haut));
    const __m256i aucune = _mm256_cmpeq_epi8(bits, _mm256_setzero_si256());
    const __m256i lettre =
        entre32(_mm256_or_si256(suivant, charger32(k.minuscule)), k.vers_lettres, k.sous_lettres);
    const __m256i accolade_seule =
        _mm256_andnot_si256(_mm256_cmpeq_epi8(suivant, charger32(k.barre)), accolade);
    const __m256i restent = _mm256_or_si256(_mm256_andnot_si256(aucune, barre), accolade_seule);
    const __m256i a_voir = _mm256_and_si256(_mm256_and_si256(aucune, lettre), barre);
    return {static_cast<std::uint32_t>(_mm256_movemask_epi8(octets)),
            static_cast<std::uint32_t>(_mm256_movemask_epi8(restent)),
            static_cast<std::uint32_t>(_mm256_movemask_epi8(a_voir)),
            static_cast<std::uint32_t>(_mm256_movemask_epi8(barre))};
}

// The two halves' masks as one of 64 bits.
inline std::uint64_t ensemble(std::uint32_t bas, std::uint32_t haut)
{
    return bas | static_cast<std::uint64_t>(haut) << 32;
}

}  // namespace

CIBLE_AVX2 masques masque_avx2(const unsigned char* p)
{
    const masques32 bas = masque32(p);
    const masques32 haut = masque32(p + 32);
    const std::uint64_t a_voir = ensemble(bas.a_voir, haut.a_voir);
    return {ensemble(bas.octets, haut.octets),
            ensemble(bas.restent, haut.restent) | mots_qui_restent(p, a_voir)};
}

// The masks of both halves, and the backslashes that they hold, for the
// first stage.
CIBLE_AVX2 reperes reperer_avx2(const unsigned char* p, std::uint64_t& echappe)
{
    const masques32 bas = masque32(p);
    const masques32 haut = masque32(p + 32);
    const std::uint64_t a_voir = ensemble(bas.a_voir, haut.a_voir);
    const masques m = {ensemble(bas.octets, haut.octets),
                       ensemble(bas.restent, haut.restent) | mots_qui_restent(p, a_voir)};
    return reperes_de(m, ensemble(bas.barres, haut.barres), echappe);
}

#endif
