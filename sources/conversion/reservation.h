// Room on the disk for a large output, reserved for each chunk just before it
// is written, so that the file system allocates it in large extents instead
// of block by block. The block loop, which knows each chunk, asks for it on
// the stream it is handed, whatever stands behind that stream: the file that
// the stream writes is looked at once, through its descriptor.
//
// Each chunk is reserved, and no more: nothing is left past the end to be
// given back, so nothing at the end changes the file's size, which on ext4
// and Btrfs would put the full size on the disk before the data and leave a
// finished-looking file of zeros after a power cut. The room is reserved past
// the file's end without changing its size, and only in a regular file that
// starts empty (a new file, an old output overwritten, a standard output
// emptied by ">"). A refusal (a file system that takes no reservation, a disk
// too full for the chunk) ends the reservations: the writes go on, and tell
// a full disk themselves.
#ifndef RESERVATION_H
#define RESERVATION_H

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>

#include "synchronisation.h"

class reservation {
  public:
    explicit reservation(std::FILE* g)
        : fd_(fileno(g))
    {
    }

    // Before n more bytes are written to the stream.
    void avant_d_ecrire(std::size_t n)
    {
        if (!vue_) {
            struct stat etat {};
            vide_ =
                fd_ >= 0 && fstat(fd_, &etat) == 0 && S_ISREG(etat.st_mode) && etat.st_size == 0;
            refusee_ = !vide_;
            vue_ = true;
        }
#ifdef FALLOC_FL_KEEP_SIZE
        // A refusal leaves errno as it was: it may still tell why the read
        // before the last chunk failed. A chunk of nothing, which the system
        // would refuse, is none.
        const int erreur = errno;
        if (!refusee_ && n > 0)
            refusee_ = fallocate(fd_, FALLOC_FL_KEEP_SIZE, ecrit_, static_cast<off_t>(n)) != 0;
        errno = erreur;
#endif
        ecrit_ += static_cast<off_t>(n);
    }

    // After those n bytes were written, in an output that will replace
    // another: their way to the disk starts at once, in the background, so
    // that the sync before it takes the old one's place finds little left to
    // write. That sync alone says the data are on the disk; this only starts
    // them on their way, and a failure changes nothing.
    void apres_avoir_ecrit(std::size_t n)
    {
#ifdef SYNC_FILE_RANGE_WRITE
        const int erreur = errno;
        if (vide_ && n > 0 && fd_ == sortie_a_synchroniser)
            (void)sync_file_range(fd_, ecrit_ - static_cast<off_t>(n), static_cast<off_t>(n),
                                  SYNC_FILE_RANGE_WRITE);
        errno = erreur;
#else
        (void)n;
#endif
    }

  private:
    int fd_;
    bool vue_ = false;   // the file has been looked at
    bool vide_ = false;  // a regular file that started empty
    bool refusee_ = false;
    off_t ecrit_ = 0;
};

#endif
