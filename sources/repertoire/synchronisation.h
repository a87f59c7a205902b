// The one fact that the output file and the block loop share: which output,
// once complete, takes the place of a file that holds anything, and so has
// its data synced first (sortie.h). Only that output's chunks are started on
// their way to the disk as they are written (reservation.h); a new output's
// are not: nothing waits for them, and starting them early only slows the
// run (bench/JOURNAL.md).
#ifndef SYNCHRONISATION_H
#define SYNCHRONISATION_H

// Its descriptor, or -1.
inline int sortie_a_synchroniser = -1;

#endif
