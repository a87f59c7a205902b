// unicode-escaper: UTF-8 to TeX accent commands, written to the input path + ".tex".

#include <cstdio>

#include "cadre.h"
#include "moteur.h"

static void convertir(std::FILE* f, std::FILE* g)
{
    convertir_par_blocs(f, g, utf8_vers_tex);
}

int main(int argc, char* argv[])
{
    static const char extension[] = ".tex";
    return lancer_conversion(argc, argv, extension, convertir);
}
