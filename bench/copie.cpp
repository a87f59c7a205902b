// The one-thread copy that bounds what a tool can reach on a large file: no
// conversion, 1 MiB reads and writes from one page-aligned buffer, the output
// reserved whole before the first write and cut to what was written at the
// end. A tool that converts as it copies cannot beat it on one thread.
// Usage: copie INPUT OUTPUT
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ecriture.h"

namespace {

constexpr std::size_t taille_bloc = std::size_t{1} << 20;
constexpr std::size_t taille_page = 4096;

int echec(const char* quoi, const char* chemin)
{
    std::fprintf(stderr, "copie: %s %s: %s\n", quoi, chemin, std::strerror(errno));
    return 1;
}

// Copies f into g and returns the number of bytes copied, or -1 with errno
// set by the read or the write that failed.
off_t copier(int f, int g, char* bloc)
{
    off_t total = 0;
    for (;;) {
        const ssize_t lus = read(f, bloc, taille_bloc);
        if (lus < 0)
            return -1;
        if (lus == 0)
            return total;
        if (!ecrire(g, bloc, static_cast<std::size_t>(lus)))
            return -1;
        total += lus;
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fputs("usage: copie INPUT OUTPUT\n", stderr);
        return 2;
    }
    const char* entree = argv[1];
    const char* sortie = argv[2];
    const int f = open(entree, O_RDONLY | O_CLOEXEC);
    if (f < 0)
        return echec("cannot open", entree);
    struct stat etat;
    if (fstat(f, &etat) != 0)
        return echec("cannot stat", entree);
    const int g = open(sortie, O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0666);
    if (g < 0)
        return echec("cannot create", sortie);
    // Reserving the whole output spares the file system its per-write block
    // reservation. A refusal (no such call on this file system, no room to
    // reserve) only loses that: the writes still report a full disk.
    if (etat.st_size > 0)
        static_cast<void>(fallocate(g, 0, 0, etat.st_size));
    char* bloc = static_cast<char*>(std::aligned_alloc(taille_page, taille_bloc));
    if (bloc == nullptr)
        return echec("cannot allocate a block for", entree);
    const off_t total = copier(f, g, bloc);
    if (total < 0)
        return echec("cannot copy to", sortie);
    std::free(bloc);
    // The input may have shrunk since it was measured: drop what was
    // reserved beyond the copy.
    if (ftruncate(g, total) != 0)
        return echec("cannot truncate", sortie);
    if (close(f) != 0)
        return echec("cannot close", entree);
    if (close(g) != 0)
        return echec("cannot close", sortie);
    return 0;
}
