// Two helpers for the benchmark, both on standard input and output:
//   reference TOOL  the plain one-byte conversion, against which the
//                   benchmark checks what each tool wrote;
//   reference copie a copy with no conversion at all, reading and writing
//                   the same sizes as the tools: the floor a tool can reach.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "moteur.h"
#include "outils.h"

namespace {

// Reads into a block that stays in the cache and gathers the blocks into a
// chunk, as the tools do, with a plain copy where they convert.
int copier()
{
    const std::unique_ptr<char[]> bloc(new char[taille_bloc_par_defaut]);
    const std::unique_ptr<char[]> tampon(new char[taille_ecriture + taille_bloc_par_defaut]);
    std::size_t rempli = 0;
    for (;;) {
        const ssize_t lus = read(0, bloc.get(), taille_bloc_par_defaut);
        if (lus < 0)
            return 1;
        std::memcpy(tampon.get() + rempli, bloc.get(), static_cast<std::size_t>(lus));
        rempli += static_cast<std::size_t>(lus);
        if (rempli < taille_ecriture && lus > 0)
            continue;
        if (write(1, tampon.get(), rempli) != static_cast<ssize_t>(rempli))
            return 1;
        if (lus == 0)
            return 0;
        rempli = 0;
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc == 2 && std::strcmp(argv[1], "copie") == 0)
        return copier();
    if (const sens* s = argc == 2 ? sens_de(argv[1]) : nullptr) {
        convertir_octet_par_octet(stdin, stdout, *s);
        return std::ferror(stdin) || std::fclose(stdout) != 0 ? 1 : 0;
    }
    std::fputs("usage: reference TOOL|copie < input > output\n", stderr);
    return 2;
}
