// The conversion shared by the four tools: which form is read, which form is
// written, and two ways of doing it that must always agree.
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

constexpr std::size_t taille_bloc_par_defaut = std::size_t{64} * 1024;

// Reads f to its end, or to the first failed read or write, and writes the
// converted bytes to g. Neither stream is closed; the caller looks at their
// error flags.
void convertir_par_blocs(std::FILE* f, std::FILE* g, sens s,
                         std::size_t taille_bloc = taille_bloc_par_defaut);

// The same conversion, one byte per call: slow, plain, and the reference
// against which the block loop is tested.
void convertir_octet_par_octet(std::FILE* f, std::FILE* g, sens s);

#endif
