// The conversion shared by the four tools: which form is read, which form is
// written, and the ways of doing it, which must always agree.
#ifndef MOTEUR_H
#define MOTEUR_H

#include <cstddef>
#include <cstdio>

enum class codage { latin1, utf8, tex };

struct sens {
    codage lu;  // latin1 or utf8
    codage ecrit;
};

constexpr sens utf8_vers_tex{codage::utf8, codage::tex};
constexpr sens latin1_vers_tex{codage::latin1, codage::tex};
constexpr sens latin1_vers_utf8{codage::latin1, codage::utf8};
constexpr sens utf8_vers_latin1{codage::utf8, codage::latin1};

// The kernels that convert a block in memory. Every build has the portable
// one; x86-64 builds have the other two, and AVX2 is chosen at run time
// where the processor has it. The list goes from the slowest to the
// fastest; noyau_disponible names those each processor runs.
enum class noyau { portable, sse2, avx2 };
constexpr noyau tous_les_noyaux[] = {noyau::portable, noyau::sse2, noyau::avx2};
const char* nom_du_noyau(noyau n);
bool noyau_disponible(noyau n);
noyau meilleur_noyau();

// Input is read in blocks that stay in the processor's cache; output is
// written in large chunks, which costs the kernel far less per byte.
constexpr std::size_t taille_bloc_par_defaut = std::size_t{64} * 1024;
constexpr std::size_t taille_ecriture = std::size_t{1} << 20;

// The frame has already asked the system about the input f: it tells the
// block loop what it found, which spares the loop asking again.
struct stat;
void annoncer_entree(std::FILE* f, const struct stat& etat);

// Reads f to its end, or to the first failed read or write, and writes the
// converted bytes to g. Neither stream is closed; the caller looks at their
// error flags. A regular file smaller than a block gets buffers of its own
// size.
void convertir_par_blocs(std::FILE* f, std::FILE* g, sens s,
                         std::size_t taille_bloc = taille_bloc_par_defaut,
                         noyau n = meilleur_noyau());

// The same conversion, one byte per call: slow, plain, and the reference
// against which every kernel is tested.
void convertir_octet_par_octet(std::FILE* f, std::FILE* g, sens s);

#endif
