// How the output file is made: a run that fails or is stopped leaves the
// previous output whole and no stray file, concurrent runs never mix, the
// copy is never more open than its input, and a planted link is replaced,
// never written through. Each test runs against the tools as built and
// against a build that writes through a named temporary file, as it does
// where the file system takes no unnamed one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "lanceur.h"

using namespace std::string_literals;

namespace {

const std::string image = "Le fichier image ne peut etre ecrit\n";

struct construction {
    const char* nom;
    const char* dossier;  // where its programs are
    bool sans_nom;        // it writes through an unnamed file
};

void PrintTo(const construction& c, std::ostream* flux)
{
    *flux << c.nom;
}

// Every form of unicode-escaper and latin-escaper differs on this text, so
// that their outputs and any mix of the two tell apart.
std::string texte_mixte(std::size_t taille)
{
    const std::string motif =
        "Ch\xC3\xA8re \xC3\x89lo\xC3\xAFse, \xE9t\xE9 \xA3\xA7 12 \xC2\xA3.\n";
    std::string texte;
    while (texte.size() < taille)
        texte += motif;
    return texte;
}

mode_t droits_de(const fs::path& chemin)
{
    struct stat etat {};
    return lstat(chemin.c_str(), &etat) == 0 ? etat.st_mode & 07777 : 0;
}

class Remplacement : public ::testing::TestWithParam<construction> {
  protected:
    fs::path dossier = creer_dossier();
    const fs::path entree = dossier / "lettre.txt";
    const fs::path sortie = dossier / "lettre.txt.tex";

    void TearDown() override
    {
        umount2(dossier.c_str(), MNT_DETACH);  // where a test mounted a file system
        fs::remove_all(dossier);
    }

    lancement par(const char* outil, std::vector<std::string> arguments = {"lettre.txt"}) const
    {
        return {std::string(GetParam().dossier) + "/" + outil, dossier, std::move(arguments)};
    }

    std::string seul(const char* outil, const std::string& contenu) const
    {
        const fs::path autre = creer_dossier();
        ecrire(autre / "t", contenu);
        lancer({std::string(GetParam().dossier) + "/" + outil, autre, {"t"}});
        std::string converti = lire(autre / "t.tex");
        fs::remove_all(autre);
        return converti;
    }
};

TEST_P(Remplacement, AStoppedRunLeavesThePreviousOutputAndNoStrayFile)
{
    std::vector<int> signaux{SIGTERM, SIGINT, SIGHUP};
    if (GetParam().sans_nom)
        signaux.push_back(SIGKILL);  // a named file cannot be removed after SIGKILL
    for (int signal : signaux) {
        SCOPED_TRACE(strsignal(signal));
        ASSERT_EQ(mkfifo(entree.c_str(), 0644), 0);
        ecrire(sortie, "the previous output, complete");
        const lancement l = par("unicode-escaper");
        const pid_t pid = demarrer(l);
        // The run reads from a pipe fed slowly: it is stopped halfway.
        const int tuyau = open(entree.c_str(), O_WRONLY);
        ASSERT_GE(tuyau, 0);
        const std::string morceau = texte_mixte(1 << 18);
        ASSERT_EQ(write(tuyau, morceau.data(), morceau.size()),
                  static_cast<ssize_t>(morceau.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        kill(pid, signal);
        EXPECT_EQ(attendre(pid, l).statut, -1);
        close(tuyau);
        EXPECT_EQ(lire(sortie), "the previous output, complete");
        EXPECT_EQ(fichiers_de(dossier), (std::set<std::string>{"lettre.txt", "lettre.txt.tex"}));
        fs::remove(entree);
    }
}

TEST_P(Remplacement, AFullDiskLeavesThePreviousOutputAndNoStrayFile)
{
    if (geteuid() != 0 || mount("tmpfs", dossier.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    ecrire(entree, std::string(20000, '\xE9'));  // three times as long once converted
    ecrire(sortie, "the previous output, complete");
    const resultat r = lancer(par("latin-escaper"));
    EXPECT_EQ(r.statut, 3);
    EXPECT_EQ(r.sortie, image);
    EXPECT_EQ(lire(sortie), "the previous output, complete");
    EXPECT_EQ(fichiers_de(dossier), (std::set<std::string>{"lettre.txt", "lettre.txt.tex"}));
}

TEST_P(Remplacement, ConcurrentRunsNeverMixTheirOutputs)
{
    const std::string contenu = texte_mixte(8 << 20);
    const std::string par_unicode = seul("unicode-escaper", contenu);
    const std::string par_latin = seul("latin-escaper", contenu);
    ASSERT_NE(par_unicode, par_latin);
    ecrire(entree, contenu);
    for (int essai = 0; essai < 5; ++essai) {
        SCOPED_TRACE(essai);
        const lancement a = par("unicode-escaper");
        const lancement b = par("latin-escaper");
        const pid_t pa = demarrer(a);
        const pid_t pb = demarrer(b);
        EXPECT_EQ(attendre(pa, a).statut, 0);
        EXPECT_EQ(attendre(pb, b).statut, 0);
        const std::string obtenu = lire(sortie);
        EXPECT_TRUE(obtenu == par_unicode || obtenu == par_latin)
            << "a mixed output of " << obtenu.size() << " bytes";
        EXPECT_EQ(fichiers_de(dossier), (std::set<std::string>{"lettre.txt", "lettre.txt.tex"}));
    }
}

TEST_P(Remplacement, TheCopyIsNeverMoreOpenThanItsInput)
{
    struct cas {
        const char* nom;
        mode_t entree;
        mode_t ancienne;  // 0: no output before
        mode_t masque;
        mode_t attendu;
    };
    const cas table[] = {
        {"a private input", 0600, 0, 022, 0600},
        {"an input for the group", 0640, 0, 022, 0640},
        {"the umask applies", 0644, 0, 077, 0600},
        {"set-user-ID and sticky are dropped", 05755, 0, 022, 0755},
        {"a replaced output keeps its bits", 0644, 0664, 022, 0664},
        {"a replaced private output stays private", 0644, 0600, 022, 0600},
        {"a private input closes a replaced output", 0600, 0644, 022, 0600},
    };
    for (const cas& c : table) {
        SCOPED_TRACE(c.nom);
        ecrire(entree, "caf\xC3\xA9\n");
        ASSERT_EQ(chmod(entree.c_str(), c.entree), 0);
        if (c.ancienne != 0) {
            ecrire(sortie, "old");
            ASSERT_EQ(chmod(sortie.c_str(), c.ancienne), 0);
        }
        lancement l = par("unicode-escaper");
        l.masque = c.masque;
        EXPECT_EQ(lancer(l).statut, 0);
        EXPECT_EQ(lire(sortie), "caf\\'e\n");
        EXPECT_EQ(droits_de(sortie), c.attendu) << std::oct << droits_de(sortie);
        fs::remove(sortie);
    }
}

TEST_P(Remplacement, APlantedLinkIsReplacedNotWrittenThrough)
{
    const fs::path victime = dossier / "victime";
    for (const bool pendant : {false, true}) {
        SCOPED_TRACE(pendant ? "a dangling link" : "a link to another file");
        ecrire(entree, "caf\xC3\xA9\n");
        if (!pendant)
            ecrire(victime, "someone else's file");
        fs::create_symlink(victime, sortie);
        EXPECT_EQ(lancer(par("unicode-escaper")).statut, 0);
        EXPECT_FALSE(fs::is_symlink(sortie));
        EXPECT_EQ(lire(sortie), "caf\\'e\n");
        if (pendant)
            EXPECT_FALSE(fs::exists(victime));
        else
            EXPECT_EQ(lire(victime), "someone else's file");
        fs::remove(sortie);
        fs::remove(victime);
    }
}

TEST_P(Remplacement, PipesAndDevicesAtTheOutputPathAreWrittenThrough)
{
    ecrire(entree, "caf\xC3\xA9\n");
    const std::string programme = std::string(GetParam().dossier) + "/unicode-escaper";
    // The output path leads to the tool's standard output, a pipe; then it
    // is a FIFO that another program reads.
    fs::create_symlink("/dev/stdout", sortie);
    EXPECT_EQ(
        lancer({"/bin/sh", dossier, {"-c", "\"$0\" lettre.txt | cat > recu", programme}}).statut,
        0);
    EXPECT_EQ(lire(dossier / "recu"), "caf\\'e\n");
    EXPECT_TRUE(fs::is_symlink(sortie));
    fs::remove(sortie);
    ASSERT_EQ(mkfifo(sortie.c_str(), 0644), 0);
    EXPECT_EQ(lancer({"/bin/sh",
                      dossier,
                      {"-c", "cat lettre.txt.tex > recu & \"$0\" lettre.txt && wait", programme}})
                  .statut,
              0);
    EXPECT_EQ(lire(dossier / "recu"), "caf\\'e\n");
    EXPECT_TRUE(fs::is_fifo(sortie));
}

// A folder that takes no new file: the output is converted in place where it
// exists and can be written, and refused otherwise.
TEST_P(Remplacement, AReadOnlyFolderIsConvertedInPlace)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run as the unprivileged user nobody";
    ecrire(entree, "caf\xC3\xA9\n");
    ecrire(sortie, "an older and much longer output");
    ASSERT_EQ(chown(sortie.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(dossier.c_str(), 0555), 0);
    lancement l = par("unicode-escaper");
    l.en_nobody = true;
    EXPECT_EQ(lancer(l).statut, 0);
    EXPECT_EQ(lire(sortie), "caf\\'e\n");
    EXPECT_EQ(fichiers_de(dossier), (std::set<std::string>{"lettre.txt", "lettre.txt.tex"}));

    ASSERT_EQ(chmod(dossier.c_str(), 0755), 0);
    fs::remove(sortie);
    ASSERT_EQ(chmod(dossier.c_str(), 0555), 0);
    const resultat r = lancer(l);
    EXPECT_EQ(r.statut, 3);
    EXPECT_EQ(r.sortie, image);
    ASSERT_EQ(chmod(dossier.c_str(), 0755), 0);
}

TEST_P(Remplacement, RootKeepsTheOwnerOfAReplacedOutput)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file to another user";
    ecrire(entree, "caf\xC3\xA9\n");
    ecrire(sortie, "old");
    ASSERT_EQ(chown(sortie.c_str(), 65534, 65534), 0);
    EXPECT_EQ(lancer(par("unicode-escaper")).statut, 0);
    struct stat etat {};
    ASSERT_EQ(stat(sortie.c_str(), &etat), 0);
    EXPECT_EQ(etat.st_uid, 65534u);
    EXPECT_EQ(etat.st_gid, 65534u);
    EXPECT_EQ(lire(sortie), "caf\\'e\n");
}

const construction les_constructions[] = {
    {"unnamed", DOSSIER_PROGRAMMES, true},
    {"named", DOSSIER_NOMMES, false},
};

INSTANTIATE_TEST_SUITE_P(LesDeux, Remplacement, ::testing::ValuesIn(les_constructions),
                         [](const ::testing::TestParamInfo<construction>& info) {
                             return std::string(info.param.nom);
                         });

}  // namespace
