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

// A file, as far as who may read it goes.
struct lecteurs {
    struct stat source {};      // its group's bits are those its ACL grants the group
    std::vector<nomme> nommes;  // the users and groups its ACL names, if any
    bool liste = false;         // it has an access ACL beyond its mode
};

// Why a file's rights are not those the rule gives a copy, where they are
// not: a call that failed, errno kept, or what this program found.
enum class ecart {
    aucun,               // they are
    appel,               // a call failed, and errno says why
    liste_inconnue,      // its ACL is of a form this program does not know
    proprietaire_exclu,  // the old output's owner could not read the input
    proprietaire_donne,  // the file system gave the new file an owner who could not read the input
    lecteur_exclu,       // the old output lets someone read it whom the rule excludes
    a_autrui,            // the old output is another user's, and must change
    mode_refuse,         // the file system refused the mode, and the one it keeps is too open
    non_tenu,            // the file system did not keep the rights it was given
};

// Reads the access ACL of the file fd, described by `source`: ecart::appel
// where it cannot be read, ecart::liste_inconnue where it is of a form this
// program does not know.
ecart connaitre_lecteurs(int fd, const struct stat& source, lecteurs& l);

// The bits every new file is created with: its owner's alone, which also
// hold back any entry that a folder's default ACL gives it, until
// `regler_droits` has given it its own.
constexpr mode_t droits_a_la_creation = 0600;

// Gives the new file fd, which takes the place of `ancienne` or of nothing,
// its owner, group, mode and access ACL, then checks the file as the system
// shows it. Where it cannot be made safe, why.
ecart regler_droits(int fd, const lecteurs& l, const struct stat* ancienne);

// Makes the existing output fd, to be written in place, carry the input's
// ACL, without changing its owner and group. Where it cannot, why: before
// anything in it changes, where it lets anyone read it whom the rule
// excludes, since an open descriptor would keep that reader, whatever its
// mode became.
ecart rendre_sur(int fd, const struct stat& ouvert, const lecteurs& l);

#endif
