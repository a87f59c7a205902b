// The run shared by every tool: one argument, the input path; the output is
// written beside it, at the input path followed by the tool's suffix.
#ifndef CADRE_H
#define CADRE_H

#include <cstdio>

// Exit statuses.
constexpr int statut_succes = 0;
constexpr int statut_arguments = 1;  // not exactly one argument
constexpr int statut_source = 2;     // the input cannot be opened or read
constexpr int statut_image = 3;      // the output cannot be opened or written

// Reads f to its end and writes the converted bytes to g; closes neither.
using fonction_conversion = void (*)(std::FILE* f, std::FILE* g);

int lancer_conversion(int argc, char* argv[], const char* extension, fonction_conversion convertir);

#endif
