// Who owns the copy and who may read it: nobody who could not read the
// input, by its mode bits and, where it has one, by its access ACL.
#ifndef DROITS_H
#define DROITS_H

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <vector>

// An entry of an access ACL that names a user or a group.
struct nomme {
    std::uint16_t sorte;   // the system's tag: a named user or a named group
    std::uint16_t droits;  // what the entry lets do, the mask taken off
    std::uint32_t id;
};

// The input, as far as who may read it goes.
struct lecteurs {
    struct stat source {};      // its group's bits are those its ACL grants the group
    std::vector<nomme> nommes;  // the users and groups its ACL names, if any
};

// Reads the access ACL of the input fd. False where it cannot be read, or is
// of a form this program does not know.
bool connaitre_lecteurs(int fd, const struct stat& source, lecteurs& l);

// The bits a new file is created with, before `regler_droits`: the
// input's, less the umask, for a new output; 0600 for a replacing one.
mode_t droits_a_la_creation(const lecteurs& l, const struct stat* ancienne);

// Gives the new file fd, which takes the place of `ancienne` or of nothing,
// its owner, group, mode and access ACL. False where it cannot be made safe.
bool regler_droits(int fd, const lecteurs& l, const struct stat* ancienne);

// Makes the existing output fd, written in place, safe for the input,
// without changing its owner and group. False where it cannot be.
bool rendre_sur(int fd, const struct stat& ouvert, const lecteurs& l);

#endif
