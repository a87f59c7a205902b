// The run shared by every tool: one argument, the input path, and the output
// written beside it, at the input path followed by the tool's suffix; or
// "-", standard input converted to standard output; or --help or --version.
#ifndef CADRE_H
#define CADRE_H

#include <cstdio>

#include "outil.h"

class releve;

// Reads f to its end and writes the converted bytes to g; closes neither.
// Counts in r what the output's encoding cannot hold as it is, which a run
// that succeeded tells in one line on standard error.
using fonction_conversion = void (*)(std::FILE* f, std::FILE* g, releve& r);

int lancer_conversion(int argc, char* argv[], const outil_decrit& outil,
                      fonction_conversion convertir);

#endif
