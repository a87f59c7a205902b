// The conversion each tool makes, by the tool's name, for the benchmark's
// helpers. The list of tools is the build's own (outils_liste.h, generated in
// the build folder), so that a new tool reaches the benchmark by itself.
#ifndef OUTILS_H
#define OUTILS_H

#include <cstring>

#include "outils_liste.h"
#include "sens.h"

inline const sens* sens_de(const char* outil)
{
    static const struct {
        const char* nom;
        sens s;
    } outils[] = {
#define CONVERTISSEURS_OUTIL(nom, s, suffixe) {nom, s},
        CONVERTISSEURS_OUTILS(CONVERTISSEURS_OUTIL)
#undef CONVERTISSEURS_OUTIL
    };
    for (const auto& o : outils)
        if (std::strcmp(outil, o.nom) == 0)
            return &o.s;
    return nullptr;
}

#endif
