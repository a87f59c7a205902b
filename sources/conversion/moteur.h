// The conversion shared by the tools, in its two ways, which must always
// agree: a block at a time through a kernel, and one byte at a time.
#ifndef MOTEUR_H
#define MOTEUR_H

#include <cstddef>
#include <cstdio>

#include "sens.h"

// Input is read in blocks that stay in the processor's cache; output is
// written in large chunks, which costs the kernel far less per byte.
constexpr std::size_t taille_bloc_par_defaut = std::size_t{64} * 1024;
constexpr std::size_t taille_ecriture = std::size_t{1} << 20;

// Reads f to its end, or to the first failed read or write, and writes the
// converted bytes to g, through the best kernel the processor runs. Neither
// stream is closed; the caller looks at their error flags. A regular file
// smaller than a block gets buffers of its own size. f is read through its
// descriptor, so it must hold no bytes of its own (unbuffered); where a read
// returns less than a block from an input of unknown size (a pipe, a
// terminal), what it decides is written to g at once.
void convertir_par_blocs(std::FILE* f, std::FILE* g, sens s);

// The same, counting in r what the output's encoding cannot hold as it is
// (releve.h).
class releve;
void convertir_par_blocs(std::FILE* f, std::FILE* g, sens s, releve& r);

// The same in blocks of another size, through the kernel n of noyaux.h, one
// that the processor runs, as the tests ask. The kernels are only named
// here: a tool's program includes none of them.
struct noyau;
void convertir_par_blocs(std::FILE* f, std::FILE* g, sens s, std::size_t taille_bloc,
                         const noyau& n, releve* r = nullptr);

// The same conversion, one byte per call: slow, plain, and the reference
// against which every kernel is tested.
void convertir_octet_par_octet(std::FILE* f, std::FILE* g, sens s);

#endif
