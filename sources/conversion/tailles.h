// Where the size of an input meets the size of a buffer. A file's size is
// 64-bit on every system, as a file may be larger than 4 GiB where size_t
// has 32 bits; it is cut to a buffer's size only once it is known to fit.
// The helper takes the type of buffer sizes as a parameter: size_t in the
// block loop, and a 32-bit type too in the tests, whatever system runs them.
#ifndef TAILLES_H
#define TAILLES_H

#include <cstdint>
#include <limits>

using taille_entree = std::uint64_t;

// The size of a pipe, of a device, and of a file that tells none.
constexpr taille_entree taille_inconnue = std::numeric_limits<taille_entree>::max();

// The block that an input of `taille` bytes is read in: one block of its own
// size and one byte more, to see its end, if it is smaller than a block.
template <typename taille_tampon>
constexpr taille_tampon bloc_pour(taille_entree taille, taille_tampon taille_bloc)
{
    return taille < taille_bloc ? static_cast<taille_tampon>(taille + 1) : taille_bloc;
}

#endif
