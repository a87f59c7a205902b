// Runs a built program as users run it: in a folder of its own, with its
// standard output and errors caught in files outside that folder, so that the
// folder holds only what the program left.
#ifndef LANCEUR_H
#define LANCEUR_H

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

struct lancement {
    std::string programme;
    fs::path dossier;
    std::vector<std::string> arguments;
    mode_t masque = 022;
    bool en_nobody = false;  // run as the unprivileged user nobody (needs root)
};

// Starts the program; its output and errors go to dossier + ".sortie" and
// dossier + ".erreurs".
inline pid_t demarrer(const lancement& l)
{
    const std::string sortie = l.dossier.string() + ".sortie";
    const std::string erreurs = l.dossier.string() + ".erreurs";
    std::vector<char*> argv{const_cast<char*>(l.programme.c_str())};
    for (const std::string& a : l.arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        umask(l.masque);
        const bool utilisateur = !l.en_nobody || (setgid(65534) == 0 && setuid(65534) == 0);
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

#endif
