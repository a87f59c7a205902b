// The search for the next byte of five, and the mask of the bytes that
// matter in text, in the plain loop and in each kernel.
#include "reperage.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

#ifdef CONVERTISSEURS_X86_64
#include <immintrin.h>
#endif

const unsigned char* chercher_octet_par_octet(const unsigned char* p, const unsigned char* fin,
                                              const cibles& c)
{
    for (; p < fin; ++p)
        if (*p == c.octets[0] || *p == c.octets[1] || *p == c.octets[2] || *p == c.octets[3]
            || *p == c.octets[4])
            return p;
    return fin;
}

namespace {

// A byte of the word is zero where its high bit is set in the result; the
// lowest bit set is always at the first zero byte (the borrows that can set
// others only run upwards from it).
inline std::uint64_t octets_nuls(std::uint64_t mot)
{
    constexpr std::uint64_t uns = 0x0101010101010101u;
    constexpr std::uint64_t hauts = 0x8080808080808080u;
    return (mot - uns) & ~mot & hauts;
}

}  // namespace

const unsigned char* chercher_par_mots(const unsigned char* p, const unsigned char* fin,
                                       const cibles& c)
{
    constexpr std::uint64_t uns = 0x0101010101010101u;
    const std::uint64_t a = uns * c.octets[0];
    const std::uint64_t b = uns * c.octets[1];
    const std::uint64_t d = uns * c.octets[2];
    const std::uint64_t e = uns * c.octets[3];
    const std::uint64_t f = uns * c.octets[4];
    while (fin - p >= 8) {
        std::uint64_t mot;
        std::memcpy(&mot, p, 8);
        const std::uint64_t trouves = octets_nuls(mot ^ a) | octets_nuls(mot ^ b)
                                      | octets_nuls(mot ^ d) | octets_nuls(mot ^ e)
                                      | octets_nuls(mot ^ f);
        if (trouves != 0) {
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            return p + __builtin_ctzll(trouves) / 8;
#else
            return chercher_octet_par_octet(p, p + 8, c);
#endif
        }
        p += 8;
    }
    return chercher_octet_par_octet(p, fin, c);
}

#ifdef CONVERTISSEURS_X86_64

namespace {

// Where, among the 16 bytes of v, one of the five stands.
inline unsigned trouves16(__m128i v, const __m128i (&m)[5])
{
    const __m128i t =
        _mm_or_si128(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, m[0]), _mm_cmpeq_epi8(v, m[1])),
                                  _mm_or_si128(_mm_cmpeq_epi8(v, m[2]), _mm_cmpeq_epi8(v, m[3]))),
                     _mm_cmpeq_epi8(v, m[4]));
    return static_cast<unsigned>(_mm_movemask_epi8(t));
}

}  // namespace

const unsigned char* chercher_sse2(const unsigned char* p, const unsigned char* fin,
                                   const cibles& c)
{
    const __m128i m[5] = {_mm_set1_epi8(static_cast<char>(c.octets[0])),
                          _mm_set1_epi8(static_cast<char>(c.octets[1])),
                          _mm_set1_epi8(static_cast<char>(c.octets[2])),
                          _mm_set1_epi8(static_cast<char>(c.octets[3])),
                          _mm_set1_epi8(static_cast<char>(c.octets[4]))};
    while (fin - p >= 64) {
        const auto* v = reinterpret_cast<const __m128i*>(p);
        const std::uint64_t trouves =
            trouves16(_mm_loadu_si128(v), m)
            | static_cast<std::uint64_t>(trouves16(_mm_loadu_si128(v + 1), m)) << 16
            | static_cast<std::uint64_t>(trouves16(_mm_loadu_si128(v + 2), m)) << 32
            | static_cast<std::uint64_t>(trouves16(_mm_loadu_si128(v + 3), m)) << 48;
        if (trouves != 0)
            return p + __builtin_ctzll(trouves);
        p += 64;
    }
    while (fin - p >= 16) {
        const unsigned trouves = trouves16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), m);
        if (trouves != 0)
            return p + __builtin_ctz(trouves);
        p += 16;
    }
    return chercher_par_mots(p, fin, c);
}

#define AVX2 __attribute__((target("avx2")))

namespace {

AVX2 inline std::uint32_t trouves32(__m256i v, const __m256i (&m)[5])
{
    const __m256i t = _mm256_or_si256(
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, m[0]), _mm256_cmpeq_epi8(v, m[1])),
                        _mm256_or_si256(_mm256_cmpeq_epi8(v, m[2]), _mm256_cmpeq_epi8(v, m[3]))),
        _mm256_cmpeq_epi8(v, m[4]));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(t));
}

}  // namespace

AVX2 const unsigned char* chercher_avx2(const unsigned char* p, const unsigned char* fin,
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

#endif

// ---- The masks of the decoder's fast path ----------------------------------

masques masque_octet_par_octet(const unsigned char* p)
{
    masques m = {0, 0};
    for (unsigned i = 0; i < 64; ++i) {
        for (unsigned char c : octets_du_texte)
            if (p[i] == c)
                m.octets |= std::uint64_t{1} << i;
        if (p[i] == '\\' && (symbole_qui_reste(p[i + 1]) || mot_qui_reste(p[i + 1], p[i + 2])))
            m.restent |= std::uint64_t{1} << i;
    }
    return m;
}

namespace {

// The high bit of each byte of the word that is zero, and no other: no
// carry crosses a byte, unlike octets_nuls.
inline std::uint64_t octets_nuls_exacts(std::uint64_t mot)
{
    constexpr std::uint64_t bas = 0x7F7F7F7F7F7F7F7Fu;
    return ~(((mot & bas) + bas) | mot | bas);
}

}  // namespace

masques masque_par_mots(const unsigned char* p)
{
#if !defined(__GNUC__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
    // The gathering below takes the first byte of a word for its lowest.
    return {masque_octet_par_octet(p).octets, 0};
#else
    constexpr std::uint64_t uns = 0x0101010101010101u;
    std::uint64_t m = 0;
    for (unsigned i = 0; i < 64; i += 8) {
        std::uint64_t mot;
        std::memcpy(&mot, p + i, 8);
        std::uint64_t trouves = 0;
        for (unsigned char c : octets_du_texte)
            trouves |= octets_nuls_exacts(mot ^ (uns * c));
        // The high bits of the eight bytes gathered into one byte.
        m |= ((trouves >> 7) * 0x0102040810204080u >> 56) << i;
    }
    return {m, 0};
#endif
}

#ifdef CONVERTISSEURS_X86_64

namespace {

// The bytes that matter in text lie in two runs, [ \ ] and $ %, and {: the
// masks of SSE2 and AVX2 find them so.
constexpr bool trois_groupes()
{
    unsigned trouves = 0;
    for (unsigned char c : octets_du_texte)
        trouves += (c >= '[' && c <= ']') || c == '$' || c == '%' || c == '{' ? 1 : 0;
    return trouves == 6 && sizeof octets_du_texte == 6;
}
static_assert(trois_groupes());

inline __m128i egaux16(__m128i v, unsigned char c)
{
    return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(c)));
}

// Where v holds a byte from `bas` to bas + n - 1: the bytes moved so that
// the range starts at -128, then one signed comparison.
inline __m128i entre16(__m128i v, unsigned char bas, unsigned char n)
{
    const __m128i x = _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - bas)));
    return _mm_cmplt_epi8(x, _mm_set1_epi8(static_cast<char>(0x80 + n)));
}

// The backslashes among the 16 bytes at p that start a command that stays,
// as symbole_qui_reste and mot_qui_reste say.
inline unsigned restent16(const unsigned char* p)
{
    const __m128i ici = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i suivant = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    const __m128i apres = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2));
    const __m128i petites = _mm_or_si128(suivant, _mm_set1_epi8(0x20));
    const __m128i symbole = _mm_or_si128(_mm_or_si128(egaux16(suivant, ' '), egaux16(suivant, '&')),
                                         entre16(suivant, ')', '?' - ')' + 1));
    __m128i exclues =
        _mm_or_si128(egaux16(suivant, 'S'), egaux16(_mm_or_si128(apres, _mm_set1_epi8(0x20)), 'e'));
    for (unsigned char c : {'a', 'b', 'c', 'e', 'l', 'm', 'p', 'u', 'v'})
        exclues = _mm_or_si128(exclues, egaux16(petites, c));
    const __m128i mot = _mm_andnot_si128(exclues, entre16(petites, 'a', 26));
    const __m128i t = _mm_and_si128(egaux16(ici, '\\'), _mm_or_si128(symbole, mot));
    return static_cast<unsigned>(_mm_movemask_epi8(t));
}

}  // namespace

masques masque_sse2(const unsigned char* p)
{
    masques m = {0, 0};
    for (unsigned i = 0; i < 64; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i t =
            _mm_or_si128(_mm_or_si128(entre16(v, '[', 3), entre16(v, '$', 2)), egaux16(v, '{'));
        m.octets |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(t))) << i;
        m.restent |= static_cast<std::uint64_t>(restent16(p + i)) << i;
    }
    return m;
}

namespace {

AVX2 inline __m256i egaux32(__m256i v, unsigned char c)
{
    return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(c)));
}

// Where v holds a byte from `bas` to bas + n - 1, as entre16 finds them.
AVX2 inline __m256i entre32(__m256i v, unsigned char bas, unsigned char n)
{
    const __m256i x = _mm256_add_epi8(v, _mm256_set1_epi8(static_cast<char>(0x80 - bas)));
    return _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(0x80 + n)), x);
}

// The bytes after a backslash that start a command that stays, as a table
// of their low half for each high half from 2 to 7, where they all lie: bit
// h - 2 of entree_basse[l] says that the byte h * 16 + l is one; those of 2
// and 3 are control symbols, the others the first letters of words.
struct demi_octets {
    unsigned char basse[16];
    unsigned char haute[16];
};

constexpr demi_octets faire_restent()
{
    demi_octets t{};
    for (unsigned h = 2; h < 8; ++h) {
        t.haute[h] = static_cast<unsigned char>(1u << (h - 2));
        for (unsigned l = 0; l < 16; ++l) {
            const auto c = static_cast<unsigned char>(h * 16 + l);
            if (symbole_qui_reste(c) || premiere_qui_reste(c))
                t.basse[l] |= t.haute[h];
        }
    }
    return t;
}

constexpr demi_octets restent_par_moities = faire_restent();
constexpr unsigned char bits_des_symboles = 0x03;

constexpr bool moities_exactes()
{
    for (unsigned c = 0; c < 256; ++c) {
        const unsigned bits = restent_par_moities.basse[c & 15] & restent_par_moities.haute[c >> 4];
        const bool symbole = symbole_qui_reste(static_cast<unsigned char>(c));
        const bool premiere = premiere_qui_reste(static_cast<unsigned char>(c));
        if ((bits != 0) != (symbole || premiere) || ((bits & bits_des_symboles) != 0) != symbole)
            return false;
    }
    return true;
}
static_assert(moities_exactes());

// The backslashes among the 32 bytes at p that start a command that stays,
// as symbole_qui_reste and mot_qui_reste say: the byte after each looked up
// by its two halves.
AVX2 inline std::uint32_t restent32(const unsigned char* p)
{
    const __m256i ici = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i suivant = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    const __m256i apres = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 2));
    const __m256i quatre_bits = _mm256_set1_epi8(0x0F);
    const __m256i basse = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(restent_par_moities.basse)));
    const __m256i haute = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(restent_par_moities.haute)));
    const __m256i bits = _mm256_and_si256(
        _mm256_shuffle_epi8(basse, _mm256_and_si256(suivant, quatre_bits)),
        _mm256_shuffle_epi8(haute, _mm256_and_si256(_mm256_srli_epi16(suivant, 4), quatre_bits)));
    // A word whose second letter may be e or E is another's.
    const __m256i e = egaux32(_mm256_or_si256(apres, _mm256_set1_epi8(0x20)), 'e');
    const __m256i mots =
        _mm256_and_si256(e, _mm256_set1_epi8(static_cast<char>(~bits_des_symboles)));
    const __m256i aucune =
        _mm256_cmpeq_epi8(_mm256_andnot_si256(mots, bits), _mm256_setzero_si256());
    return static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_andnot_si256(aucune, egaux32(ici, '\\'))));
}

}  // namespace

AVX2 masques masque_avx2(const unsigned char* p)
{
    masques m = {0, 0};
    for (unsigned i = 0; i < 64; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const __m256i t = _mm256_or_si256(_mm256_or_si256(entre32(v, '[', 3), entre32(v, '$', 2)),
                                          egaux32(v, '{'));
        m.octets |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(t)))
                    << i;
        m.restent |= static_cast<std::uint64_t>(restent32(p + i)) << i;
    }
    return m;
}

#endif
