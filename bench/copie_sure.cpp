// The one-thread copy that a power cut cannot leave as zeros: no conversion,
// 1 MiB reads and writes from one page-aligned buffer, each chunk reserved
// past the end with FALLOC_FL_KEEP_SIZE just before it is written, as the
// tools reserve theirs, so that the file's size is only ever what was
// written. Nothing is reserved ahead, so nothing is given back at the end.
// It is the limit for a large file of a tool that keeps that promise.
// Usage: copie-sure INPUT OUTPUT
#include <fcntl.h>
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
    std::fprintf(stderr, "copie-sure: %s %s: %s\n", quoi, chemin, std::strerror(errno));
    return 1;
}

// Room for the n bytes at `ou`, past the end without changing the size. A
// refusal (no such call on this file system, no room) ends the reservations:
// the writes still report a full disk.
void reserver(int g, off_t ou, std::size_t n, bool& refusee)
{
#ifdef FALLOC_FL_KEEP_SIZE
    if (!refusee)
        refusee = fallocate(g, FALLOC_FL_KEEP_SIZE, ou, static_cast<off_t>(n)) != 0;
#else
    (void)g;
    (void)ou;
    (void)n;
    refusee = true;
#endif
}

// Copies f into g; false with errno set by the read or the write that
// failed.
bool copier(int f, int g, char* bloc)
{
    off_t total = 0;
    bool refusee = false;
    for (;;) {
        const ssize_t lus = read(f, bloc, taille_bloc);
        if (lus < 0)
            return false;
        if (lus == 0)
            return true;
        reserver(g, total, static_cast<std::size_t>(lus), refusee);
        if (!ecrire(g, bloc, static_cast<std::size_t>(lus)))
            return false;
        total += lus;
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fputs("usage: copie-sure INPUT OUTPUT\n", stderr);
        return 2;
    }
    const char* entree = argv[1];
    const char* sortie = argv[2];
    const int f = open(entree, O_RDONLY | O_CLOEXEC);
    if (f < 0)
        return echec("cannot open", entree);
    const int g = open(sortie, O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0666);
    if (g < 0)
        return echec("cannot create", sortie);
    char* bloc = static_cast<char*>(std::aligned_alloc(taille_page, taille_bloc));
    if (bloc == nullptr)
        return echec("cannot allocate a block for", entree);
    if (!copier(f, g, bloc))
        return echec("cannot copy to", sortie);
    std::free(bloc);
    if (close(f) != 0)
        return echec("cannot close", entree);
    if (close(g) != 0)
        return echec("cannot close", sortie);
    return 0;
}
