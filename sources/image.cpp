// The output is made in one sequence: look at what stands at the path, which
// may leave no choice (the standard output's file, a pipe, a device, written
// as they stand); read the input's rights; make the new file, its owner's
// alone (unnamed where the system allows it, else under a temporary name);
// else, in a folder that takes no new file, fall back to the old one in
// place, if nobody can read it whom the input's rights exclude; give it its
// owner, mode and ACL (droits.cpp); let the conversion write it; put it in
// place as its way says (image.h).
#include "image.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>
#if defined(__linux__) && defined(__GLIBC__)
#include <linux/fs.h>
#elif defined(__linux__)
// musl's <sys/ioctl.h> makes the kernel's _IOC macros its own way, which
// <linux/fs.h> would make again: the request and the flag are the kernel's.
#define FS_IOC_GETFLAGS _IOR('f', 1, long)
#define FS_APPEND_FL 0x00000020
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <vector>

#include "droits.h"

// The longest name of one folder entry, and the longest path, that the
// system takes.
#ifndef NAME_MAX
#define NAME_MAX 255
#endif
#ifndef PATH_MAX
#define PATH_MAX 4096
#endif

bool meme_fichier(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

namespace {

std::string dossier_de(const std::string& chemin)
{
    const auto barre = chemin.rfind('/');
    if (barre == std::string::npos)
        return ".";
    return barre == 0 ? "/" : chemin.substr(0, barre);
}

// Why an output that was opened is refused: a call that failed (its fstat,
// say), the input itself, or `sinon`.
void dire_pourquoi(image& i, const struct stat& ouvert, const struct stat& source, refus sinon)
{
    i.erreur = errno;
    i.raison = ouvert.st_mode == 0            ? refus::appel
               : meme_fichier(ouvert, source) ? refus::l_entree
                                              : sinon;
}

// Why the output's rights could not be made those of a copy: a call that
// failed, or what droits.cpp found.
refus refus_des_droits(ecart e)
{
    switch (e) {
    case ecart::aucun:
    case ecart::appel:
        break;
    case ecart::liste_inconnue:
        return refus::liste_de_sortie;
    case ecart::proprietaire_exclu:
        return refus::ancienne_exclue;
    case ecart::lecteur_exclu:
        return refus::ancienne_lue;
    case ecart::a_autrui:
        return refus::ancienne_d_autrui;
    case ecart::mode_refuse:
        return refus::mode_refuse;
    case ecart::non_tenu:
        return refus::droits_non_tenus;
    }
    return refus::appel;
}

// ---- Temporary names ---------------------------------------------------------

// A name beside the output that no other run is likely to pick; a name that
// is taken all the same is found by O_EXCL or linkat, and another is drawn.
// It is the output's name, cut where the whole would pass the longest name
// or path the system takes, then "." and eight random characters.
std::string nom_temporaire(const std::string& nom2, unsigned essai)
{
    constexpr std::size_t hasard = 8;
    constexpr std::size_t ajout = 1 + hasard;
    const auto barre = nom2.rfind('/');
    const std::size_t debut_du_nom = barre == std::string::npos ? 0 : barre + 1;
    std::size_t garde = std::min(nom2.size() - debut_du_nom, std::size_t{NAME_MAX} - ajout);
    const std::size_t place =
        PATH_MAX - 1 - std::min<std::size_t>(PATH_MAX - 1, debut_du_nom + ajout);
    garde = std::min(garde, place);

    struct timespec maintenant {};
    clock_gettime(CLOCK_REALTIME, &maintenant);
    std::uint64_t x = (static_cast<std::uint64_t>(getpid()) << 32)
                      ^ static_cast<std::uint64_t>(maintenant.tv_nsec)
                      ^ (essai * 0x9E3779B97F4A7C15u);
    x = (x ^ (x >> 31)) * 0xBF58476D1CE4E5B9u;
    x ^= x >> 29;
    static const char chiffres[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string nom = nom2.substr(0, debut_du_nom + garde) + ".";
    for (std::size_t n = 0; n < hasard; ++n, x /= 36)
        nom += chiffres[x % 36];
    return nom;
}

constexpr unsigned essais_de_noms = 100;

// ---- Stops -------------------------------------------------------------------

// Every signal whose default action ends the process and that a handler can
// catch, a fault included, but SIGXFSZ, which is ignored so that a write
// past the file size limit fails with EFBIG instead.
constexpr int signaux_d_arret[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU,
    SIGVTALRM, SIGPROF, SIGSYS,  SIGABRT, SIGBUS,  SIGFPE,  SIGILL,  SIGSEGV, SIGTRAP,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// Holds every signal that can be held, while a name is given or taken back,
// so that a stop lands before or after, never between.
sigset_t tout_retenir()
{
    sigset_t tous;
    sigfillset(&tous);
    sigset_t avant;
    sigprocmask(SIG_BLOCK, &tous, &avant);
    return avant;
}

void relacher(const sigset_t& avant)
{
    sigprocmask(SIG_SETMASK, &avant, nullptr);
}

// The named temporary file that the handler removes. It is set and cleared
// with the signals held, so that the handler never sees it half changed.
const char* volatile a_effacer = nullptr;

void effacer_et_s_arreter(int signal)
{
    if (a_effacer != nullptr)
        unlink(a_effacer);
    raise(signal);  // SA_RESETHAND has put the default action back
}

// A signal that the caller set to be ignored (nohup, say) stays ignored.
void surveiller(int s)
{
    struct sigaction ancienne {};
    if (sigaction(s, nullptr, &ancienne) != 0 || ancienne.sa_handler == SIG_IGN)
        return;
    struct sigaction action {};
    action.sa_handler = effacer_et_s_arreter;
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(s, &action, nullptr);
}

void surveiller_les_arrets()
{
    for (int s : signaux_d_arret)
        surveiller(s);
#ifdef SIGRTMIN
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
        surveiller(s);
#endif
}

// ---- Making the new file -----------------------------------------------------

// An unnamed file in the output's folder: a run killed by any signal before
// the file is put in place leaves nothing behind. It is named later through
// /proc/self/fd.
int creer_anonyme(const std::string& dossier)
{
#if defined(O_TMPFILE) && !defined(CONVERTISSEURS_TEMPORAIRE_NOMME)
    if (access("/proc/self/fd", X_OK) != 0)
        return -1;
    return open(dossier.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, droits_a_la_creation);
#else
    (void)dossier;
    errno = EOPNOTSUPP;
    return -1;
#endif
}

// Where the file system takes no unnamed file: a named one beside the
// output, removed on every failure and by every stop that can be caught.
int creer_nomme(image& i)
{
    surveiller_les_arrets();
    for (unsigned essai = 0; essai < essais_de_noms; ++essai) {
        std::string nom = nom_temporaire(i.nom2, essai);
        const sigset_t avant = tout_retenir();
        const int fd = open(nom.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            droits_a_la_creation);
        const int erreur = errno;
        if (fd >= 0) {
            i.temporaire = std::move(nom);
            a_effacer = i.temporaire.c_str();
        }
        relacher(avant);
        if (fd >= 0 || erreur != EEXIST) {
            errno = erreur;
            return fd;
        }
    }
    return -1;
}

void oublier_temporaire(image& i, bool effacer)
{
    const sigset_t avant = tout_retenir();
    if (effacer)
        unlink(i.temporaire.c_str());
    a_effacer = nullptr;
    i.temporaire.clear();
    relacher(avant);
}

bool attacher(image& i, int fd)
{
    i.g = fdopen(fd, "wb");
    if (i.g == nullptr) {
        i.erreur = errno;
        close(fd);
        return false;
    }
    // The conversions write whole chunks; a stream buffer would only copy
    // them once more and split each write in two.
    std::setvbuf(i.g, nullptr, _IONBF, 0);
    return true;
}

// The new file, unnamed where the system allows it, and so its way. Its
// descriptor, or -1.
int creer_nouveau(image& i)
{
    const int fd = creer_anonyme(dossier_de(i.nom2));
    i.v = fd < 0 ? voie::nommee : voie::sans_nom;
    return fd < 0 ? creer_nomme(i) : fd;
}

// ---- The ways of writing that keep no previous output ------------------------

// What is written as it stands rather than replaced: a pipe or a device.
bool est_tube_ou_peripherique(const struct stat& cible)
{
    return S_ISFIFO(cible.st_mode) || S_ISCHR(cible.st_mode);
}

// Whom a pipe, a device or a link on the way to one may belong to: another
// user's would hand the copy to that user.
bool au_lanceur_ou_a_root(uid_t proprietaire)
{
    return proprietaire == geteuid() || proprietaire == 0;
}

// A pipe or a device at the output path, or at the end of its links, is
// written to only where it is the runner's or root's.
bool ecrire_a_travers_permis(const struct stat& cible)
{
    return est_tube_ou_peripherique(cible) && au_lanceur_ou_a_root(cible.st_uid);
}

// Whether every symbolic link met on the way from the path to what it leads
// to is the runner's or root's: another user's, anywhere on the way, could
// send the copy where that user reads it. The links are read one by one; a
// part that cannot be looked at ends the walk, the links before it having
// passed: the system's own resolution then finds nothing there, or it is a
// link of /proc to a pipe, which is the process's own.
bool liens_permis(const std::string& chemin)
{
    std::vector<std::string> reste{chemin};                   // what is left, the next part last
    std::string fait = chemin.rfind('/', 0) == 0 ? "" : ".";  // a path with no link in it
    int liens = 0;
    while (!reste.empty()) {
        std::string partie = std::move(reste.back());
        reste.pop_back();
        const auto barre = partie.find('/');
        if (barre != std::string::npos) {
            reste.push_back(partie.substr(barre + 1));
            partie.resize(barre);
        }
        if (partie.empty() || partie == ".")
            continue;
        std::string suivant = fait;
        suivant += '/';
        suivant += partie;
        struct stat etat {};
        if (lstat(suivant.c_str(), &etat) != 0)
            return true;
        if (!S_ISLNK(etat.st_mode)) {
            fait = std::move(suivant);
            continue;
        }
        if (!au_lanceur_ou_a_root(etat.st_uid) || ++liens > 40)
            return false;
        std::string cible(PATH_MAX, '\0');
        const ssize_t n = readlink(suivant.c_str(), cible.data(), cible.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= cible.size())
            return false;
        cible.resize(static_cast<std::size_t>(n));
        if (cible[0] == '/')
            fait.clear();
        reste.push_back(std::move(cible));
    }
    return true;
}

// A pipe, a device, or the file that is the run's standard output cannot be
// replaced: it is written as it stands. A pipe's open waits for its reader,
// so what it leads to is looked at before the open as well as after.
bool ouvrir_a_travers(image& i, const struct stat& source)
{
    i.v = voie::a_travers;
    const int fd = open(i.nom2.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat ouvert {};
    if (fstat(fd, &ouvert) != 0 || meme_fichier(ouvert, source)
        || !ecrire_a_travers_permis(ouvert)) {
        dire_pourquoi(i, ouvert, source, refus::tube_d_autrui);
        close(fd);
        return false;
    }
    return attacher(i, fd);
}

// Written where the standard output stands (after the shell's ">" or ">>"),
// as any other program would, rather than replacing the file under it.
bool ouvrir_sortie_standard(image& i)
{
    i.v = voie::sortie_standard;
    const int fd = dup(STDOUT_FILENO);
    return fd >= 0 && attacher(i, fd);
}

bool est_la_sortie_standard(const struct stat& cible)
{
    struct stat sortie {};
    return fstat(STDOUT_FILENO, &sortie) == 0 && meme_fichier(sortie, cible);
}

// An ioctl request in the type of ioctl's own parameter: an unsigned long in
// glibc, an int in musl, which takes the kernel's 32 bits without a warning
// that the value changes.
template <typename Demande>
Demande demande_ioctl(int (*)(int, Demande, ...), unsigned long valeur)
{
    return static_cast<Demande>(valeur);
}

// A folder that takes new names but lets none go (append-only, chattr +a):
// a temporary name linked there could never be taken back, even by root.
// Most file systems say so in statx; the others are asked for the folder's
// flags.
bool ne_rend_aucun_nom(const std::string& dossier)
{
#if defined(__linux__) && defined(STATX_ATTR_APPEND)
    struct statx etat {};
    if (statx(AT_FDCWD, dossier.c_str(), 0, 0, &etat) == 0
        && (etat.stx_attributes_mask & STATX_ATTR_APPEND) != 0)
        return (etat.stx_attributes & STATX_ATTR_APPEND) != 0;
#endif
#if defined(__linux__) && defined(FS_IOC_GETFLAGS)
    const int fd = open(dossier.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int drapeaux = 0;
    const bool ajout_seul = ioctl(fd, demande_ioctl(ioctl, FS_IOC_GETFLAGS), &drapeaux) == 0
                            && (drapeaux & FS_APPEND_FL) != 0;
    close(fd);
    return ajout_seul;
#else
    (void)dossier;
    return false;
#endif
}

// A folder that takes no new file, with a writable output in it: the output
// can only be written in place. Its owner, group and bits stay; where anyone
// whom the rule excludes can read it already, or it cannot be given a
// copy's ACL, it is refused before anything in it changes (rendre_sur).
bool ouvrir_sur_place(image& i, const lecteurs& l)
{
    i.v = voie::sur_place;
    // A pipe put there since the path was looked at would hold the open
    // until it had a reader: it is opened without waiting, then refused.
    const int fd = open(i.nom2.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    i.raison = refus::appel;
    i.erreur = errno;
    if (fd < 0)
        return false;
    struct stat ouvert {};
    const bool ouvrable = fstat(fd, &ouvert) == 0 && !meme_fichier(ouvert, l.source)
                          && S_ISREG(ouvert.st_mode) && fcntl(fd, F_SETFL, 0) == 0;
    const ecart e = ouvrable ? rendre_sur(fd, ouvert, l) : ecart::appel;
    bool refusee = e != ecart::aucun;
    // A file that is empty already is not truncated: on some file systems
    // truncating marks the file for a forced flush when it is closed.
    if (!refusee && ouvert.st_size > 0)
        refusee = ftruncate(fd, 0) != 0;
    if (refusee) {
        dire_pourquoi(i, ouvert, l.source,
                      S_ISREG(ouvert.st_mode) ? refus_des_droits(e) : refus::pas_un_fichier);
        close(fd);
        return false;
    }
    return attacher(i, fd);
}

// ---- Putting the new file in place -------------------------------------------

// ext4, XFS and Btrfs can write a new file's data to the disk well after its
// name: a power cut after a rename over the previous output could leave
// neither text there, but zeros or an empty file. So the new file's data go
// to the disk first wherever a name is put over something that holds
// anything (a link holds its target); an empty file loses nothing. A file
// system that cannot sync a file says EINVAL.
bool sur_le_disque_avant_de_remplacer(image& i, int fd)
{
    struct stat ancienne {};
    if (lstat(i.nom2.c_str(), &ancienne) != 0
        || (S_ISREG(ancienne.st_mode) && ancienne.st_size == 0))
        return true;
#if defined(_POSIX_SYNCHRONIZED_IO) && _POSIX_SYNCHRONIZED_IO > 0
    const bool ecrit = fdatasync(fd) == 0 || errno == EINVAL;
#else
    const bool ecrit = fsync(fd) == 0 || errno == EINVAL;
#endif
    if (!ecrit) {
        i.raison = refus::pas_sur_le_disque;
        i.erreur = errno;
    }
    return ecrit;
}

// A name that a rename gives reaches the disk with its folder: until then a
// power cut could leave a temporary name beside the output, with a whole
// copy under it, after a run that said it had succeeded. The output is in
// place whatever the sync says, so its failure (a folder that cannot be
// opened for reading, a file system that cannot sync one) is no failure of
// the run's.
void nom_sur_le_disque(const std::string& nom2)
{
    const int fd = open(dossier_de(nom2).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)fsync(fd);
    (void)close(fd);
}

// Names the unnamed file open as fd at the output path: in one call where
// nothing stood there; otherwise under a temporary name that is then renamed
// over it, the signals held in between.
bool nommer_anonyme(image& i, int fd)
{
    const std::string par_proc = "/proc/self/fd/" + std::to_string(fd);
    const auto lier = [&](const std::string& nom) {
        return linkat(AT_FDCWD, par_proc.c_str(), AT_FDCWD, nom.c_str(), AT_SYMLINK_FOLLOW) == 0;
    };
    if (!i.existait) {
        if (lier(i.nom2))
            return true;
        if (errno != EEXIST)
            return false;
    }
    if (!sur_le_disque_avant_de_remplacer(i, fd))
        return false;
    const sigset_t avant = tout_retenir();
    bool en_place = false;
    for (unsigned essai = 0; essai < essais_de_noms; ++essai) {
        const std::string nom = nom_temporaire(i.nom2, essai);
        if (lier(nom)) {
            en_place = rename(nom.c_str(), i.nom2.c_str()) == 0;
            if (!en_place)
                unlink(nom.c_str());
            break;
        }
        if (errno != EEXIST)
            break;
    }
    relacher(avant);
    if (en_place)
        nom_sur_le_disque(i.nom2);
    return en_place;
}

// A stop between the rename and forgetting the name removes a name that no
// longer stands there, or a file that was not put in place: either way the
// output is whole.
bool renommer_temporaire(image& i)
{
    const bool en_place = rename(i.temporaire.c_str(), i.nom2.c_str()) == 0;
    oublier_temporaire(i, !en_place);
    if (en_place)
        nom_sur_le_disque(i.nom2);
    return en_place;
}

// The unnamed file, named through a descriptor of its own once the stream
// is closed, so that whatever the close reports comes before the file is in
// place. The second close, of the same open file, has nothing left to
// report.
bool nommer(image& i)
{
    const int fd = dup(fileno(i.g));
    const bool ferme = std::fclose(i.g) == 0;
    i.g = nullptr;
    const bool en_place = fd >= 0 && ferme && nommer_anonyme(i, fd);
    if (fd >= 0)
        close(fd);
    return en_place;
}

// The named file, its data on the disk first where it replaces anything,
// renamed over the output; removed where that sync or its close fails.
bool renommer(image& i)
{
    const bool pret = sur_le_disque_avant_de_remplacer(i, fileno(i.g));
    const bool ferme = std::fclose(i.g) == 0;
    i.g = nullptr;
    if (!pret || !ferme) {
        abandonner_image(i);
        return false;
    }
    return renommer_temporaire(i);
}

// ---- Choosing the way -------------------------------------------------------

// What the output path leads to, before anything is opened: nothing that
// can be written, a file with a way of its own, or what a new file replaces.
enum class chemin_vu { refuse, sortie_standard, a_travers, a_remplacer };

// Looks at the path (lstat in `lien`), and tells why it is refused where it
// is.
chemin_vu classer_chemin(image& i, const struct stat& source, struct stat& lien)
{
    struct stat cible {};
    i.existait = lstat(i.nom2.c_str(), &lien) == 0;
    const bool mene_a_un_fichier = i.existait && stat(i.nom2.c_str(), &cible) == 0;
    i.raison = S_ISDIR(cible.st_mode) ? refus::dossier : refus::l_entree;
    if (i.existait && meme_fichier(lien, source))
        return chemin_vu::refuse;
    if (!mene_a_un_fichier)
        return chemin_vu::a_remplacer;
    if (meme_fichier(cible, source) || S_ISDIR(cible.st_mode))
        return chemin_vu::refuse;
    i.raison = refus::appel;
    // Reached through another user's link, the standard output's file is
    // one more file that the link leads to, and is not written through.
    if (est_la_sortie_standard(cible) && liens_permis(i.nom2))
        return chemin_vu::sortie_standard;
    if (!est_tube_ou_peripherique(cible))
        return chemin_vu::a_remplacer;
    const bool a_lui = au_lanceur_ou_a_root(cible.st_uid);
    const bool par_ses_liens = a_lui && liens_permis(i.nom2);
    i.raison = !a_lui ? refus::tube_d_autrui : !par_ses_liens ? refus::lien_d_autrui : refus::appel;
    return par_ses_liens ? chemin_vu::a_travers : chemin_vu::refuse;
}

// Reads who may read the input: a new file, or a file converted in place,
// lets nobody else read it.
bool lire_les_droits(image& i, int entree, const struct stat& source, lecteurs& l)
{
    const ecart e = connaitre_lecteurs(entree, source, l);
    i.raison = e == ecart::liste_inconnue ? refus::liste_inconnue : refus::appel;
    return e == ecart::aucun;
}

// Makes the new file, unnamed or named, and gives it its rights (those of
// `ancienne`, the regular file it replaces, where there is one). Where the
// folder takes no new file, or lets no name go, `ferme` says so.
bool ouvrir_nouveau(image& i, const lecteurs& l, const struct stat* ancienne, bool& ferme)
{
    // A folder that lets no name go is taken as one that takes no new file.
    const bool garde_les_noms = ne_rend_aucun_nom(dossier_de(i.nom2));
    const int fd = garde_les_noms ? -1 : creer_nouveau(i);
    if (fd < 0) {
        ferme = garde_les_noms || errno == EACCES || errno == EPERM || errno == EROFS;
        i.raison = garde_les_noms ? refus::aucun_nom_rendu : refus::appel;
        i.erreur = garde_les_noms ? 0 : errno;
        return false;
    }
    if (const ecart e = regler_droits(fd, l, ancienne); e != ecart::aucun) {
        i.erreur = errno;
        i.raison = refus_des_droits(e);
        close(fd);
        abandonner_image(i);
        return false;
    }
    if (!attacher(i, fd)) {
        abandonner_image(i);
        return false;
    }
    return true;
}

// In a folder that takes no new file, the previous output, where it is a
// regular file, is converted in place.
bool se_replier_sur_place(image& i, const lecteurs& l, const struct stat* ancienne, bool ferme)
{
    return ferme && ancienne != nullptr && ouvrir_sur_place(i, l);
}

}  // namespace

bool ouvrir_image(image& i, int entree, const struct stat& source)
{
    struct stat lien {};
    switch (classer_chemin(i, source, lien)) {
    case chemin_vu::refuse:
        return false;
    case chemin_vu::sortie_standard:
        return ouvrir_sortie_standard(i);
    case chemin_vu::a_travers:
        return ouvrir_a_travers(i, source);
    case chemin_vu::a_remplacer:
        break;
    }
    lecteurs l;
    if (!lire_les_droits(i, entree, source, l))
        return false;
    // A link is replaced by the new file, which is then new in every way.
    const struct stat* ancienne = i.existait && S_ISREG(lien.st_mode) ? &lien : nullptr;
    bool ferme = false;
    return ouvrir_nouveau(i, l, ancienne, ferme) || se_replier_sur_place(i, l, ancienne, ferme);
}

bool publier_image(image& i)
{
    if (std::ferror(i.g)) {
        abandonner_image(i);
        return false;
    }
    switch (i.v) {
    case voie::sans_nom:
        return nommer(i);
    case voie::nommee:
        return renommer(i);
    case voie::sortie_standard:
    case voie::a_travers:
    case voie::sur_place:
        break;
    }
    const bool ferme = std::fclose(i.g) == 0;
    i.g = nullptr;
    return ferme;
}

void abandonner_image(image& i)
{
    if (i.g != nullptr)
        std::fclose(i.g);
    i.g = nullptr;
    // An unnamed file goes with its last descriptor; what is written as it
    // stands stays as written.
    if (i.v == voie::nommee && !i.temporaire.empty())
        oublier_temporaire(i, true);
}
