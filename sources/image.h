// The output file. A regular output is written to a new file in its folder
// and put in place only once complete, so that the path always holds either
// the previous file, untouched, or the whole new one.
#ifndef IMAGE_H
#define IMAGE_H

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <string>

// Why the output was refused: a call that failed, its errno kept, or what
// this program refuses where no call failed.
enum class refus {
    appel,              // the call whose errno is `erreur`
    dossier,            // the output is a directory
    l_entree,           // the output is the input, or leads to it
    tube_d_autrui,      // another user's pipe or device
    lien_d_autrui,      // another user's link on the way to a pipe or a device
    aucun_nom_rendu,    // a folder that lets no name go, and no output to convert in place
    pas_un_fichier,     // what stands at the path is not a regular file
    liste_inconnue,     // the input's ACL is of a form this program does not know
    droits,             // the copy's rights could not be made to keep out who cannot read the input
    pas_sur_le_disque,  // the file system could not sync the new file (errno in `erreur`)
};

struct image {
    std::string nom2;          // the output path
    std::FILE* g = nullptr;    // the stream the conversion writes
    bool sans_nom = false;     // an unnamed file, named through the stream's descriptor
    std::string temporaire;    // a named temporary file, until it is renamed or removed
    bool a_remplacer = false;  // false: written as it stands (a pipe, a device, in place)
    bool existait = false;     // something stood at the path before the run
    refus raison{};            // why the output was refused, where it was: refus::appel
    int erreur = 0;            // the errno of the call that failed, where one did
};

// Opens the output for the input `entree`, described by `source`. Refuses a
// directory, anything that is, or leads to, the input, and another user's
// pipe or device. Returns false when the output cannot be opened; nothing is
// left behind then, and `raison` says why, with errno in `erreur` where it is
// kept.
bool ouvrir_image(image& i, int entree, const struct stat& source);

// After a complete conversion: closes the stream and puts the file in place,
// its data on the disk first where it replaces a file that holds anything.
// Returns false when the close, that sync or the renaming fails. A file made
// to be put in place then leaves the previous output untouched and no new
// file; a pipe, a device, the standard output's file or a file converted in
// place keeps what was written to it. `raison` tells a sync that failed.
bool publier_image(image& i);

// After a failure: closes the stream and removes what was written, where it
// was not written as it stands.
void abandonner_image(image& i);

// Room on the disk for a large output, reserved for each chunk just before it
// is written, so that the file system allocates it in large extents instead
// of block by block. It is the output's affair, but the block loop, which
// knows each chunk, asks for it: it is written here, whole, so that the
// block loop needs no more of the output's code than this header.
//
// Each chunk is reserved, and no more: nothing is left past the end to be
// given back, so nothing at the end changes the file's size, which on ext4
// and Btrfs would put the full size on the disk before the data and leave a
// finished-looking file of zeros after a power cut. The room is reserved past
// the file's end without changing its size, and only in a regular file that
// starts empty (the new file, a file converted in place, a standard output
// emptied by ">"). A refusal (a file system that takes no reservation, a disk
// too full for the chunk) ends the reservations: the writes go on, and tell
// a full disk themselves.
class reservation {
  public:
    explicit reservation(std::FILE* g)
        : fd_(fileno(g))
    {
    }

    // Before n more bytes are written to the stream.
    void avant_d_ecrire(std::size_t n)
    {
#ifdef FALLOC_FL_KEEP_SIZE
        if (!vue_) {
            struct stat etat {};
            refusee_ =
                fd_ < 0 || fstat(fd_, &etat) != 0 || !S_ISREG(etat.st_mode) || etat.st_size != 0;
            vue_ = true;
        }
        // A refusal leaves errno as it was: it may still tell why the read
        // before the last chunk failed.
        const int erreur = errno;
        if (!refusee_)
            refusee_ = fallocate(fd_, FALLOC_FL_KEEP_SIZE, ecrit_, static_cast<off_t>(n)) != 0;
        errno = erreur;
#endif
        ecrit_ += static_cast<off_t>(n);
    }

  private:
    int fd_;
    bool vue_ = false;  // the file has been looked at
    bool refusee_ = false;
    off_t ecrit_ = 0;
};

#endif
