// A power cut at any moment after a run: a replaced output is the previous
// file or the whole new one, a new output is whole, missing or empty, never
// its full size in zeros, and no temporary name is left beside them. Each file system is made in a
// loop image, written by the tools, cut as a power cut cuts it (what its log holds is kept, the
// data the system had not yet written are lost) and mounted again. Each case runs against the tools
// as built and against a build that writes through a named temporary file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "isolement.h"
#include "lanceur.h"

namespace {

[[maybe_unused]] const auto* const isole = ::testing::AddGlobalTestEnvironment(new isolement);

struct systeme {
    const char* nom;  // as mkfs.NAME and mount know it
    const char* taille_image;
    // How the cut is made: xfs_io's shutdown, which keeps what the log holds
    // and nothing else; or, where the kernel has no shutdown for that file
    // system, a copy of the image taken as the disk stands, a commit after
    // the run.
    bool par_shutdown;
};

struct construction {
    const char* nom;
    const char* dossier;
};

struct combinaison {
    systeme s;
    construction c;
};

void PrintTo(const combinaison& k, std::ostream* flux)
{
    *flux << k.s.nom << "/" << k.c.nom;
}

// Outputs below a block (no room reserved), of a few chunks, and of more than
// 32 MiB.
struct cas {
    const char* nom;
    std::size_t taille;
    bool remplace;  // a previous output stands at the path
};
const cas les_cas[] = {
    {"petit-nouveau", 6000, false},      {"petit-remplace", 6000, true},
    {"moyen-nouveau", 3 << 20, false},   {"moyen-remplace", 3 << 20, true},
    {"grand-nouveau", 40u << 20, false}, {"grand-remplace", 40u << 20, true},
};

const std::string ancienne = "the previous output, complete\n";

std::string texte_francais(std::size_t taille)
{
    const std::string motif =
        "Ch\xC3\xA8re \xC3\x89lo\xC3\xAFse, voil\xC3\xA0 12 \xC2\xA3 et \xC2\xA7 "
        "pour l'\xC3\xA9t\xC3\xA9, na\xC3\xAF"
        "f.\n";
    std::string texte;
    texte.reserve(taille + motif.size());
    while (texte.size() < taille)
        texte += motif;
    texte.resize(taille);
    return texte;
}

// What the path holds after the cut, in words.
std::string ce_qui_reste(const fs::path& chemin, const std::string& nouvelle)
{
    if (!fs::exists(fs::symlink_status(chemin)))
        return "missing";
    const std::string octets = lire(chemin);
    if (octets == nouvelle)
        return "the whole new output";
    if (octets == ancienne)
        return "the previous output";
    if (octets.empty())
        return "empty";
    if (octets.find_first_not_of('\0') == std::string::npos)
        return std::to_string(octets.size()) + " zero bytes";
    std::size_t n = 0;
    while (n < octets.size() && n < nouvelle.size() && octets[n] == nouvelle[n])
        ++n;
    return std::to_string(octets.size()) + " bytes of " + std::to_string(nouvelle.size())
           + ", the first " + std::to_string(n) + " of them the new output's";
}

class Coupure : public ::testing::TestWithParam<combinaison> {
  protected:
    const fs::path dossier = creer_dossier();
    const fs::path image = dossier / "image";
    const fs::path point = dossier / "point";

    void TearDown() override
    {
        umount2(point.c_str(), MNT_DETACH);
        fs::remove_all(dossier);
    }

    // Runs a command line; its status, 0 when it succeeds.
    int commande(const std::string& ligne, std::string* erreurs = nullptr) const
    {
        const resultat r = lancer({"/bin/sh", dossier, {"-c", ligne}});
        if (erreurs != nullptr)
            *erreurs = r.sortie + r.erreurs;
        return r.statut;
    }

    // Why the test cannot run here, or nothing once the file system is
    // mounted.
    std::string monter()
    {
        const systeme& s = GetParam().s;
        if (geteuid() != 0)
            return "needs root to mount a loop image";
        if (!fs::exists("/dev/loop-control"))
            return "no loop devices here";
        for (const std::string& outil : {std::string("mkfs.") + s.nom, std::string("xfs_io")})
            if ((s.par_shutdown || outil != "xfs_io") && commande("command -v " + outil) != 0)
                return outil + " is not installed";
        fs::create_directory(point);
        std::string erreurs;
        if (commande("truncate -s " + std::string(s.taille_image) + " image && mkfs." + s.nom
                         + " -q " + (std::string(s.nom) == "ext4" ? "-F" : "-f") + " image",
                     &erreurs)
            != 0)
            return "mkfs." + std::string(s.nom) + " failed: " + erreurs;
        const std::string options = s.par_shutdown ? "loop" : "loop,commit=1";
        if (commande("mount -o " + options + " image point", &erreurs) != 0)
            return "cannot mount a loop image of " + std::string(s.nom) + ": " + erreurs;
        return "";
    }

    // The cut, then the file system mounted again.
    void couper()
    {
        const systeme& s = GetParam().s;
        std::string erreurs;
        if (s.par_shutdown) {
            ASSERT_EQ(commande("xfs_io -x -c shutdown point", &erreurs), 0) << erreurs;
            ASSERT_EQ(commande("umount point && mount -o loop image point", &erreurs), 0)
                << erreurs;
        } else {
            ASSERT_EQ(commande("sleep 3 && cp --sparse=always image coupee && umount point && "
                               "mount -o loop coupee point",
                               &erreurs),
                      0)
                << erreurs;
        }
    }
};

TEST_P(Coupure, AReplacedOutputIsThePreviousOrTheWholeNewAndANewOneIsNeverZeros)
{
    const std::string raison = monter();
    if (!raison.empty())
        GTEST_SKIP() << raison;
    const std::string programme = std::string(GetParam().c.dossier) + "/unicode-escaper";

    // The inputs and previous outputs are on the disk before the runs; the
    // two cases of a size read the same input, under two names.
    for (std::size_t n = 0; n < std::size(les_cas); ++n) {
        const cas& c = les_cas[n];
        if (n > 0 && les_cas[n - 1].taille == c.taille)
            fs::create_hard_link(point / les_cas[n - 1].nom, point / c.nom);
        else
            ecrire(point / c.nom, texte_francais(c.taille));
        if (c.remplace)
            ecrire(point / (std::string(c.nom) + ".tex"), ancienne);
    }
    const int racine = open(point.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(racine, 0);
    ASSERT_EQ(syncfs(racine), 0);
    close(racine);

    std::vector<std::string> nouvelles;
    for (const cas& c : les_cas) {
        ASSERT_EQ(lancer({programme, point, {c.nom}}).statut, 0) << c.nom;
        nouvelles.push_back(lire(point / (std::string(c.nom) + ".tex")));
    }
    couper();
    if (HasFatalFailure())
        return;

    // A run that said it had succeeded leaves no temporary name.
    std::set<std::string> noms{"lost+found"};
    for (const cas& c : les_cas) {
        noms.insert(c.nom);
        noms.insert(std::string(c.nom) + ".tex");
    }
    for (const std::string& nom : fichiers_de(point))
        EXPECT_EQ(noms.count(nom), 1u) << "a stray name: " << nom;

    for (std::size_t n = 0; n < std::size(les_cas); ++n) {
        const cas& c = les_cas[n];
        const std::string reste = ce_qui_reste(point / (std::string(c.nom) + ".tex"), nouvelles[n]);
        if (c.remplace) {
            EXPECT_TRUE(reste == "the previous output" || reste == "the whole new output")
                << c.nom << ": " << reste;
        } else {
            EXPECT_TRUE(reste == "missing" || reste == "empty" || reste == "the whole new output")
                << c.nom << ": " << reste;
        }
    }
}

const systeme les_systemes[] = {
    {"ext4", "192M", true}, {"xfs", "400M", true}, {"btrfs", "400M", false}};
const construction les_constructions[] = {{"unnamed", DOSSIER_PROGRAMMES},
                                          {"named", DOSSIER_NOMMES}};

std::vector<combinaison> les_combinaisons()
{
    std::vector<combinaison> toutes;
    for (const systeme& s : les_systemes)
        for (const construction& c : les_constructions)
            toutes.push_back({s, c});
    return toutes;
}

INSTANTIATE_TEST_SUITE_P(Systemes, Coupure, ::testing::ValuesIn(les_combinaisons()),
                         [](const ::testing::TestParamInfo<combinaison>& i) {
                             return std::string(i.param.s.nom) + "_" + i.param.c.nom;
                         });

}  // namespace
