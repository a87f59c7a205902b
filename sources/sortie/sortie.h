// The output file, written in one of five ways, chosen once when it is
// opened and followed to the end. In every way the output's folder is
// opened once, by a walk of the path a part at a time in which each link's
// owner and text are read from the link itself, and the input is opened in
// it; every later step is taken in that folder, never by the path again.
// For each way: how the file is made, what stands at the output path after
// a failure, after a kill and after a power cut, and what is synced.
// Something "that holds anything" is a file that is not empty, or a link.
//
// voie::sortie_standard: the path leads, through no link but the runner's or
// root's, to the file that is the run's standard output, none of which has
// another hard link.
//   made       a copy of the standard output's descriptor; the file is
//              written where it stands, after what ">>" kept
//   failure    what was written
//   kill       what was written
//   power cut  what the system had written of it
//   synced     nothing
//
// voie::a_travers: the path is, or leads through the runner's or root's
// links to, a pipe or a character device of the runner's or root's, none of
// which has another hard link (a name anyone may have given it where
// fs.protected_hardlinks is 0).
//   made       opened as it stands: the very file that the walk of its
//              links reached, opened again through the walk's descriptor
//              (by its name in its folder, not following a link, where
//              /proc is not mounted), and refused (refus::change) where
//              what is open is not what the walk saw
//   failure    what was written
//   kill       what was written
//   power cut  what the system had written of it
//   synced     nothing
//
// voie::sur_place: the folder takes no new file, or is append-only, and the
// path is a regular file (not a link to one) that can be written.
//   made       that file, opened without following a link or waiting for a
//              pipe, given the rights of a copy, then emptied (an empty file
//              is not truncated); refused before anything in it changes
//              where its rights cannot be made those of a copy, where it
//              has other hard links (they would get the new text), or where
//              it is not the file that was looked at
//   failure    the file, incomplete
//   kill       the file, incomplete
//   power cut  what the system had written of it
//   synced     nothing
//
// voie::sans_nom: the system takes unnamed files, /proc is mounted, and the
// build does not ask for named ones (CONVERTISSEURS_TEMPORAIRE_NOMME).
//   made       an unnamed file in the output's folder, the owner's alone,
//              then given its rights; when complete, linked at the path in
//              one step where nothing stands there, else linked under a
//              temporary name and renamed over the output, every signal
//              that can be held held in between
//   failure    the previous output, untouched, and nothing else
//   kill       the previous output, untouched; kill -9 or a crash between
//              the link and the rename: the whole new copy under the
//              temporary name as well
//   power cut  during the run, the previous output; after it, a replaced
//              output that held anything is the previous file or the whole
//              new one, and any other is the whole new one, or missing, or
//              empty, or its first part
//   synced     the data, before the file replaces anything that holds
//              anything (a failure, but EINVAL, fails the run); the folder
//              after the rename, where it can be (a failure does not fail
//              the run); nothing where the file is named in one step
//
// voie::nommee: everywhere else.
//   made       a file under a temporary name beside the output, the owner's
//              alone, then given its rights; when complete, renamed over
//              the output
//   failure    the previous output, untouched, the temporary file removed
//   kill       by a signal that can be caught, as a failure; by kill -9,
//              the temporary file as well, half written
//   power cut  during the run, the previous output, and the temporary file
//              can be left; after it, a replaced output that held anything
//              is the previous file or the whole new one, and any other is
//              the whole new one, or empty, or its first part
//   synced     the data, before the rename over anything that holds
//              anything (a failure, but EINVAL, fails the run); the folder
//              after the rename, where it can be (a failure does not fail
//              the run)
//
// In every way, room on the disk is reserved for each chunk of a large
// output before it is written, where the file is a regular one that starts
// empty; a new file that is to replace anything that holds anything has each
// chunk started on its way to the disk as it is written, so that the sync
// finds little left (reservation.h).
#ifndef SORTIE_H
#define SORTIE_H

#include <sys/stat.h>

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
    plusieurs_noms,     // a pipe or a device, or a link on the way to one, with other hard links
    aucun_nom_rendu,    // an append-only folder, and no output to overwrite
    pas_un_fichier,     // what stands at the path is not a regular file
    liste_inconnue,     // the input's ACL is of a form this program does not know
    liste_de_sortie,    // the output's ACL is of a form this program does not know
    ancienne_exclue,    // in place: the old output's owner could not read the input
    donnee_a_autrui,    // the file system gave the new file an owner who could not read the input
    ancienne_lue,       // in place: someone the rule excludes can read the old output
    ancienne_d_autrui,  // in place: another user's old output, whose rights must change
    mode_refuse,        // the file system refused the mode, and the one it keeps is too open
    droits_non_tenus,   // the file system did not keep the rights it was given
    pas_sur_le_disque,  // the file system could not sync the new file (errno in `erreur`)
    change,             // what stands at the path changed between the look and the open
    autres_liens,       // the output to overwrite has other names (hard links)
};

// The ways of the table above.
enum class voie {
    sortie_standard,  // the run's standard output, written where it stands
    a_travers,        // a pipe or a device, written as it stands
    sur_place,        // the previous output, written in place
    sans_nom,         // an unnamed file, named through the stream's descriptor
    nommee,           // a file under a temporary name, renamed over the output
};

struct fichier_sortie {
    std::string chemin;       // the output path
    int dossier = -1;         // its folder, opened once: every later step is taken in it
    std::string nom;          // the output's name in that folder
    bool liens_surs = true;   // every link on the way to the folder is the runner's or root's
    bool uniques = true;      // and none of them has another hard link
    std::FILE* g = nullptr;   // the stream the conversion writes
    voie v = voie::sans_nom;  // until a way is chosen, nothing has a name to remove
    std::string temporaire;   // on voie::nommee, the name until it is renamed or removed
    bool existait = false;    // something stood at the path before the run
    refus raison{};           // why the output was refused, where it was: refus::appel
    int erreur = 0;           // the errno of the call that failed, where one did
};

// Opens the folder of the output path `chemin` (the input's folder too), a
// part of the path at a time, and sets `dossier`, `nom` and `liens_surs`.
// False, errno set, where it cannot be reached.
bool ouvrir_dossier(fichier_sortie& i);

// Opens the output for the input `entree`, described by `source`, in the
// folder that ouvrir_dossier opened. Refuses a directory, anything that is,
// or leads to, the input, another user's pipe or device, and what changed
// at the path between the look and the open. Returns false when the output cannot be opened;
// nothing is left behind then, and `raison` says why, with errno in `erreur` where it is kept.
bool ouvrir_sortie(fichier_sortie& i, int entree, const struct stat& source);

// After a complete conversion: closes the stream and puts the file in place,
// its data on the disk first where it replaces a file that holds anything.
// Returns false when the close, that sync or the renaming fails. A file made
// to be put in place then leaves the previous output untouched and no new
// file; a pipe, a device, the standard output's file or a file converted in
// place keeps what was written to it. `raison` tells a sync that failed.
bool publier_sortie(fichier_sortie& i);

// After a failure, or where the output was never opened: closes the stream
// and the folder, and removes what was written, where it was not written as
// it stands.
void abandonner_sortie(fichier_sortie& i);

// Whether two descriptions are of one file: the output must never be the
// input, under whatever name.
bool meme_fichier(const struct stat& a, const struct stat& b);

#endif
