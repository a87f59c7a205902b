// The write loop of the benchmark's plain programs (copie, plancher).
#ifndef ECRITURE_H
#define ECRITURE_H

#include <unistd.h>

#include <cstddef>

// A regular file takes a write whole unless the disk is full or a signal
// comes; the loop keeps a short write from passing for a full one.
inline bool ecrire(int g, const char* p, std::size_t n)
{
    while (n > 0) {
        const ssize_t ecrits = write(g, p, n);
        if (ecrits <= 0)
            return false;
        p += ecrits;
        n -= static_cast<std::size_t>(ecrits);
    }
    return true;
}

#endif
