// Prints the name of each kernel this processor runs, one a line, so that a
// script can run the unit tests once for each without knowing which kernels
// the build has.
#include <cstdio>

#include "noyaux.h"

int main()
{
    for (const noyau& n : noyaux_disponibles())
        if (std::printf("%s\n", n.nom) < 0)
            return 1;
    return std::fflush(stdout) == 0 ? 0 : 1;
}
