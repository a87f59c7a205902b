// Finding the next byte that the TeX decoder must look at: one of five
// given bytes, as many bytes at a time as the processor allows. Every
// kernel returns what the plain byte loop returns.
#ifndef REPERAGE_H
#define REPERAGE_H

#include <cstdint>

#include "processeur.h"
#include "quartets.h"
#include "vocabulaire_tex.h"

// The bytes looked for; the same byte may stand in several places.
struct cibles {
    unsigned char octets[5];
};

// Whether octet is one of c.
constexpr bool est_parmi(unsigned char octet, const cibles& c)
{
    return octet == c.octets[0] || octet == c.octets[1] || octet == c.octets[2]
           || octet == c.octets[3] || octet == c.octets[4];
}

// The first byte of [p, fin) that is one of c, or fin. Reads nothing past
// fin.
using chercheur = const unsigned char* (*)(const unsigned char* p, const unsigned char* fin,
                                           const cibles& c);

// The plain loop, one byte at a time: the model of the others.
const unsigned char* chercher_octet_par_octet(const unsigned char* p, const unsigned char* fin,
                                              const cibles& c);

// The searches of the kernels (noyaux.h lists them): a word of eight bytes at
// a time on any processor, 64 bytes at a time with SSE2 and with AVX2.
const unsigned char* chercher_par_mots(const unsigned char* p, const unsigned char* fin,
                                       const cibles& c);
#ifdef CONVERTISSEURS_X86_64
const unsigned char* chercher_sse2(const unsigned char* p, const unsigned char* fin,
                                   const cibles& c);
const unsigned char* chercher_avx2(const unsigned char* p, const unsigned char* fin,
                                   const cibles& c);
#endif

// In math, the bytes that may end it, as the decoder's general reader
// (traiter_math) reads them: a `$` or a `%` (which starts a comment) that no
// backslash escapes, and a backslash that starts a command whose next byte
// is that of \end, \) or \].
constexpr unsigned char fins_de_math[] = {'$', '%'};
constexpr unsigned char apres_barre_de_fin[] = {nom_de_fin[0], ')', ']'};

// The first byte of [p, fin) that may end math, or a backslash at fin - 1
// that starts a command (which reaches past fin); or fin. p starts a
// command or plain text: no backslash before it escapes it. Reads nothing
// past fin.
using chercheur_math = const unsigned char* (*)(const unsigned char* p, const unsigned char* fin);

// The plain loop, the model of the others, and the searches of the kernels
// (noyaux.h lists them): on any processor, words of eight bytes and the
// commands in them one at a time; with SSE2 and with AVX2, windows of 64
// bytes, every command that cannot end math passed over with its window.
const unsigned char* chercher_math_octet_par_octet(const unsigned char* p,
                                                   const unsigned char* fin);
const unsigned char* chercher_math_par_mots(const unsigned char* p, const unsigned char* fin);
#ifdef CONVERTISSEURS_X86_64
const unsigned char* chercher_math_sse2(const unsigned char* p, const unsigned char* fin);
const unsigned char* chercher_math_avx2(const unsigned char* p, const unsigned char* fin);
#endif

// What the searches of SSE2 and AVX2 find in a window of 64 bytes of math:
// its backslashes, its bytes of fins_de_math and its bytes of
// apres_barre_de_fin, bit i for the window's byte i.
struct octets_de_math {
    std::uint64_t barres;
    std::uint64_t fins;
    std::uint64_t apres_barre;
};

// The bytes that a backslash escapes among a window's 64, whose
// backslashes are `barres`. As TeX reads a run of them, its first starts a
// command and takes the byte after it, the next starts another, and so on:
// every second backslash of a run is escaped, and the byte after the run
// where its length is odd. `echappe` is 1 where the window's first byte is
// escaped by the last byte of the window before, else 0 (an escaped
// backslash there is no part of a run); it is set so for the next.
inline std::uint64_t octets_echappes(std::uint64_t barres, std::uint64_t& echappe)
{
    constexpr std::uint64_t impaires = 0xAAAAAAAAAAAAAAAAu;
    barres &= ~echappe;
    const std::uint64_t debuts = barres & ~(barres << 1);
    // The sum clears each run that starts at an odd place and sets the
    // byte after it, where the run's carry comes out: the exclusive or
    // marks those runs and the bytes after them. In them the escaped bytes
    // are at even places; in the others, at odd ones.
    const std::uint64_t suites_impaires = barres ^ (barres + (debuts & impaires));
    const std::uint64_t echappes = ((barres << 1) & (impaires ^ suites_impaires)) | echappe;
    // A backslash that ends the window and is not escaped takes the next
    // window's first byte.
    echappe = (barres & ~echappes) >> 63;
    return echappes;
}

// Among them, those that may end math: the fins that no backslash escapes,
// and the bytes apres_barre that a backslash that starts a command escapes.
inline std::uint64_t arrets_de_math(const octets_de_math& w, std::uint64_t& echappe)
{
    const std::uint64_t echappes = octets_echappes(w.barres, echappe);
    return (w.fins & ~echappes) | (w.apres_barre & echappes);
}

// Where the first of arrets (not 0) in the window at p stops the search:
// at a fin, or at the backslash before a byte apres_barre, which may be
// the window's byte before it.
inline const unsigned char* premier_arret_de_math(const unsigned char* p, const octets_de_math& w,
                                                  std::uint64_t arrets)
{
    const auto i = static_cast<unsigned>(__builtin_ctzll(arrets));
    return p + i - ((w.apres_barre >> i) & 1);
}

// The bytes that matter in text, outside comments, verbatim and math: a bit
// for each of the 64 bytes at p that is a backslash, a brace that opens, a
// `%`, `[`, `]` or `$`, bit i for p[i]. The decoder's fast path iterates these bits,
// one window at a time.
constexpr unsigned char octets_du_texte[] = {'\\', '{', '%', '[', ']', '$'};

// What a window of 64 bytes holds: the bytes that matter in text, and among
// them the backslashes that start a command that stays and the braces that
// open and stay, as symbole_qui_reste, mot_qui_reste and accolade_qui_reste
// (vocabulaire_tex.h) say (bit i for p[i]).
// The kernels' masks read the 66 bytes at p.
struct masques {
    std::uint64_t octets;
    std::uint64_t restent;
};
using masqueur = masques (*)(const unsigned char* p);

// For each byte, the letters that start a word of the list with that byte
// second, as commence_un_mot says, each by its six low bits (which tell the
// 52 apart): the look up of mots_qui_restent, one load by the second byte.
struct premieres_par_seconde {
    std::uint64_t lettres[256];
};

constexpr premieres_par_seconde faire_premieres_par_seconde()
{
    premieres_par_seconde t{};
    for (unsigned s = 0; s < 256; ++s)
        for (unsigned c = 'A'; c <= 'z'; ++c)
            if (est_lettre_ascii(static_cast<int>(c))
                && commence_un_mot(static_cast<unsigned char>(c), static_cast<unsigned char>(s)))
                t.lettres[s] |= std::uint64_t{1} << (c & 0x3F);
    return t;
}

constexpr premieres_par_seconde premieres_avant = faire_premieres_par_seconde();

// Each letter's bit says what commence_un_mot says, after every byte.
constexpr bool premieres_exactes()
{
    for (unsigned s = 0; s < 256; ++s)
        for (unsigned c = 'A'; c <= 'z'; ++c) {
            const auto lettre = static_cast<unsigned char>(c);
            const bool bit = ((premieres_avant.lettres[s] >> (c & 0x3F)) & 1) != 0;
            if (est_lettre_ascii(lettre)
                && bit != commence_un_mot(lettre, static_cast<unsigned char>(s)))
                return false;
        }
    return true;
}
static_assert(premieres_exactes());

// The bytes after a backslash that start a command that stays, by their
// nibbles, one bit for each high nibble from 2 to 7, where they all lie: bit
// h - 2 of bas[l] says that the byte h * 16 + l is one; those of 2 and 3 are
// control symbols, the others the first letters of words.
constexpr quartets faire_restent()
{
    quartets t{};
    for (unsigned h = 2; h < 8; ++h) {
        t.haut[h] = static_cast<unsigned char>(1u << (h - 2));
        for (unsigned l = 0; l < 16; ++l) {
            const auto c = static_cast<unsigned char>(h * 16 + l);
            if (symbole_qui_reste(c) || premiere_qui_reste(c))
                t.bas[l] |= t.haut[h];
        }
    }
    return t;
}

constexpr quartets restent_par_moities = faire_restent();
constexpr unsigned char bits_des_symboles = 0x03;

// The bits of c's nibbles, as the vector masks look them up: none past 0x7F,
// whatever its low nibble.
constexpr unsigned bits_des_moities(unsigned c)
{
    return c < 0x80 ? restent_par_moities.bas[c & 15] & restent_par_moities.haut[c >> 4] : 0;
}

constexpr bool moities_exactes()
{
    for (unsigned c = 0; c < 256; ++c) {
        const unsigned bits = bits_des_moities(c);
        const bool symbole = symbole_qui_reste(static_cast<unsigned char>(c));
        const bool premiere = premiere_qui_reste(static_cast<unsigned char>(c));
        if ((bits != 0) != (symbole || premiere) || ((bits & bits_des_symboles) != 0) != symbole)
            return false;
    }
    return true;
}
static_assert(moities_exactes());

// Among the backslashes of `mots` (bit i for p[i]), each followed by a
// letter, most often one that starts a word of the list, those whose first
// two bytes start none, as mot_qui_reste says of a letter: the kernels'
// masks find the others by their first byte alone, and look these up one
// at a time.
inline std::uint64_t mots_qui_restent(const unsigned char* p, std::uint64_t mots)
{
    std::uint64_t restent = 0;
    while (mots != 0) {
        const auto i = static_cast<unsigned>(__builtin_ctzll(mots));
        mots &= mots - 1;
        const std::uint64_t commence = premieres_avant.lettres[p[i + 2]] >> (p[i + 1] & 0x3F);
        restent |= (~commence & 1) << i;
    }
    return restent;
}

// The plain loop, the model of the others, and the masks of the kernels
// (noyaux.h lists them): eight bytes at a time, which finds no command that
// stays (each goes through the decoder's step-by-step code), and 16 or 32
// with SSE2 and AVX2.
masques masque_octet_par_octet(const unsigned char* p);
masques masque_par_mots(const unsigned char* p);
#ifdef CONVERTISSEURS_X86_64
masques masque_sse2(const unsigned char* p);
masques masque_avx2(const unsigned char* p);
#endif

// ---- The decoder's first stage in text -------------------------------------

// What the first stage finds in a window of 64 bytes of text, bit i for
// p[i]: the runs of backslashes resolved, each backslash that starts a command
// classed by the bytes after it, and only the bytes that no backslash
// escapes, which alone TeX reads as themselves.
struct reperes {
    // The bytes that may change the output or the mode, which the reader
    // stops at: a backslash that starts a command that may be a form or
    // change the mode, as far as the two bytes after it tell, a brace that
    // opens before a backslash, and each `%`, `$`, `[` and `]`.
    std::uint64_t a_lire;
    // The commands that stay whatever comes before them and the braces that
    // open with no backslash after them, as the masks find them (masques),
    // which the reader passes over: only the last before a byte it stops at
    // counts.
    std::uint64_t restent;
};

// The first stage of the window at p, which reads the 66 bytes at p (as the
// masks do). `echappe` is 1 where the window's first byte is escaped by the
// byte before it, else 0 (octets_echappes), and is set so for the window
// after it.
using repereur = reperes (*)(const unsigned char* p, std::uint64_t& echappe);

// The first stage's marks, from the masks of the window and its
// backslashes: the masks' bytes and commands that no backslash escapes.
inline reperes reperes_de(const masques& m, std::uint64_t barres, std::uint64_t& echappe)
{
    const std::uint64_t libres = ~octets_echappes(barres, echappe);
    const std::uint64_t restent = m.restent & libres;
    return {m.octets & libres & ~restent, restent};
}

// The plain loop, the model of the others, a byte at a time with no masks,
// and the first stages of the kernels (noyaux.h lists them): words of eight
// bytes, the masks of SSE2 and AVX2, and AVX-512's own
// (reperage_avx512.cpp).
reperes reperer_octet_par_octet(const unsigned char* p, std::uint64_t& echappe);
reperes reperer_par_mots(const unsigned char* p, std::uint64_t& echappe);
#ifdef CONVERTISSEURS_X86_64
reperes reperer_sse2(const unsigned char* p, std::uint64_t& echappe);
reperes reperer_avx2(const unsigned char* p, std::uint64_t& echappe);
#endif
#ifdef CONVERTISSEURS_AVX512
reperes reperer_avx512(const unsigned char* p, std::uint64_t& echappe);
#endif

#endif
