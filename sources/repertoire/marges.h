// The slack around a block, which the block loop (moteur.cpp) leaves and the
// kernels and the TeX decoder count on. Reading and writing past the ends
// lets them load and store whole words and registers without testing how
// near an end they are:
// - after a block, marge_lecture bytes that anything may hold: a kernel may
//   read them, but what it reports written never depends on them;
// - after the most a block may make, marge_ecriture bytes: past the end of
//   what it reports written, a kernel may write anything up to there, which
//   the next block's output overwrites or which is never written out;
// - the TeX decoder reads and writes marge_decodage bytes past its ends,
//   within those of the kernels.
// Before a block, the block loop keeps room for what the block before left
// waiting (plus_longue_attente bytes, noyaux.h) and for what the decoder
// holds back (portee_commande bytes, decodage_tex.h); moteur.cpp checks that
// both fit there and that the decoder's output fits with its slack.
#ifndef MARGES_H
#define MARGES_H

#include <cstddef>

constexpr std::size_t marge_lecture = 256;
constexpr std::size_t marge_ecriture = 256;
constexpr std::size_t marge_decodage = 64;

static_assert(marge_decodage <= marge_lecture && marge_decodage <= marge_ecriture,
              "the decoder's slack lies within the kernels'");

#endif
