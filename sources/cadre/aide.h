// What a tool says of itself: its French failure lines, which scripts read,
// its help, in English or in French as the locale says, and its version.
#ifndef AIDE_H
#define AIDE_H

#include "outil.h"

// The line printed on a failure of status 1, 2 or 3, without its line end.
const char* message_d_echec(int statut);

// Whether the locale asks for French: the first of LC_ALL, LC_MESSAGES and
// LANG that is set and not empty, as POSIX orders them, names French.
bool locale_francaise();

// Print on standard output; false where the text could not be written.
bool afficher_aide(const outil_decrit& outil, bool francais);
bool afficher_version(const outil_decrit& outil);

#endif
