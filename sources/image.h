// The output file. A regular output is written to a new file in its folder
// and put in place only once complete, so that the path always holds either
// the previous file, untouched, or the whole new one.
#ifndef IMAGE_H
#define IMAGE_H

#include <sys/stat.h>

#include <cstdio>
#include <string>

struct image {
    std::string nom2;          // the output path
    std::FILE* g = nullptr;    // the stream the conversion writes
    bool sans_nom = false;     // an unnamed file, named through the stream's descriptor
    std::string temporaire;    // a named temporary file, until it is renamed or removed
    bool a_remplacer = false;  // false: written as it stands (a pipe, a device, in place)
    bool existait = false;     // something stood at the path before the run
};

// Opens the output for the input `entree`, described by `source`. Refuses a
// directory, anything that is, or leads to, the input, and another user's
// pipe or device. Returns false when the output cannot be opened; nothing is
// left behind then.
bool ouvrir_image(image& i, int entree, const struct stat& source);

// After a complete conversion: closes the stream and puts the file in place.
// Returns false when the close or the renaming fails; the previous output is
// then untouched and no new file is left.
bool publier_image(image& i);

// After a failure: closes the stream and removes what was written, where it
// was not written as it stands.
void abandonner_image(image& i);

#endif
