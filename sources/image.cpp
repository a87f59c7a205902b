#include "image.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace {

bool meme_fichier(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string dossier_de(const std::string& chemin)
{
    const auto barre = chemin.rfind('/');
    if (barre == std::string::npos)
        return ".";
    return barre == 0 ? "/" : chemin.substr(0, barre);
}

// A name beside the output that no other run is likely to pick; a name that
// is taken all the same is found by O_EXCL or linkat, and another is drawn.
std::string nom_temporaire(const std::string& nom2, unsigned essai)
{
    struct timespec maintenant {};
    clock_gettime(CLOCK_REALTIME, &maintenant);
    std::uint64_t x = (static_cast<std::uint64_t>(getpid()) << 32)
                      ^ static_cast<std::uint64_t>(maintenant.tv_nsec)
                      ^ (essai * 0x9E3779B97F4A7C15u);
    x = (x ^ (x >> 31)) * 0xBF58476D1CE4E5B9u;
    x ^= x >> 29;
    static const char chiffres[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string nom = nom2 + ".";
    for (int n = 0; n < 8; ++n, x /= 36)
        nom += chiffres[x % 36];
    return nom;
}

// ---- A named temporary file is removed when the run is stopped -------------

// The path that the signal handler removes. It is set and cleared with the
// signals blocked, so that the handler never sees it half changed.
const char* volatile a_effacer = nullptr;
constexpr int signaux_d_arret[] = {SIGHUP, SIGINT, SIGTERM};

void effacer_et_s_arreter(int signal)
{
    if (a_effacer != nullptr)
        unlink(a_effacer);
    raise(signal);  // SA_RESETHAND has put the default action back
}

sigset_t les_arrets()
{
    sigset_t arrets;
    sigemptyset(&arrets);
    for (int s : signaux_d_arret)
        sigaddset(&arrets, s);
    return arrets;
}

sigset_t bloquer_les_arrets()
{
    const sigset_t arrets = les_arrets();
    sigset_t avant;
    sigprocmask(SIG_BLOCK, &arrets, &avant);
    return avant;
}

void debloquer(const sigset_t& avant)
{
    sigprocmask(SIG_SETMASK, &avant, nullptr);
}

// A signal that the caller set to be ignored (nohup, say) stays ignored.
void surveiller_les_arrets()
{
    for (int s : signaux_d_arret) {
        struct sigaction ancienne {};
        if (sigaction(s, nullptr, &ancienne) == 0 && ancienne.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = effacer_et_s_arreter;
        action.sa_mask = les_arrets();
        action.sa_flags = SA_RESETHAND;
        sigaction(s, &action, nullptr);
    }
}

void oublier_temporaire(image& i, bool effacer)
{
    const sigset_t avant = bloquer_les_arrets();
    if (effacer)
        unlink(i.temporaire.c_str());
    a_effacer = nullptr;
    i.temporaire.clear();
    debloquer(avant);
}

// ---- Making the new file ----------------------------------------------------

// An unnamed file in the output's folder: a run killed by any signal leaves
// nothing behind. It is named later through /proc/self/fd.
int creer_anonyme(const std::string& dossier)
{
#if defined(O_TMPFILE) && !defined(CONVERTISSEURS_TEMPORAIRE_NOMME)
    if (access("/proc/self/fd", X_OK) != 0)
        return -1;
    return open(dossier.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
#else
    (void)dossier;
    errno = EOPNOTSUPP;
    return -1;
#endif
}

// Where the file system takes no unnamed file: a named one beside the
// output, removed on every failure and when the run is stopped.
int creer_nomme(image& i)
{
    surveiller_les_arrets();
    for (unsigned essai = 0; essai < 100; ++essai) {
        std::string nom = nom_temporaire(i.nom2, essai);
        const sigset_t avant = bloquer_les_arrets();
        const int fd =
            open(nom.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        const int erreur = errno;
        if (fd >= 0) {
            i.temporaire = std::move(nom);
            a_effacer = i.temporaire.c_str();
        }
        debloquer(avant);
        if (fd >= 0 || erreur != EEXIST) {
            errno = erreur;
            return fd;
        }
    }
    return -1;
}

// A new output takes the input's permission bits less the umask, as cp
// does; a replaced one keeps its own. Neither is ever readable where the
// input is not, and neither is set-user-ID, set-group-ID or sticky.
mode_t droits(const struct stat& source, const struct stat* ancienne)
{
    if (ancienne == nullptr) {
        const mode_t masque = umask(0);
        umask(masque);
        return source.st_mode & 0777 & ~masque;
    }
    const mode_t lecture_refusee = ~source.st_mode & 0444;
    return ancienne->st_mode & 0777 & ~lecture_refusee;
}

// Only root can give a file away; for anyone else the new file is theirs.
bool reprendre_proprietaire(int fd, const struct stat* ancienne)
{
    if (ancienne == nullptr || geteuid() != 0
        || (ancienne->st_uid == 0 && ancienne->st_gid == getegid()))
        return true;
    return fchown(fd, ancienne->st_uid, ancienne->st_gid) == 0;
}

bool attacher(image& i, int fd)
{
    i.g = fdopen(fd, "wb");
    if (i.g == nullptr) {
        close(fd);
        return false;
    }
    // The conversions write whole chunks; a stream buffer would only copy
    // them once more and split each write in two.
    std::setvbuf(i.g, nullptr, _IONBF, 0);
    return true;
}

// A pipe or a device cannot be replaced: it is written as it stands.
bool ouvrir_a_travers(image& i, const struct stat& source)
{
    const int fd = open(i.nom2.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat ouvert {};
    if (fstat(fd, &ouvert) != 0 || meme_fichier(ouvert, source)
        || !(S_ISFIFO(ouvert.st_mode) || S_ISCHR(ouvert.st_mode))) {
        close(fd);
        return false;
    }
    return attacher(i, fd);
}

// A folder that takes no new file, with a writable output in it: the output
// can only be written in place.
bool ouvrir_sur_place(image& i, const struct stat& source)
{
    const int fd = open(i.nom2.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat ouvert {};
    // A file that is empty already is not truncated: on some file systems
    // truncating marks the file for a forced flush when it is closed.
    const bool refusee = fstat(fd, &ouvert) != 0 || meme_fichier(ouvert, source)
                         || !S_ISREG(ouvert.st_mode)
                         || (ouvert.st_size > 0 && ftruncate(fd, 0) != 0);
    if (refusee) {
        close(fd);
        return false;
    }
    return attacher(i, fd);
}

bool ouvrir_nouveau(image& i, const struct stat& source, const struct stat* ancienne)
{
    int fd = creer_anonyme(dossier_de(i.nom2));
    if (fd >= 0) {
        i.garde = fd;
        fd = dup(fd);
    } else {
        fd = creer_nomme(i);
    }
    if (fd < 0) {
        const bool dossier_ferme = errno == EACCES || errno == EPERM || errno == EROFS;
        abandonner_image(i);
        return dossier_ferme && ancienne != nullptr && ouvrir_sur_place(i, source);
    }
    i.a_remplacer = true;
    if (!reprendre_proprietaire(fd, ancienne) || fchmod(fd, droits(source, ancienne)) != 0) {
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

// Names the unnamed file at the output path: directly where nothing stood
// there, otherwise under a temporary name that is then renamed over it.
bool nommer_anonyme(const image& i)
{
    const std::string par_proc = "/proc/self/fd/" + std::to_string(i.garde);
    const auto lier = [&](const std::string& nom) {
        return linkat(AT_FDCWD, par_proc.c_str(), AT_FDCWD, nom.c_str(), AT_SYMLINK_FOLLOW) == 0;
    };
    if (!i.existait && lier(i.nom2))
        return true;
    for (unsigned essai = 0; essai < 100; ++essai) {
        const std::string nom = nom_temporaire(i.nom2, essai);
        if (lier(nom)) {
            if (rename(nom.c_str(), i.nom2.c_str()) == 0)
                return true;
            unlink(nom.c_str());
            return false;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

}  // namespace

bool ouvrir_image(image& i, const struct stat& source)
{
    struct stat lien {};
    struct stat cible {};
    i.existait = lstat(i.nom2.c_str(), &lien) == 0;
    const bool mene_a_un_fichier = i.existait && stat(i.nom2.c_str(), &cible) == 0;
    if (i.existait && meme_fichier(lien, source))
        return false;
    if (mene_a_un_fichier) {
        if (meme_fichier(cible, source) || S_ISDIR(cible.st_mode))
            return false;
        if (S_ISFIFO(cible.st_mode) || S_ISCHR(cible.st_mode))
            return ouvrir_a_travers(i, source);
    }
    // A link is replaced by the new file, which is then new in every way.
    const bool remplace_un_fichier = i.existait && S_ISREG(lien.st_mode);
    return ouvrir_nouveau(i, source, remplace_un_fichier ? &lien : nullptr);
}

bool publier_image(image& i)
{
    bool complete = !std::ferror(i.g);
    complete = std::fclose(i.g) == 0 && complete;
    i.g = nullptr;
    if (!complete || !i.a_remplacer) {
        if (!complete)
            abandonner_image(i);
        return complete;
    }
    // Stopped now, the run leaves either the previous output or the new one.
    const sigset_t avant = bloquer_les_arrets();
    bool en_place = false;
    if (i.garde >= 0) {
        en_place = nommer_anonyme(i);
        close(i.garde);
        i.garde = -1;
    } else {
        en_place = rename(i.temporaire.c_str(), i.nom2.c_str()) == 0;
        oublier_temporaire(i, !en_place);
    }
    debloquer(avant);
    return en_place;
}

void abandonner_image(image& i)
{
    if (i.g != nullptr)
        std::fclose(i.g);
    i.g = nullptr;
    if (i.garde >= 0)
        close(i.garde);
    i.garde = -1;
    if (!i.temporaire.empty())
        oublier_temporaire(i, true);
}
