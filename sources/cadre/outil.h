// What a tool is, and the statuses it ends with: what the run and what the
// tool says of itself both need.
#ifndef OUTIL_H
#define OUTIL_H

#include "sens.h"

// Exit statuses.
constexpr int statut_succes = 0;
constexpr int statut_arguments = 1;  // not exactly one argument
constexpr int statut_source = 2;     // the input cannot be opened or read
constexpr int statut_sortie = 3;     // the output cannot be opened or written

// What a tool is: the row of the table of tools that its program was built
// from, and the project's version.
struct outil_decrit {
    const char* nom;
    const char* extension;  // the suffix of its output
    sens s;
    const char* version;
};

#endif
