// The run shared by every tool: one argument, the input path, and the output
// written beside it, at the input path followed by the tool's suffix; or
// "-", standard input converted to standard output; or --help or --version.
#ifndef CADRE_H
#define CADRE_H

#include <cstdio>

#include "sens.h"

// Exit statuses.
constexpr int statut_succes = 0;
constexpr int statut_arguments = 1;  // not exactly one argument
constexpr int statut_source = 2;     // the input cannot be opened or read
constexpr int statut_image = 3;      // the output cannot be opened or written

// What a tool is: the row of the table of tools that its program was built
// from, and the project's version.
struct outil_decrit {
    const char* nom;
    const char* extension;  // the suffix of its output
    sens s;
    const char* version;
};

// Reads f to its end and writes the converted bytes to g; closes neither.
using fonction_conversion = void (*)(std::FILE* f, std::FILE* g);

int lancer_conversion(int argc, char* argv[], const outil_decrit& outil,
                      fonction_conversion convertir);

#endif
