// latin-unescaper: TeX accent commands to ISO 8859-1, written to the input path + ".iso".

#include <cstdio>

#include "cadre.h"
#include "moteur.h"

static void convertir(std::FILE* f, std::FILE* g)
{
    convertir_par_blocs(f, g, tex_vers_latin1);
}

int main(int argc, char* argv[])
{
    static const char extension[] = ".iso";
    return lancer_conversion(argc, argv, extension, convertir);
}
