// Prints the name of each kernel this processor runs, one a line, so that a
// script can run the unit tests once for each without knowing which kernels
// the build has.
#include <cstdio>

#include "noyaux.h"

int main()
{
    for (noyau n : tous_les_noyaux)
        if (noyau_disponible(n) && std::printf("%s\n", nom_du_noyau(n)) < 0)
            return 1;
    return std::fflush(stdout) == 0 ? 0 : 1;
}
