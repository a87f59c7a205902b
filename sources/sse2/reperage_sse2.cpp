// The SSE2 kernel's searches, for the next byte of five and for what may
// end math, and its mask of the bytes that matter in text, 16 bytes at a
// time.
#include "reperage.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#ifdef CONVERTISSEURS_X86_64
#include <emmintrin.h>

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

namespace {

// The bytes of v that are one of those of c, each compared alone.
template <std::size_t n>
inline unsigned parmi16(__m128i v, const unsigned char (&c)[n])
{
    __m128i t = _mm_setzero_si128();
    for (unsigned char octet : c)
        t = _mm_or_si128(t, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(octet))));
    return static_cast<unsigned>(_mm_movemask_epi8(t));
}

inline octets_de_math octets_de_math_sse2(const unsigned char* p)
{
    octets_de_math w = {0, 0, 0};
    const unsigned char barre[] = {'\\'};
    for (unsigned i = 0; i < 64; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        w.barres |= static_cast<std::uint64_t>(parmi16(v, barre)) << i;
        w.fins |= static_cast<std::uint64_t>(parmi16(v, fins_de_math)) << i;
        w.apres_barre |= static_cast<std::uint64_t>(parmi16(v, apres_barre_de_fin)) << i;
    }
    return w;
}

}  // namespace

// A window at a time; the bytes left after the last, fewer than 64, one at
// a time, from the backslash before them where it escapes the first.
const unsigned char* chercher_math_sse2(const unsigned char* p, const unsigned char* fin)
{
    std::uint64_t echappe = 0;
    while (fin - p >= 64) {
        const octets_de_math w = octets_de_math_sse2(p);
        const std::uint64_t arrets = arrets_de_math(w, echappe);
        if (arrets != 0)
            return premier_arret_de_math(p, w, arrets);
        p += 64;
    }
    return chercher_math_octet_par_octet(p - echappe, fin);
}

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

// The masks of SSE2 and AVX2 tell a brace that stays by the byte after it,
// compared with a backslash alone.
constexpr bool accolade_devant_barre_seule()
{
    for (unsigned c = 0; c < 256; ++c)
        if (accolade_qui_reste(static_cast<unsigned char>(c)) == (c == '\\'))
            return false;
    return true;
}
static_assert(accolade_devant_barre_seule());

inline __m128i egaux16(__m128i v, unsigned char c)
{
    return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(c)));
}

// Where v holds a byte from `bas` to bas + n - 1: the bytes moved so that
// the range ends at 127, then one signed comparison with 127 - n.
inline __m128i entre16(__m128i v, unsigned char bas, unsigned char n)
{
    const __m128i x = _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - bas - n)));
    return _mm_cmpgt_epi8(x, _mm_set1_epi8(static_cast<char>(127 - n)));
}

// A run of bytes, from `bas` to bas + n - 1.
struct suite {
    unsigned char bas;
    unsigned char n;
};

// The letters that start a word of the list, as masque_sse2 finds them:
// the small letters in runs, which meet a byte and its capital alike (and
// so some capitals that start none, which mots_qui_restent tells), then,
// one by one, the capitals whose small letter starts none.
struct premieres_des_mots {
    suite suites[26];
    unsigned nombre;
    unsigned char capitales[26];
    unsigned nombre_capitales;
};

// A letter that starts a word of the list.
constexpr bool premiere_d_un_mot(unsigned c)
{
    return est_lettre_ascii(static_cast<int>(c))
           && !premiere_qui_reste(static_cast<unsigned char>(c));
}

constexpr premieres_des_mots faire_premieres_des_mots()
{
    premieres_des_mots t{};
    for (unsigned c = 'a'; c <= 'z'; ++c) {
        if (premiere_d_un_mot(c)) {
            if (t.nombre > 0 && t.suites[t.nombre - 1].bas + t.suites[t.nombre - 1].n == c)
                ++t.suites[t.nombre - 1].n;
            else
                t.suites[t.nombre++] = {static_cast<unsigned char>(c), 1};
        }
        const unsigned capitale = c - 'a' + 'A';
        if (premiere_d_un_mot(capitale) && !premiere_d_un_mot(c))
            t.capitales[t.nombre_capitales++] = static_cast<unsigned char>(capitale);
    }
    return t;
}

constexpr premieres_des_mots premieres = faire_premieres_des_mots();

// Where v holds a letter that starts a word of the list, and some capitals
// that start none, `minuscule` being v with each letter made small: a run
// of one byte by one comparison, a longer one as entre16 finds it.
inline __m128i commence16(__m128i v, __m128i minuscule)
{
    __m128i commence = _mm_setzero_si128();
    for (unsigned k = 0; k < premieres.nombre; ++k) {
        const suite r = premieres.suites[k];
        commence = _mm_or_si128(commence, r.n == 1 ? egaux16(minuscule, r.bas)
                                                   : entre16(minuscule, r.bas, r.n));
    }
    for (unsigned k = 0; k < premieres.nombre_capitales; ++k)
        commence = _mm_or_si128(commence, egaux16(v, premieres.capitales[k]));
    return commence;
}

// Among the 16 bytes at p, the backslashes that start a command that stays
// by its first byte, as symbole_qui_reste and premiere_qui_reste say, and
// the braces that stay, as accolade_qui_reste says; and the backslashes
// before a letter that commence16 finds, which mots_qui_restent looks up.
struct restent_et_a_voir {
    unsigned restent;
    unsigned a_voir;
};

inline restent_et_a_voir restent16(const unsigned char* p)
{
    const __m128i ici = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i suivant = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    const __m128i barre = egaux16(ici, '\\');
    const __m128i signe =
        _mm_andnot_si128(_mm_or_si128(egaux16(suivant, '.'), egaux16(suivant, '=')),
                         entre16(suivant, ')', '?' - ')' + 1));
    const __m128i symbole =
        _mm_or_si128(_mm_or_si128(egaux16(suivant, ' '), egaux16(suivant, '&')), signe);
    const __m128i minuscule = _mm_or_si128(suivant, _mm_set1_epi8(0x20));
    const __m128i commence = commence16(suivant, minuscule);
    const __m128i lettre = entre16(minuscule, 'a', 26);
    const __m128i mot = _mm_andnot_si128(commence, lettre);
    const __m128i t = _mm_and_si128(barre, _mm_or_si128(symbole, mot));
    const __m128i accolade = _mm_andnot_si128(egaux16(suivant, '\\'), egaux16(ici, '{'));
    return {static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(t, accolade))),
            static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(barre, commence)))};
}

// The masks of the window, and its backslashes, which the first stage
// adds.
struct masques_et_barres {
    masques m;
    std::uint64_t barres;
};

inline masques_et_barres masques_et_barres_sse2(const unsigned char* p)
{
    masques_et_barres w = {{0, 0}, 0};
    std::uint64_t a_voir = 0;
    for (unsigned i = 0; i < 64; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i t =
            _mm_or_si128(_mm_or_si128(entre16(v, '[', 3), entre16(v, '$', 2)), egaux16(v, '{'));
        w.m.octets |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(t))) << i;
        const restent_et_a_voir r = restent16(p + i);
        w.m.restent |= static_cast<std::uint64_t>(r.restent) << i;
        a_voir |= static_cast<std::uint64_t>(r.a_voir) << i;
        const auto b = static_cast<unsigned>(_mm_movemask_epi8(egaux16(v, '\\')));
        w.barres |= static_cast<std::uint64_t>(b) << i;
    }
    w.m.restent |= mots_qui_restent(p, a_voir);
    return w;
}

}  // namespace

masques masque_sse2(const unsigned char* p)
{
    return masques_et_barres_sse2(p).m;
}

reperes reperer_sse2(const unsigned char* p, std::uint64_t& echappe)
{
    const masques_et_barres w = masques_et_barres_sse2(p);
    return reperes_de(w.m, w.barres, echappe);
}

#endif
