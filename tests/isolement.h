// The tests that mount file systems run, as root, in a mount namespace of
// their own, so that a test killed at its time limit takes its mounts with
// it and no later run finds them; and their temporary folders lie in one
// folder of the run's, open to all as the system's own is (the tests run
// programs as other users there), which a process that outlives the run
// removes, with any FUSE daemon that it left serving a mount there.
#ifndef ISOLEMENT_H
#define ISOLEMENT_H

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class isolement : public ::testing::Environment {
  public:
    void SetUp() override
    {
        if (geteuid() != 0)
            return;
        namespace fs = std::filesystem;
        std::string modele = (fs::temp_directory_path() / "convertisseurs-run-XXXXXX").string();
        int fin[2];
        if (mkdtemp(modele.data()) == nullptr || chmod(modele.c_str(), 01777) != 0
            || pipe2(fin, O_CLOEXEC) != 0)
            return;
        const pid_t gardien = fork();
        if (gardien == 0) {
            // Outside the namespace, in a session of its own, so that nothing
            // that stops the run stops it. It waits until the run has ended.
            setsid();
            for (int s : {SIGHUP, SIGINT, SIGTERM, SIGPIPE})
                signal(s, SIG_IGN);
            close(fin[1]);
            char octet = 0;
            while (read(fin[0], &octet, 1) > 0) {
            }
            arreter_ceux_qui_servent(modele);
            std::error_code erreur;
            fs::remove_all(modele, erreur);
            _exit(0);
        }
        close(fin[0]);  // the run keeps the other end open until it ends
        if (gardien < 0)
            return;
        if (unshare(CLONE_NEWNS) == 0)
            mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
        setenv("TMPDIR", modele.c_str(), 1);
    }

  private:
    // Kills every process whose command line names the folder: a bindfs
    // left serving a mount keeps the namespace, and its mounts, alive.
    static void arreter_ceux_qui_servent(const std::string& dossier)
    {
        namespace fs = std::filesystem;
        std::error_code erreur;
        for (const auto& p : fs::directory_iterator("/proc", erreur)) {
            const std::string nom = p.path().filename().string();
            if (nom.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::ifstream fichier(p.path() / "cmdline", std::ios::binary);
            const std::string ligne{std::istreambuf_iterator<char>(fichier),
                                    std::istreambuf_iterator<char>()};
            if (ligne.find(dossier) != std::string::npos)
                kill(std::stoi(nom), SIGKILL);
        }
    }
};

#endif
