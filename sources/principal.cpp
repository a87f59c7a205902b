// The main of every tool, built once for each row of the table of tools in
// CMakeLists.txt, which the build hands in as NOM_OUTIL, SENS_OUTIL and
// SUFFIXE_OUTIL, with the project's version.

#include <cstdio>

#include "cadre.h"
#include "moteur.h"
#include "releve.h"

static void convertir(std::FILE* f, std::FILE* g, releve& r)
{
    convertir_par_blocs(f, g, SENS_OUTIL, r);
}

int main(int argc, char* argv[])
{
    static const outil_decrit outil{NOM_OUTIL, SUFFIXE_OUTIL, SENS_OUTIL, VERSION_OUTILS};
    return lancer_conversion(argc, argv, outil, convertir);
}
