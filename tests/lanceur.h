// Runs a built program as users run it: in a folder of its own, with its
// standard output and errors caught in files outside that folder, so that the
// folder holds only what the program left.
#ifndef LANCEUR_H
#define LANCEUR_H

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

inline std::string lire(const fs::path& chemin)
{
    std::ifstream fichier(chemin, std::ios::binary);
    return {std::istreambuf_iterator<char>(fichier), std::istreambuf_iterator<char>()};
}

inline void ecrire(const fs::path& chemin, const std::string& octets)
{
    std::ofstream(chemin, std::ios::binary) << octets;
}

inline fs::path creer_dossier()
{
    std::string modele = (fs::temp_directory_path() / "convertisseurs-XXXXXX").string();
    if (mkdtemp(modele.data()) == nullptr)
        std::abort();
    return modele;
}

inline std::set<std::string> fichiers_de(const fs::path& dossier)
{
    std::set<std::string> noms;
    for (const auto& entree : fs::directory_iterator(dossier))
        noms.insert(entree.path().filename().string());
    return noms;
}

struct resultat {
    int statut;  // the exit status, or -1 if a signal ended the run
    std::string sortie;
    std::string erreurs;
};

constexpr uid_t uid_nobody = 65534;
constexpr gid_t gid_nogroup = 65534;

struct lancement {
    std::string programme;
    fs::path dossier;
    std::vector<std::string> arguments;
    mode_t masque = 022;
    bool en_nobody = false;  // run as the unprivileged user nobody, in no other group (needs root)
    uid_t uid = 0;           // where not 0, and not en_nobody: run as that user (needs root),
    std::vector<gid_t> groupes = {};  // in these groups, the first its own
    std::vector<int> ignores =
        {};  // signals the program starts with ignored, as nohup leaves SIGHUP
};

// Whether nobody can reach and enter the folder: a clone in root's home, or
// a temporary folder of mode 700, keeps it out.
inline bool nobody_y_entre(const fs::path& dossier)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const bool nobody =
            setgroups(0, nullptr) == 0 && setgid(gid_nogroup) == 0 && setuid(uid_nobody) == 0;
        _exit(nobody && access(dossier.c_str(), X_OK) == 0 ? 0 : 1);
    }
    int etat = 0;
    waitpid(pid, &etat, 0);
    return WIFEXITED(etat) && WEXITSTATUS(etat) == 0;
}

// A copy of the program in a folder of its own that nobody can enter, for
// runs as nobody wherever the build lies; the caller removes the folder.
// Empty where nobody cannot reach the temporary folder.
inline fs::path copie_pour_nobody(const std::string& programme, const fs::path& dossier)
{
    if (!nobody_y_entre(dossier.parent_path()))
        return {};
    const fs::path copie = dossier.string() + ".programme";
    fs::create_directory(copie);
    fs::permissions(copie, fs::perms(0755));
    fs::copy_file(programme, copie / fs::path(programme).filename());
    return copie;
}

// What execv takes: the program, its arguments and a null pointer, which
// point into the strings given, to be kept until the exec.
inline std::vector<char*> vecteur_d_arguments(const std::string& programme,
                                              const std::vector<std::string>& arguments)
{
    std::vector<char*> argv{const_cast<char*>(programme.c_str())};
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Starts the program; its output and errors go to dossier + ".sortie" and
// dossier + ".erreurs".
inline pid_t demarrer(const lancement& l)
{
    const std::string sortie = l.dossier.string() + ".sortie";
    const std::string erreurs = l.dossier.string() + ".erreurs";
    std::vector<char*> argv = vecteur_d_arguments(l.programme, l.arguments);
    const pid_t pid = fork();
    if (pid == 0) {
        // A fault signal that a test sends leaves no core in the folder.
        const struct rlimit sans_core {
        };
        setrlimit(RLIMIT_CORE, &sans_core);
        umask(l.masque);
        for (int s : l.ignores)
            signal(s, SIG_IGN);
        const bool utilisateur =
            l.en_nobody
                ? setgroups(0, nullptr) == 0 && setgid(gid_nogroup) == 0 && setuid(uid_nobody) == 0
                : l.uid == 0
                      || (!l.groupes.empty() && setgroups(l.groupes.size(), l.groupes.data()) == 0
                          && setgid(l.groupes[0]) == 0 && setuid(l.uid) == 0);
        if (utilisateur && chdir(l.dossier.c_str()) == 0
            && std::freopen(sortie.c_str(), "w", stdout)
            && std::freopen(erreurs.c_str(), "w", stderr))
            execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

inline resultat attendre(pid_t pid, const lancement& l)
{
    int etat = 0;
    waitpid(pid, &etat, 0);
    const fs::path sortie = l.dossier.string() + ".sortie";
    const fs::path erreurs = l.dossier.string() + ".erreurs";
    resultat r{WIFEXITED(etat) ? WEXITSTATUS(etat) : -1, lire(sortie), lire(erreurs)};
    fs::remove(sortie);
    fs::remove(erreurs);
    return r;
}

inline resultat lancer(const lancement& l)
{
    return attendre(demarrer(l), l);
}

// The same, but a run that has not ended after `secondes` is killed and
// its status is -2: a run that waits for ever fails its test instead of
// holding it up.
inline resultat lancer_en_moins_de(const lancement& l, int secondes)
{
    const pid_t pid = demarrer(l);
    for (int attente = 0; attente < secondes * 100; ++attente) {
        int etat = 0;
        if (waitpid(pid, &etat, WNOHANG) == pid) {
            resultat r{WIFEXITED(etat) ? WEXITSTATUS(etat) : -1,
                       lire(l.dossier.string() + ".sortie"), lire(l.dossier.string() + ".erreurs")};
            fs::remove(l.dossier.string() + ".sortie");
            fs::remove(l.dossier.string() + ".erreurs");
            return r;
        }
        usleep(10000);
    }
    kill(pid, SIGKILL);
    resultat r = attendre(pid, l);
    r.statut = -2;
    return r;
}

#endif
