// The output is made in one sequence: open its folder once, walking the path
// a part at a time on descriptors (the input is opened in that same folder);
// look at what stands at the output's name there, which may leave no choice
// (the standard output's file, a pipe, a device, written as they stand);
// read the input's rights; make the new file, its owner's alone (unnamed
// where the system allows it, else under a temporary name); else, in a folder
// that takes no new file, fall back to the old one in place, if nobody can
// read it whom the input's rights exclude; give it its owner, mode and ACL
// (droits.cpp); let the conversion write it; put it in place as its way says
// (sortie.h). Every step after the folder is opened is taken relative to its
// descriptor: a part of the path renamed or swapped during the run changes
// nothing of where the copy goes.
#include "sortie.h"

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
#ifdef __linux__
#include <sys/syscall.h>
#include <sys/vfs.h>
#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#endif
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <vector>

#include "droits.h"
#include "synchronisation.h"

// The longest name of one folder entry, and the longest link text, that the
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

// A descriptor, closed when it is dropped or replaced.
class tenu {
  public:
    explicit tenu(int fd = -1)
        : fd_(fd)
    {
    }
    tenu(const tenu&) = delete;
    tenu& operator=(const tenu&) = delete;
    ~tenu() { remplacer(-1); }

    int fd() const { return fd_; }
    void remplacer(int fd)
    {
        if (fd_ >= 0)
            (void)close(fd_);  // opened only to look or walk: nothing to report
        fd_ = fd;
    }
    int lacher()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

// Why an output that was opened is refused: a call that failed (its fstat,
// say), the input itself, or `sinon`.
void dire_pourquoi(fichier_sortie& i, const struct stat& ouvert, const struct stat& source,
                   refus sinon)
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
    case ecart::proprietaire_donne:
        return refus::donnee_a_autrui;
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

// Whom a pipe, a device or a link on the way to one may belong to: another
// user's would hand the copy to that user.
bool au_lanceur_ou_a_root(uid_t proprietaire)
{
    return proprietaire == geteuid() || proprietaire == 0;
}

// A second name of a pipe, a device or a link can be given by anyone who
// can reach it, where fs.protected_hardlinks is 0: its owner then says
// nothing of who put it on the way.
bool un_seul_nom(const struct stat& chose)
{
    return chose.st_nlink <= 1;
}

// ---- The walk on descriptors -------------------------------------------------

// How a part of a path is looked at without following it, and without
// waiting for a pipe: on Linux a descriptor of the thing itself, a link
// included, that reads nothing and writes nothing.
#ifdef O_PATH
constexpr int pour_regarder = O_PATH | O_NOFOLLOW | O_CLOEXEC;
#else
constexpr int pour_regarder = O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC;
#endif

// Where a walk stands: the thing it reached, the folder it reached it in and
// its name there, and whether every link it followed was the runner's or
// root's.
struct marche {
    tenu ici;             // the thing reached: a folder until the last part
    tenu parent;          // the folder it was reached in, or -1 at the start
    std::string nom;      // its name in that folder
    struct stat etat {};  // its description, as the walk saw it
    bool liens_surs = true;
    bool uniques = true;  // no link it followed has another hard link
    int liens = 0;
};

// Starts a walk at the folder `depart`, or at the root for an absolute path.
bool partir(marche& m, int depart, const std::string& chemin)
{
    const bool absolu = chemin.rfind('/', 0) == 0;
    m.ici.remplacer(absolu ? open("/", pour_regarder | O_DIRECTORY)
                           : openat(depart, ".", pour_regarder | O_DIRECTORY));
    m.parent.remplacer(-1);
    m.nom = absolu ? "/" : ".";
    return m.ici.fd() >= 0 && fstat(m.ici.fd(), &m.etat) == 0;
}

// The links of /proc (a process's descriptors, its folder, /proc/self) lead
// where no text says: the system follows them. They are the process's own,
// or another user's whose owner the walk refuses like any other link's.
bool dans_proc(int dossier)
{
#if defined(__linux__) && defined(O_PATH)
    constexpr long proc_super_magic = 0x9fa0;
    struct statfs systeme {};
    return fstatfs(dossier, &systeme) == 0 && static_cast<long>(systeme.f_type) == proc_super_magic;
#else
    (void)dossier;
    return false;
#endif
}

// The system follows no link that lies in a sticky folder that everyone
// writes (/tmp) and is neither the follower's nor the folder owner's, where
// fs.protected_symlinks says so: nor does the walk, which reads the links
// itself. Where that setting cannot be read, it is taken as set.
bool lien_que_le_systeme_refuse(const struct stat& dossier, const struct stat& lien)
{
    const mode_t partage = S_ISVTX | S_IWOTH;
    if ((dossier.st_mode & partage) != partage || lien.st_uid == geteuid()
        || lien.st_uid == dossier.st_uid)
        return false;
#ifdef __linux__
    const int fd = open("/proc/sys/fs/protected_symlinks", O_RDONLY | O_CLOEXEC);
    char reglage = '1';
    const bool lu = fd >= 0 && read(fd, &reglage, 1) == 1;
    if (fd >= 0)
        (void)close(fd);  // read only
    return !lu || reglage != '0';
#else
    return true;
#endif
}

// The text of the link `lien`, named `nom` in `dossier`, read from the link
// itself where the system gives a descriptor of it; elsewhere looked at
// again after the read, so that a link swapped in between is seen.
bool lire_lien(int dossier, const std::string& nom, int lien, const struct stat& vu,
               std::string& texte)
{
    texte.assign(PATH_MAX, '\0');
#ifdef O_PATH
    (void)dossier;
    (void)nom;
    const ssize_t n = readlinkat(lien, "", texte.data(), texte.size());
#else
    (void)lien;
    const ssize_t n = readlinkat(dossier, nom.c_str(), texte.data(), texte.size());
    struct stat apres {};
    if (fstatat(dossier, nom.c_str(), &apres, AT_SYMLINK_NOFOLLOW) != 0 || !meme_fichier(apres, vu))
        return false;
#endif
    (void)vu;
    if (n <= 0 || static_cast<std::size_t>(n) >= texte.size()) {
        errno = n < 0 ? errno : ENAMETOOLONG;
        return false;
    }
    texte.resize(static_cast<std::size_t>(n));
    return true;
}

// What the part `nom` of the folder `dossier` is, not followed, in `etat`;
// `chose` holds it where the system gives a descriptor of anything (O_PATH).
bool regarder(int dossier, const std::string& nom, tenu& chose, struct stat& etat)
{
#ifdef O_PATH
    chose.remplacer(openat(dossier, nom.c_str(), pour_regarder));
    return chose.fd() >= 0 && fstat(chose.fd(), &etat) == 0;
#else
    // Only a folder is opened, as the walk's next start, and checked to be
    // the one looked at; anything else is looked at by its name, opened
    // later by it and checked then (a pipe opened here would be read).
    chose.remplacer(-1);
    if (fstatat(dossier, nom.c_str(), &etat, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (!S_ISDIR(etat.st_mode))
        return true;
    chose.remplacer(openat(dossier, nom.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat ouvert {};
    if (chose.fd() < 0 || fstat(chose.fd(), &ouvert) != 0)
        return false;
    errno = EAGAIN;  // a folder swapped in between: the run may be tried again
    return meme_fichier(ouvert, etat);
#endif
}

// One part of a path, from the folder the walk stands in: a link is read
// and its text put before what is left (`reste`, the next part last); any
// other thing becomes where the walk stands. A link of /proc is followed by
// the system.
bool avancer(marche& m, const std::string& partie, std::vector<std::string>& reste)
{
    tenu chose;
    struct stat etat {};
    if (!regarder(m.ici.fd(), partie, chose, etat))
        return false;
    if (S_ISLNK(etat.st_mode)) {
        m.liens_surs = m.liens_surs && au_lanceur_ou_a_root(etat.st_uid);
        m.uniques = m.uniques && un_seul_nom(etat);
        if (++m.liens > 40 || lien_que_le_systeme_refuse(m.etat, etat)) {
            errno = m.liens > 40 ? ELOOP : EACCES;
            return false;
        }
        if (!dans_proc(m.ici.fd())) {
            std::string texte;
            if (!lire_lien(m.ici.fd(), partie, chose.fd(), etat, texte)
                || (texte[0] == '/' && !partir(m, -1, texte)))
                return false;
            reste.push_back(std::move(texte));
            return true;
        }
        chose.remplacer(openat(m.ici.fd(), partie.c_str(), pour_regarder & ~O_NOFOLLOW));
        if (chose.fd() < 0 || fstat(chose.fd(), &etat) != 0)
            return false;
    }
    m.parent.remplacer(m.ici.lacher());
    m.ici.remplacer(chose.lacher());
    m.nom = partie;
    m.etat = etat;
    return true;
}

// Follows `chemin` from where the walk stands, a part at a time, every link
// included: each link's owner is read from the link itself, and its text
// too, so that the links followed are exactly those looked at. False, errno
// set, where a part cannot be looked at.
bool suivre(marche& m, const std::string& chemin)
{
    std::vector<std::string> reste{chemin};
    while (!reste.empty()) {
        std::string partie = std::move(reste.back());
        reste.pop_back();
        const auto barre = partie.find('/');
        if (barre != std::string::npos) {
            reste.push_back(partie.substr(barre + 1));
            partie.resize(barre);
        }
        // What a "/" follows must be a folder, even where nothing but "."
        // comes after it, as the system reads a path.
        if (!S_ISDIR(m.etat.st_mode)) {
            errno = ENOTDIR;
            return false;
        }
        if (partie.empty() || partie == ".")
            continue;
        if (!avancer(m, partie, reste))
            return false;
    }
    return true;
}

// The folder the walk reached, opened for reading where it can be, so that
// it can be synced and asked for its flags; else as the walk holds it.
int ouvrir_le_dossier_atteint(marche& m)
{
    if (!S_ISDIR(m.etat.st_mode)) {
        errno = ENOTDIR;
        return -1;
    }
    const int lisible = openat(m.ici.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return lisible >= 0 ? lisible : m.ici.lacher();
}

// ---- Temporary names ---------------------------------------------------------

// A name beside the output that no other run is likely to pick; a name that
// is taken all the same is found by O_EXCL or linkat, and another is drawn.
// It is the output's name, cut where the whole would pass the longest name
// the system takes, then "." and eight random characters.
std::string nom_temporaire(const std::string& nom, unsigned essai)
{
    constexpr std::size_t hasard = 8;
    constexpr std::size_t ajout = 1 + hasard;
    const std::size_t garde = std::min(nom.size(), std::size_t{NAME_MAX} - ajout);

    struct timespec maintenant {};
    clock_gettime(CLOCK_REALTIME, &maintenant);
    std::uint64_t x = (static_cast<std::uint64_t>(getpid()) << 32)
                      ^ static_cast<std::uint64_t>(maintenant.tv_nsec)
                      ^ (essai * 0x9E3779B97F4A7C15u);
    x = (x ^ (x >> 31)) * 0xBF58476D1CE4E5B9u;
    x ^= x >> 29;
    static const char chiffres[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string temporaire = nom.substr(0, garde) + ".";
    for (std::size_t n = 0; n < hasard; ++n, x /= 36)
        temporaire += chiffres[x % 36];
    return temporaire;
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

// The named temporary file that the handler removes, in the output's folder
// as the run holds it, not as a path would now lead. Both are set and
// cleared with the signals held, so that the handler never sees them half
// changed.
const char* volatile a_effacer = nullptr;
volatile int dossier_a_effacer = -1;

void effacer_et_s_arreter(int signal)
{
    if (a_effacer != nullptr)
        unlinkat(dossier_a_effacer, a_effacer, 0);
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
int creer_anonyme(int dossier)
{
#if defined(O_TMPFILE) && !defined(CONVERTISSEURS_TEMPORAIRE_NOMME)
    if (access("/proc/self/fd", X_OK) != 0)
        return -1;
    return openat(dossier, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, droits_a_la_creation);
#else
    (void)dossier;
    errno = EOPNOTSUPP;
    return -1;
#endif
}

// Where the file system takes no unnamed file: a named one beside the
// output, removed on every failure and by every stop that can be caught.
int creer_nomme(fichier_sortie& i)
{
    surveiller_les_arrets();
    for (unsigned essai = 0; essai < essais_de_noms; ++essai) {
        std::string nom = nom_temporaire(i.nom, essai);
        const sigset_t avant = tout_retenir();
        const int fd =
            openat(i.dossier, nom.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   droits_a_la_creation);
        const int erreur = errno;
        if (fd >= 0) {
            i.temporaire = std::move(nom);
            dossier_a_effacer = i.dossier;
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

void oublier_temporaire(fichier_sortie& i, bool effacer)
{
    const sigset_t avant = tout_retenir();
    if (effacer)
        unlinkat(i.dossier, i.temporaire.c_str(), 0);
    a_effacer = nullptr;
    i.temporaire.clear();
    relacher(avant);
}

bool attacher(fichier_sortie& i, int fd)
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
int creer_nouveau(fichier_sortie& i)
{
    const int fd = creer_anonyme(i.dossier);
    i.v = fd < 0 ? voie::nommee : voie::sans_nom;
    return fd < 0 ? creer_nomme(i) : fd;
}

// ---- The ways of writing that keep no previous output ------------------------

// What is written as it stands rather than replaced: a pipe or a device.
bool est_tube_ou_peripherique(const struct stat& cible)
{
    return S_ISFIFO(cible.st_mode) || S_ISCHR(cible.st_mode);
}

// A pipe or a device at the output path, or at the end of its links, is
// written to only where it is the runner's or root's.
bool ecrire_a_travers_permis(const struct stat& cible)
{
    return est_tube_ou_peripherique(cible) && au_lanceur_ou_a_root(cible.st_uid);
}

// Opens for writing the very thing the walk reached: through the descriptor
// the walk holds, where /proc gives it again; else by its name in the
// folder it was reached in, without following a link put there since.
int rouvrir_pour_ecrire(const marche& m)
{
#ifdef O_PATH
    if (access("/proc/self/fd", X_OK) == 0) {
        const std::string par_proc = "/proc/self/fd/" + std::to_string(m.ici.fd());
        return open(par_proc.c_str(), O_WRONLY | O_CLOEXEC);
    }
#endif
    return openat(m.parent.fd(), m.nom.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
}

// A pipe, a device, or the file that is the run's standard output cannot be
// replaced: it is written as it stands. A pipe's open waits for its reader,
// so what it leads to is looked at before the open as well as after; what
// is opened must be what the walk looked at.
bool ouvrir_a_travers(fichier_sortie& i, const struct stat& source, const marche& m)
{
    i.v = voie::a_travers;
    const int fd = rouvrir_pour_ecrire(m);
    if (fd < 0) {
        i.raison = errno == ELOOP ? refus::change : refus::appel;
        return false;
    }
    struct stat ouvert {};
    if (fstat(fd, &ouvert) != 0 || meme_fichier(ouvert, source) || !meme_fichier(ouvert, m.etat)
        || !ecrire_a_travers_permis(ouvert)) {
        dire_pourquoi(i, ouvert, source,
                      meme_fichier(ouvert, m.etat) ? refus::tube_d_autrui : refus::change);
        close(fd);
        return false;
    }
    return attacher(i, fd);
}

// Written where the standard output stands (after the shell's ">" or ">>"),
// as any other program would, rather than replacing the file under it.
bool ouvrir_sortie_standard(fichier_sortie& i)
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
bool ne_rend_aucun_nom(int dossier)
{
#if defined(__linux__) && defined(STATX_ATTR_APPEND)
    struct statx etat {};
    if (statx(dossier, "", AT_EMPTY_PATH, 0, &etat) == 0
        && (etat.stx_attributes_mask & STATX_ATTR_APPEND) != 0)
        return (etat.stx_attributes & STATX_ATTR_APPEND) != 0;
#endif
#if defined(__linux__) && defined(FS_IOC_GETFLAGS)
    int drapeaux = 0;
    return ioctl(dossier, demande_ioctl(ioctl, FS_IOC_GETFLAGS), &drapeaux) == 0
           && (drapeaux & FS_APPEND_FL) != 0;
#else
    (void)dossier;
    return false;
#endif
}

// Why a file opened to be overwritten is refused, where it is.
bool refuser_sur_place(const struct stat& ouvert, const struct stat& vu, const lecteurs& l,
                       refus& raison)
{
    raison = !meme_fichier(ouvert, vu)  ? refus::change
             : !S_ISREG(ouvert.st_mode) ? refus::pas_un_fichier
             : ouvert.st_nlink > 1      ? refus::autres_liens
                                        : refus::appel;
    return meme_fichier(ouvert, l.source) || raison != refus::appel;
}

// A folder that takes no new file, with a writable output in it: the output
// can only be written in place. Its owner, group and bits stay; where anyone
// whom the rule excludes can read it already, or it cannot be given a
// copy's ACL, or it has other names that would read the new text, it is
// refused before anything in it changes (rendre_sur).
bool ouvrir_sur_place(fichier_sortie& i, const lecteurs& l, const struct stat& vu)
{
    i.v = voie::sur_place;
    // A pipe put there since the path was looked at would hold the open
    // until it had a reader: it is opened without waiting, then refused.
    const int fd = openat(i.dossier, i.nom.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // O_NOFOLLOW met a link that was not there when the name was looked at.
        i.raison = errno == ELOOP ? refus::change : refus::appel;
        i.erreur = errno;
        return false;
    }
    struct stat ouvert {};
    refus raison = refus::appel;
    const bool ouvrable = fstat(fd, &ouvert) == 0 && !refuser_sur_place(ouvert, vu, l, raison)
                          && fcntl(fd, F_SETFL, 0) == 0;
    const ecart e = ouvrable ? rendre_sur(fd, ouvert, l) : ecart::appel;
    if (ouvrable)
        raison = refus_des_droits(e);
    bool refusee = !ouvrable || e != ecart::aucun;
    // A file that is empty already is not truncated: on some file systems
    // truncating marks the file for a forced flush when it is closed.
    if (!refusee && ouvert.st_size > 0)
        refusee = ftruncate(fd, 0) != 0;
    if (refusee) {
        dire_pourquoi(i, ouvert, l.source, raison);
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
bool sur_le_disque_avant_de_remplacer(fichier_sortie& i, int fd)
{
    struct stat ancienne {};
    if (fstatat(i.dossier, i.nom.c_str(), &ancienne, AT_SYMLINK_NOFOLLOW) != 0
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
// place whatever the sync says, so its failure (a folder that could not be
// opened for reading, a file system that cannot sync one) is no failure of
// the run's.
void nom_sur_le_disque(const fichier_sortie& i)
{
    (void)fsync(i.dossier);
}

// Names the unnamed file open as fd at the output's name: in one call where
// nothing stood there; otherwise under a temporary name that is then renamed
// over it, the signals held in between.
bool nommer_anonyme(fichier_sortie& i, int fd)
{
    const std::string par_proc = "/proc/self/fd/" + std::to_string(fd);
    const auto lier = [&](const std::string& nom) {
        return linkat(AT_FDCWD, par_proc.c_str(), i.dossier, nom.c_str(), AT_SYMLINK_FOLLOW) == 0;
    };
    if (!i.existait) {
        if (lier(i.nom))
            return true;
        if (errno != EEXIST)
            return false;
    }
    if (!sur_le_disque_avant_de_remplacer(i, fd))
        return false;
    const sigset_t avant = tout_retenir();
    bool en_place = false;
    for (unsigned essai = 0; essai < essais_de_noms; ++essai) {
        const std::string nom = nom_temporaire(i.nom, essai);
        if (lier(nom)) {
            en_place = renameat(i.dossier, nom.c_str(), i.dossier, i.nom.c_str()) == 0;
            if (!en_place)
                unlinkat(i.dossier, nom.c_str(), 0);
            break;
        }
        if (errno != EEXIST)
            break;
    }
    relacher(avant);
    if (en_place)
        nom_sur_le_disque(i);
    return en_place;
}

// A stop between the rename and forgetting the name removes a name that no
// longer stands there, or a file that was not put in place: either way the
// output is whole.
bool renommer_temporaire(fichier_sortie& i)
{
    const bool en_place = renameat(i.dossier, i.temporaire.c_str(), i.dossier, i.nom.c_str()) == 0;
    oublier_temporaire(i, !en_place);
    if (en_place)
        nom_sur_le_disque(i);
    return en_place;
}

// The unnamed file, named through a descriptor of its own once the stream
// is closed, so that whatever the close reports comes before the file is in
// place. The second close, of the same open file, has nothing left to
// report.
bool nommer(fichier_sortie& i)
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
bool renommer(fichier_sortie& i)
{
    const bool pret = sur_le_disque_avant_de_remplacer(i, fileno(i.g));
    const bool ferme = std::fclose(i.g) == 0;
    i.g = nullptr;
    if (!pret || !ferme) {
        abandonner_sortie(i);
        return false;
    }
    return renommer_temporaire(i);
}

// ---- Choosing the way -------------------------------------------------------

// What the output path leads to, before anything is opened: nothing that
// can be written, a file with a way of its own, or what a new file replaces.
enum class chemin_vu { refuse, sortie_standard, a_travers, a_remplacer };

// Follows the links at the output's name to what they lead to, in `m`,
// where they lead to anything that can be looked at. What is opened then is
// what this walk reached, whatever stands at the name by then.
bool suivre_la_sortie(const fichier_sortie& i, marche& m)
{
    if (!partir(m, i.dossier, "."))
        return false;
    m.liens_surs = i.liens_surs;
    m.uniques = i.uniques;
    return suivre(m, i.nom);
}

// Looks at the output's name in its folder (fstatat in `lien`, and the
// walk of its links in `m`), and tells why it is refused where it is.
chemin_vu classer_chemin(fichier_sortie& i, const struct stat& source, struct stat& lien, marche& m)
{
    i.existait = fstatat(i.dossier, i.nom.c_str(), &lien, AT_SYMLINK_NOFOLLOW) == 0;
    // A regular file or a folder at the name needs no walk: nothing is
    // opened through it.
    const bool a_suivre = i.existait && !S_ISREG(lien.st_mode) && !S_ISDIR(lien.st_mode);
    const bool mene_a_un_fichier = i.existait && (!a_suivre || suivre_la_sortie(i, m));
    const struct stat& cible = a_suivre ? m.etat : lien;
    const bool dossier = mene_a_un_fichier && S_ISDIR(cible.st_mode);
    i.raison = dossier ? refus::dossier : refus::l_entree;
    if (i.existait && meme_fichier(lien, source))
        return chemin_vu::refuse;
    if (!mene_a_un_fichier)
        return chemin_vu::a_remplacer;
    if (meme_fichier(cible, source) || dossier)
        return chemin_vu::refuse;
    i.raison = refus::appel;
    const bool par_ses_liens = !a_suivre ? i.liens_surs : m.liens_surs;
    const bool uniques = un_seul_nom(cible) && (!a_suivre ? i.uniques : m.uniques);
    // Reached through another user's link, or a name anyone may have given
    // it, the standard output's file is one more file that the path leads
    // to, and is not written through.
    if (est_la_sortie_standard(cible) && par_ses_liens && uniques)
        return chemin_vu::sortie_standard;
    if (!est_tube_ou_peripherique(cible))
        return chemin_vu::a_remplacer;
    const bool a_lui = au_lanceur_ou_a_root(cible.st_uid);
    i.raison = !a_lui           ? refus::tube_d_autrui
               : !par_ses_liens ? refus::lien_d_autrui
               : !uniques       ? refus::plusieurs_noms
                                : refus::appel;
    return a_lui && par_ses_liens && uniques ? chemin_vu::a_travers : chemin_vu::refuse;
}

// Reads who may read the input: a new file, or an old output overwritten,
// lets nobody else read it.
bool lire_les_droits(fichier_sortie& i, int entree, const struct stat& source, lecteurs& l)
{
    const ecart e = connaitre_lecteurs(entree, source, l);
    i.raison = e == ecart::liste_inconnue ? refus::liste_inconnue : refus::appel;
    return e == ecart::aucun;
}

// Makes the new file, unnamed or named, and gives it its rights (those of
// `ancienne`, the regular file it replaces, where there is one). Where the
// folder takes no new file, or is append-only, `ferme` says so.
bool ouvrir_nouveau(fichier_sortie& i, const lecteurs& l, const struct stat* ancienne, bool& ferme)
{
    // An append-only folder is taken as one that takes no new file.
    const bool garde_les_noms = ne_rend_aucun_nom(i.dossier);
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
        abandonner_sortie(i);
        return false;
    }
    if (!attacher(i, fd)) {
        abandonner_sortie(i);
        return false;
    }
    return true;
}

// In a folder that takes no new file, the previous output, where it is a
// regular file, is overwritten.
bool se_replier_sur_place(fichier_sortie& i, const lecteurs& l, const struct stat* ancienne,
                          bool ferme)
{
    return ferme && ancienne != nullptr && ouvrir_sur_place(i, l, *ancienne);
}

// The folder's descriptor goes with the run's last use of it.
void fermer_dossier(fichier_sortie& i)
{
    if (i.dossier >= 0 && a_effacer == nullptr) {
        (void)close(i.dossier);  // only looked in and synced: nothing to report
        i.dossier = -1;
    }
}

// A new file that will replace something that holds anything, as it stood
// when the run looked (lien), has its data synced first: the block loop
// starts each chunk on its way to the disk as it writes it, so that the sync
// finds little left. Where that changes during the run, the sync still
// follows what stands there at the end.
void annoncer_la_synchronisation(const fichier_sortie& i, const struct stat& lien)
{
    const bool vide = S_ISREG(lien.st_mode) && lien.st_size == 0;
    sortie_a_synchroniser = i.existait && !vide ? fileno(i.g) : -1;
}

// Where no link is on the way, as most often, the system walks the whole
// folder path in one call and says so (openat2, RESOLVE_NO_SYMLINKS); -1
// where there is a link, or where the system or its headers lack the call:
// the walk then goes a part at a time.
int ouvrir_sans_lien(const std::string& dossier)
{
#if defined(SYS_openat2) && defined(RESOLVE_NO_SYMLINKS)
    struct open_how comment {};
    comment.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    comment.resolve = RESOLVE_NO_SYMLINKS;
    return static_cast<int>(
        syscall(SYS_openat2, AT_FDCWD, dossier.c_str(), &comment, sizeof comment));
#else
    (void)dossier;
    return -1;
#endif
}

}  // namespace

bool ouvrir_dossier(fichier_sortie& i)
{
    const auto barre = i.chemin.rfind('/');
    const std::string dossier = barre == std::string::npos ? "."
                                : barre == 0               ? "/"
                                                           : i.chemin.substr(0, barre);
    i.nom = barre == std::string::npos ? i.chemin : i.chemin.substr(barre + 1);
    i.liens_surs = true;
    i.uniques = true;
    i.dossier = ouvrir_sans_lien(dossier);
    if (i.dossier >= 0)
        return true;
    marche m;
    if (!partir(m, AT_FDCWD, dossier) || !suivre(m, dossier))
        return false;
    i.dossier = ouvrir_le_dossier_atteint(m);
    i.liens_surs = m.liens_surs;
    i.uniques = m.uniques;
    return i.dossier >= 0;
}

bool ouvrir_sortie(fichier_sortie& i, int entree, const struct stat& source)
{
    struct stat lien {};
    marche m;
    switch (classer_chemin(i, source, lien, m)) {
    case chemin_vu::refuse:
        return false;
    case chemin_vu::sortie_standard:
        return ouvrir_sortie_standard(i);
    case chemin_vu::a_travers:
        return ouvrir_a_travers(i, source, m);
    case chemin_vu::a_remplacer:
        break;
    }
    lecteurs l;
    if (!lire_les_droits(i, entree, source, l))
        return false;
    // A link is replaced by the new file, which is then new in every way.
    const struct stat* ancienne = i.existait && S_ISREG(lien.st_mode) ? &lien : nullptr;
    bool ferme = false;
    if (ouvrir_nouveau(i, l, ancienne, ferme)) {
        annoncer_la_synchronisation(i, lien);
        return true;
    }
    return se_replier_sur_place(i, l, ancienne, ferme);
}

bool publier_sortie(fichier_sortie& i)
{
    if (std::ferror(i.g)) {
        abandonner_sortie(i);
        return false;
    }
    bool en_place = false;
    switch (i.v) {
    case voie::sans_nom:
        en_place = nommer(i);
        break;
    case voie::nommee:
        en_place = renommer(i);
        break;
    case voie::sortie_standard:
    case voie::a_travers:
    case voie::sur_place:
        en_place = std::fclose(i.g) == 0;
        i.g = nullptr;
        break;
    }
    fermer_dossier(i);
    return en_place;
}

void abandonner_sortie(fichier_sortie& i)
{
    if (i.g != nullptr)
        std::fclose(i.g);
    i.g = nullptr;
    // An unnamed file goes with its last descriptor; what is written as it
    // stands stays as written.
    if (i.v == voie::nommee && !i.temporaire.empty())
        oublier_temporaire(i, true);
    fermer_dossier(i);
}
