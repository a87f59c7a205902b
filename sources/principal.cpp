// The main of every tool, built once for each row of the table of tools in
// CMakeLists.txt, which the build hands in as NOM_OUTIL, SENS_OUTIL and
// SUFFIXE_OUTIL, with the project's version.

#include <cstdio>

#include "cadre.h"
#include "moteur.h"

static void convertir(std::FILE* f, std::FILE* g)
{
    convertir_par_blocs(f, g, SENS_OUTIL);
}

int main(int argc, char* argv[])
{
    static const outil_decrit outil{NOM_OUTIL, SUFFIXE_OUTIL, SENS_OUTIL, VERSION_OUTILS};
    return lancer_conversion(argc, argv, outil, convertir);
}
