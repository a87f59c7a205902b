// The conversion each tool makes, by the tool's name, for the benchmark's
// helpers.
#ifndef OUTILS_H
#define OUTILS_H

#include <cstring>

#include "moteur.h"

inline const sens* sens_de(const char* outil)
{
    static const struct {
        const char* nom;
        sens s;
    } outils[] = {{"unicode-escaper", utf8_vers_tex},
                  {"latin-escaper", latin1_vers_tex},
                  {"latin-widener", latin1_vers_utf8},
                  {"unicode-narrower", utf8_vers_latin1}};
    for (const auto& o : outils)
        if (std::strcmp(outil, o.nom) == 0)
            return &o.s;
    return nullptr;
}

#endif
