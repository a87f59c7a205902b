// unicode-unescaper: TeX accent commands to UTF-8, written to the input path + ".utf8".

#include <cstdio>

#include "cadre.h"
#include "moteur.h"

static void convertir(std::FILE* f, std::FILE* g)
{
    convertir_par_blocs(f, g, tex_vers_utf8);
}

int main(int argc, char* argv[])
{
    static const char extension[] = ".utf8";
    return lancer_conversion(argc, argv, extension, convertir);
}
