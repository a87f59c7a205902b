// The floor for one small file: a static program that opens the input, reads
// it, writes it unchanged to the input's path + ".plancher" and closes both
// files, and does nothing else. A tool run on a small file costs at least
// this much.
// Usage: plancher FILE
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "ecriture.h"

namespace {

constexpr char suffixe[] = ".plancher";

// Static, so that the run makes no allocation and no system call for one.
char bloc[std::size_t{64} * 1024];
char nom_sortie[PATH_MAX];

bool copier(int f, int g)
{
    for (;;) {
        const ssize_t lus = read(f, bloc, sizeof bloc);
        if (lus <= 0)
            return lus == 0;
        if (!ecrire(g, bloc, static_cast<std::size_t>(lus)))
            return false;
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fputs("usage: plancher FILE\n", stderr);
        return 2;
    }
    const std::size_t longueur = std::strlen(argv[1]);
    if (longueur + sizeof suffixe > sizeof nom_sortie) {
        std::fputs("plancher: path too long\n", stderr);
        return 3;
    }
    std::memcpy(nom_sortie, argv[1], longueur);
    std::memcpy(nom_sortie + longueur, suffixe, sizeof suffixe);
    const int f = open(argv[1], O_RDONLY | O_CLOEXEC);
    if (f < 0) {
        std::perror(argv[1]);
        return 2;
    }
    const int g = open(nom_sortie, O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0666);
    if (g < 0) {
        std::perror(nom_sortie);
        return 3;
    }
    if (!copier(f, g)) {
        std::perror(argv[1]);
        return 3;
    }
    if (close(f) != 0 || close(g) != 0) {
        std::perror(argv[1]);
        return 3;
    }
    return 0;
}
