// The search for the next byte of five, and the mask of the bytes that
// matter in text: the plain loops, which the others are tested against, and
// the portable kernel's, a word of eight bytes at a time.
#include "reperage.h"

#include <cstdint>
#include <cstring>

const unsigned char* chercher_octet_par_octet(const unsigned char* p, const unsigned char* fin,
                                              const cibles& c)
{
    for (; p < fin; ++p)
        if (est_parmi(*p, c))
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

// ---- The search for what may end math --------------------------------------

namespace {

// Whether the backslash at q, which starts a command, stops the search: its
// command may end math, or reaches past fin.
bool barre_qui_arrete(const unsigned char* q, const unsigned char* fin)
{
    if (q + 1 == fin)
        return true;
    for (unsigned char a : apres_barre_de_fin)
        if (q[1] == a)
            return true;
    return false;
}

}  // namespace

const unsigned char* chercher_math_octet_par_octet(const unsigned char* p, const unsigned char* fin)
{
    for (; p < fin; ++p) {
        for (unsigned char c : fins_de_math)
            if (*p == c)
                return p;
        if (*p == '\\') {
            if (barre_qui_arrete(p, fin))
                return p;
            ++p;
        }
    }
    return fin;
}

// The first backslash or fin of each word, then the byte after a backslash,
// which it passes over with it: only there does a command start.
const unsigned char* chercher_math_par_mots(const unsigned char* p, const unsigned char* fin)
{
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    constexpr std::uint64_t uns = 0x0101010101010101u;
    while (fin - p >= 8) {
        std::uint64_t mot;
        std::memcpy(&mot, p, 8);
        std::uint64_t trouves = octets_nuls(mot ^ (uns * '\\'));
        for (unsigned char c : fins_de_math)
            trouves |= octets_nuls(mot ^ (uns * c));
        if (trouves == 0) {
            p += 8;
            continue;
        }
        const unsigned char* const q = p + __builtin_ctzll(trouves) / 8;
        if (*q != '\\' || barre_qui_arrete(q, fin))
            return q;
        p = q + 2;
    }
#endif
    return chercher_math_octet_par_octet(p, fin);
}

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
        if (p[i] == '{' && accolade_qui_reste(p[i + 1]))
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

// ---- The decoder's first stage ---------------------------------------------

namespace {

// Whether the command that a backslash before p[0] and p[1] starts stays,
// whatever comes before it; and the same of a brace that opens before p[0].
inline bool commande_qui_reste(const unsigned char* p)
{
    return symbole_qui_reste(p[0]) || mot_qui_reste(p[0], p[1]);
}

constexpr bool est_du_texte_sans_barre(unsigned char c)
{
    return c == '%' || c == '$' || c == '[' || c == ']';
}

}  // namespace

reperes reperer_octet_par_octet(const unsigned char* p, std::uint64_t& echappe)
{
    reperes r = {0, 0};
    bool echappe_ici = echappe != 0;
    for (unsigned i = 0; i < 64; ++i) {
        const std::uint64_t bit = std::uint64_t{1} << i;
        const unsigned char c = p[i];
        if (echappe_ici) {
            echappe_ici = false;
            continue;
        }
        if (c == '\\') {
            echappe_ici = true;
            (commande_qui_reste(p + i + 1) ? r.restent : r.a_lire) |= bit;
        } else if (c == '{') {
            (accolade_qui_reste(p[i + 1]) ? r.restent : r.a_lire) |= bit;
        } else if (est_du_texte_sans_barre(c)) {
            r.a_lire |= bit;
        }
    }
    echappe = echappe_ici ? 1 : 0;
    return r;
}

#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__

namespace {

// The high bits of the eight bytes of a word, gathered into one byte.
inline std::uint64_t rassembler(std::uint64_t hauts)
{
    return (hauts >> 7) * 0x0102040810204080u >> 56;
}

// The bytes of the word equal to c, by their high bits.
inline std::uint64_t egaux(std::uint64_t mot, unsigned char c)
{
    return octets_nuls_exacts(mot ^ (0x0101010101010101u * c));
}

}  // namespace

// The bytes by words of eight, then the backslashes and braces that no
// backslash escapes classed one at a time.
reperes reperer_par_mots(const unsigned char* p, std::uint64_t& echappe)
{
    std::uint64_t barres = 0;
    std::uint64_t accolades = 0;
    std::uint64_t autres = 0;
    for (unsigned i = 0; i < 64; i += 8) {
        std::uint64_t mot;
        std::memcpy(&mot, p + i, 8);
        barres |= rassembler(egaux(mot, '\\')) << i;
        accolades |= rassembler(egaux(mot, '{')) << i;
        autres |= rassembler(egaux(mot, '%') | egaux(mot, '$') | egaux(mot, '[') | egaux(mot, ']'))
                  << i;
    }
    const std::uint64_t libres = ~octets_echappes(barres, echappe);
    std::uint64_t restent = 0;
    for (std::uint64_t b = barres & libres; b != 0; b &= b - 1) {
        const auto i = static_cast<unsigned>(__builtin_ctzll(b));
        restent |= static_cast<std::uint64_t>(commande_qui_reste(p + i + 1)) << i;
    }
    for (std::uint64_t a = accolades & libres; a != 0; a &= a - 1) {
        const auto i = static_cast<unsigned>(__builtin_ctzll(a));
        restent |= static_cast<std::uint64_t>(accolade_qui_reste(p[i + 1])) << i;
    }
    return {(barres | accolades | autres) & libres & ~restent, restent};
}

#else

// The gathering of masque_par_mots takes the first byte of a word for its
// lowest.
reperes reperer_par_mots(const unsigned char* p, std::uint64_t& echappe)
{
    return reperer_octet_par_octet(p, echappe);
}

#endif
