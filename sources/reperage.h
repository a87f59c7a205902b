// Finding the next byte that the TeX decoder must look at: one of five
// given bytes, as many bytes at a time as the processor allows. Every
// kernel returns what the plain byte loop returns.
#ifndef REPERAGE_H
#define REPERAGE_H

#include <cstdint>

#include "processeur.h"

// The bytes looked for; the same byte may stand in several places.
struct cibles {
    unsigned char octets[5];
};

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

// The bytes that matter in text, outside comments, verbatim and math: a bit
// for each of the 64 bytes at p that is a backslash, a brace that opens, a
// `%`, `[`, `]` or `$`, bit i for p[i]. The decoder's fast path iterates these bits,
// one window at a time.
constexpr unsigned char octets_du_texte[] = {'\\', '{', '%', '[', ']', '$'};

// The commands that a backslash in text starts and that stay whatever comes
// before them: a control symbol of a blank, `&` or one of `)` to `?` (not
// `(`, which opens math), and a control word whose first letter starts none
// of the words that the decoder writes or that change how it reads (so none
// of a b c e l m p u v in either case, nor S), unless its second letter may
// be e or E (oe, OE, and detokenize). What such a
// command leaves to what follows depends on it alone, so the decoder passes
// over all of them up to the next other byte and looks only at the last.
constexpr bool est_lettre_ascii(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr bool symbole_qui_reste(unsigned char c)
{
    return c == ' ' || c == '&' || (c >= ')' && c <= '?');
}

constexpr bool premiere_qui_reste(unsigned char c)
{
    const unsigned char petite = c | 0x20;
    return est_lettre_ascii(c) && c != 'S' && petite != 'a' && petite != 'b' && petite != 'c'
           && petite != 'e' && petite != 'l' && petite != 'm' && petite != 'p' && petite != 'u'
           && petite != 'v';
}

constexpr bool mot_qui_reste(unsigned char premiere, unsigned char seconde)
{
    return premiere_qui_reste(premiere) && (seconde | 0x20) != 'e';
}

// What a window of 64 bytes holds: the bytes that matter in text, and the
// backslashes among them that start a command that stays (bit i for p[i]).
// The kernels' masks read the 66 bytes at p.
struct masques {
    std::uint64_t octets;
    std::uint64_t restent;
};
using masqueur = masques (*)(const unsigned char* p);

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

#endif
