// The users that the tests run the tools as, or read their files as, and the
// owners, groups and modes they give files: each user is tried as itself, in
// a process of its own that root makes that user.
#ifndef UTILISATEURS_H
#define UTILISATEURS_H

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "lanceur.h"

// The owner, group and mode of a file.
struct fichier {
    uid_t u;
    gid_t g;
    mode_t m;
};

inline bool donner(const fs::path& chemin, const fichier& f)
{
    return chown(chemin.c_str(), f.u, f.g) == 0 && chmod(chemin.c_str(), f.m) == 0;
}

// Whether the file has that owner, group and mode; where it has not, what
// it has.
inline ::testing::AssertionResult tel_que(const fs::path& chemin, const fichier& f)
{
    struct stat etat {};
    if (lstat(chemin.c_str(), &etat) != 0)
        return ::testing::AssertionFailure() << "no such file";
    if (etat.st_uid == f.u && etat.st_gid == f.g && (etat.st_mode & 07777) == f.m)
        return ::testing::AssertionSuccess();
    std::ostringstream flux;
    flux << "owner " << etat.st_uid << ", group " << etat.st_gid << ", mode " << std::oct
         << (etat.st_mode & 07777);
    return ::testing::AssertionFailure() << flux.str();
}

// Runs a shell command, its output and errors discarded; whether it succeeded.
inline bool commande(const std::string& ligne)
{
    return std::system((ligne + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::string cite(const fs::path& chemin)
{
    return "'" + chemin.string() + "'";
}

struct utilisateur {
    const char* nom;
    uid_t uid;
    std::vector<gid_t> groupes;  // the first is its own
};

// Whether the user can open the file for reading: tried as that user, in a
// process of its own. -1 where the process could not become that user.
inline int lit(const utilisateur& qui, const fs::path& chemin)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const bool devenu = setgroups(qui.groupes.size(), qui.groupes.data()) == 0
                            && setgid(qui.groupes[0]) == 0 && setuid(qui.uid) == 0;
        _exit(!devenu ? 2 : open(chemin.c_str(), O_RDONLY) >= 0 ? 0 : 1);
    }
    int etat = 0;
    waitpid(pid, &etat, 0);
    const int code = WIFEXITED(etat) ? WEXITSTATUS(etat) : 2;
    return code == 2 ? -1 : code == 0 ? 1 : 0;
}

// A reader that opened a file as that user before a run, and reads it
// through the same descriptor after: what no change of mode takes back.
class lecteur_d_avant {
  public:
    lecteur_d_avant(const utilisateur& qui, const fs::path& chemin)
    {
        if (pipe(ordre_) != 0 || pipe(retour_) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ordre_[1]);
            close(retour_[0]);
            const bool devenu = setgroups(qui.groupes.size(), qui.groupes.data()) == 0
                                && setgid(qui.groupes[0]) == 0 && setuid(qui.uid) == 0;
            const int fd = devenu ? open(chemin.c_str(), O_RDONLY) : -1;
            const char ouvert = fd >= 0 ? 'o' : 'n';
            char go = 0;
            if (write(retour_[1], &ouvert, 1) != 1 || read(ordre_[0], &go, 1) != 1 || fd < 0)
                _exit(0);
            char tampon[4096];
            off_t lu = 0;
            ssize_t n = 0;
            while ((n = pread(fd, tampon, sizeof tampon, lu)) > 0
                   && write(retour_[1], tampon, n) == n)
                lu += n;
            _exit(0);
        }
        close(ordre_[0]);
        close(retour_[1]);
        char ouvert = 'n';
        ouvert_ = read(retour_[0], &ouvert, 1) == 1 && ouvert == 'o';
    }

    lecteur_d_avant(const lecteur_d_avant&) = delete;
    lecteur_d_avant& operator=(const lecteur_d_avant&) = delete;

    ~lecteur_d_avant() { lire_apres(); }

    bool ouvert() const { return ouvert_; }

    // What it reads now, once.
    std::string lire_apres()
    {
        std::string lu;
        if (pid_ <= 0)
            return lu;
        if (write(ordre_[1], "x", 1) == 1) {
            char tampon[4096];
            ssize_t n = 0;
            while ((n = read(retour_[0], tampon, sizeof tampon)) > 0)
                lu.append(tampon, static_cast<std::size_t>(n));
        }
        close(ordre_[1]);
        close(retour_[0]);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return lu;
    }

  private:
    int ordre_[2] = {-1, -1};
    int retour_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool ouvert_ = false;
};

#endif
