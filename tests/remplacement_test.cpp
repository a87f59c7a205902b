// How the output file is made: a run that fails or is stopped leaves the
// previous output whole and no stray file, concurrent runs never mix, the
// copy is never more open than its input, and a planted link is replaced,
// never written through. Each test runs against the tools as built and
// against a build that writes through a named temporary file, as it does
// where the file system takes no unnamed one.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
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
    fs::path programmes_de_nobody;  // where a test put the copy that nobody runs

    void TearDown() override
    {
        umount2(dossier.c_str(), MNT_DETACH);  // where a test mounted a file system
        chmod(dossier.c_str(), 0700);
        fs::remove_all(dossier);
        if (!programmes_de_nobody.empty())
            fs::remove_all(programmes_de_nobody);
    }

    std::string programme(const char* outil) const
    {
        return std::string(GetParam().dossier) + "/" + outil;
    }

    lancement par(const char* outil, std::vector<std::string> arguments = {"lettre.txt"}) const
    {
        return {programme(outil), dossier, std::move(arguments)};
    }

    // Why unicode-escaper cannot run as nobody here, or nothing once `l`
    // runs, as nobody, a copy of it that nobody can reach.
    std::string sans_nobody(lancement& l)
    {
        if (geteuid() != 0)
            return "needs root to run as nobody and to give files to other users";
        programmes_de_nobody = copie_pour_nobody(programme("unicode-escaper"), dossier);
        if (programmes_de_nobody.empty())
            return "nobody cannot enter " + dossier.parent_path().string()
                   + "; set TMPDIR to a folder that others can enter";
        l = {(programmes_de_nobody / "unicode-escaper").string(), dossier, {"lettre.txt"}};
        l.en_nobody = true;
        return "";
    }

    std::string seul(const char* outil, const std::string& contenu) const
    {
        const fs::path autre = creer_dossier();
        ecrire(autre / "t", contenu);
        lancer({programme(outil), autre, {"t"}});
        std::string converti = lire(autre / "t.tex");
        fs::remove_all(autre);
        return converti;
    }
};

// The bytes the process has written so far, or -1 where /proc does not
// tell.
long long octets_ecrits(pid_t pid)
{
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string cle;
    long long valeur = 0;
    while (io >> cle >> valeur)
        if (cle == "wchar:")
            return valeur;
    return -1;
}

// Feeds the run that reads the FIFO at `entree` with more than one chunk of
// output, then waits until it has written some of it, so that a stop lands
// while the new file is half written.
void nourrir_a_moitie(const fs::path& entree, pid_t pid, int& tuyau)
{
    tuyau = open(entree.c_str(), O_WRONLY);
    ASSERT_GE(tuyau, 0);
    const std::string morceau = texte_mixte(std::size_t{3} << 20);
    ASSERT_EQ(write(tuyau, morceau.data(), morceau.size()), static_cast<ssize_t>(morceau.size()));
    for (int attente = 0; attente < 2000 && octets_ecrits(pid) == 0; ++attente)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (octets_ecrits(pid) < 0)  // no /proc: some time to write, at least
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

TEST_P(Remplacement, AStoppedRunLeavesThePreviousOutputAndNoStrayFile)
{
    std::vector<int> signaux{SIGTERM, SIGINT,    SIGHUP,  SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1,
                             SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGABRT, SIGRTMIN};
    if (GetParam().sans_nom)
        signaux.push_back(SIGKILL);  // a named file cannot be removed after SIGKILL
    for (int signal : signaux) {
        SCOPED_TRACE(strsignal(signal));
        ASSERT_EQ(mkfifo(entree.c_str(), 0644), 0);
        ecrire(sortie, "the previous output, complete");
        const lancement l = par("unicode-escaper");
        const pid_t pid = demarrer(l);
        int tuyau = -1;
        nourrir_a_moitie(entree, pid, tuyau);
        kill(pid, signal);
        EXPECT_EQ(attendre(pid, l).statut, -1);
        close(tuyau);
        EXPECT_EQ(lire(sortie), "the previous output, complete");
        EXPECT_EQ(fichiers_de(dossier), (std::set<std::string>{"lettre.txt", "lettre.txt.tex"}));
        fs::remove(entree);
    }
}

// nohup starts a run with SIGHUP ignored: the run goes on to its end.
TEST_P(Remplacement, AnIgnoredStopLeavesTheRunToItsEnd)
{
    ASSERT_EQ(mkfifo(entree.c_str(), 0644), 0);
    ecrire(sortie, "the previous output, complete");
    lancement l = par("unicode-escaper");
    l.ignores = {SIGHUP};
    const pid_t pid = demarrer(l);
    int tuyau = -1;
    nourrir_a_moitie(entree, pid, tuyau);
    kill(pid, SIGHUP);
    close(tuyau);
    EXPECT_EQ(attendre(pid, l).statut, 0);
    EXPECT_EQ(lire(sortie), seul("unicode-escaper", texte_mixte(std::size_t{3} << 20)));
    EXPECT_EQ(fichiers_de(dossier), (std::set<std::string>{"lettre.txt", "lettre.txt.tex"}));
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

// Large outputs are reserved ahead of their writes. On a small file system a
// reservation larger than the room left is refused and the run goes on; a
// disk too full for the output fails as any write does, and nothing of what
// was written or reserved is left.
TEST_P(Remplacement, ASmallFileSystemTakesWhatFitsAndKeepsNothingOfWhatDoesNot)
{
    if (geteuid() != 0 || mount("tmpfs", dossier.c_str(), "tmpfs", 0, "size=13m") != 0)
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    const auto libre = [&] {
        struct statvfs etat {};
        statvfs(dossier.c_str(), &etat);
        return etat.f_bfree;
    };
    std::string en_utf8;
    for (int n = 0; n < (4 << 20); ++n)
        en_utf8 += "\xC3\xA9";
    ecrire(entree, en_utf8);  // 8 MiB that narrow to 4, with 5 left
    EXPECT_EQ(lancer(par("unicode-narrower")).statut, 0);
    EXPECT_EQ(lire(dossier / "lettre.txt.iso"), std::string(std::size_t{4} << 20, '\xE9'));
    fs::remove(dossier / "lettre.txt.iso");

    ecrire(entree, std::string(std::size_t{4} << 20, '\xE9'));  // 12 MiB once converted, 9 left
    ecrire(sortie, "the previous output, complete");
    const auto avant = libre();
    const resultat r = lancer(par("latin-escaper"));
    EXPECT_EQ(r.statut, 3);
    EXPECT_EQ(r.sortie, image);
    EXPECT_EQ(lire(sortie), "the previous output, complete");
    EXPECT_EQ(fichiers_de(dossier), (std::set<std::string>{"lettre.txt", "lettre.txt.tex"}));
    EXPECT_EQ(libre(), avant);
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

// A write past the file size limit (ulimit -f) fails like a full disk.
TEST_P(Remplacement, TheFileSizeLimitLeavesThePreviousOutputAndNoStrayFile)
{
    ecrire(entree, std::string(20000, '\xE9'));
    ecrire(sortie, "the previous output, complete");
    const resultat r =
        lancer({"/bin/sh",
                dossier,
                {"-c", "ulimit -f 8 && exec \"$0\" lettre.txt", programme("latin-escaper")}});
    EXPECT_EQ(r.statut, 3);
    EXPECT_EQ(r.sortie, image);
    EXPECT_EQ(lire(sortie), "the previous output, complete");
    EXPECT_EQ(fichiers_de(dossier), (std::set<std::string>{"lettre.txt", "lettre.txt.tex"}));
}

// The temporary name is cut to fit where the output's own name or path is
// as long as the system takes; every run replaces the output.
TEST_P(Remplacement, TheLongestNamesAndPathsAreReplacedRunAfterRun)
{
    const int racine = open(dossier.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(racine, 0);
    // A last part of 255 bytes; then a path of 4,095 bytes, in folders of
    // 250, taken from the run's folder.
    const std::string long_nom = std::string(251, 'n');
    std::string profond;
    int dossier_profond = dup(racine);
    for (int n = 0; n < 16; ++n) {
        const std::string partie(250, static_cast<char>('a' + n));
        ASSERT_EQ(mkdirat(dossier_profond, partie.c_str(), 0700), 0);
        const int suivant = openat(dossier_profond, partie.c_str(), O_RDONLY | O_DIRECTORY);
        close(dossier_profond);
        dossier_profond = suivant;
        ASSERT_GE(dossier_profond, 0);
        profond += partie + "/";
    }
    const std::string nom_profond(4091 - profond.size(), 'p');
    struct cas {
        int dossier;
        std::string relatif;  // from the run's folder
        std::string nom;      // in its own folder
    };
    const cas table[] = {{racine, long_nom, long_nom},
                         {dossier_profond, profond + nom_profond, nom_profond}};
    for (const cas& c : table) {
        SCOPED_TRACE(c.relatif.size() + 4);
        const std::string contenu = "caf\xC3\xA9\n";
        const int fd = openat(c.dossier, c.nom.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_EQ(write(fd, contenu.data(), contenu.size()), static_cast<ssize_t>(contenu.size()));
        close(fd);
        for (int passage = 0; passage < 2; ++passage) {
            SCOPED_TRACE(passage);
            EXPECT_EQ(lancer(par("unicode-escaper", {c.relatif})).statut, 0);
            const int lu = openat(c.dossier, (c.nom + ".tex").c_str(), O_RDONLY);
            ASSERT_GE(lu, 0);
            char tampon[64] = {};
            EXPECT_EQ(
                std::string(tampon, static_cast<std::size_t>(read(lu, tampon, sizeof tampon))),
                "caf\\'e\n");
            close(lu);
        }
        int nombre = 0;
        DIR* d = fdopendir(dup(c.dossier));
        while (const dirent* e = readdir(d))
            nombre += e->d_name[0] != '.' ? 1 : 0;
        closedir(d);
        EXPECT_EQ(nombre, c.dossier == racine ? 3 : 2);  // the input, its copy (and the folders)
    }
    // What std::filesystem cannot reach by a path too long for the system.
    for (int n = 15; n >= 0; --n) {
        const std::string partie(250, static_cast<char>('a' + n));
        std::string parent;
        for (int m = 0; m < n; ++m)
            parent += std::string(250, static_cast<char>('a' + m)) + "/";
        const int p =
            parent.empty() ? dup(racine) : openat(racine, parent.c_str(), O_RDONLY | O_DIRECTORY);
        if (n == 15) {
            const int f = openat(p, partie.c_str(), O_RDONLY | O_DIRECTORY);
            unlinkat(f, nom_profond.c_str(), 0);
            unlinkat(f, (nom_profond + ".tex").c_str(), 0);
            close(f);
        }
        unlinkat(p, partie.c_str(), AT_REMOVEDIR);
        close(p);
    }
    close(dossier_profond);
    close(racine);
}

// Where the output path leads to the very file that is the run's standard
// output, the copy goes there, after what the shell's ">>" kept.
TEST_P(Remplacement, AnOutputThatLeadsToStandardOutputIsWrittenThere)
{
    ecrire(entree, "caf\xC3\xA9\n");
    fs::create_symlink("/dev/stdout", sortie);
    for (const char* redirection : {">", ">>"}) {
        SCOPED_TRACE(redirection);
        ecrire(dossier / "recu", "kept\n");
        const std::string commande = "\"$0\" lettre.txt "s + redirection + " recu";
        EXPECT_EQ(
            lancer({"/bin/sh", dossier, {"-c", commande, programme("unicode-escaper")}}).statut, 0);
        EXPECT_EQ(lire(dossier / "recu"), redirection == ">"s ? "caf\\'e\n" : "kept\ncaf\\'e\n");
        EXPECT_TRUE(fs::is_symlink(sortie));
    }
}

// Who owns the copy and who may read it, run by root and by nobody: the
// copy is never readable by anyone who could not read the input, a folder
// that takes no new file has its output converted in place only where that
// holds, and no copy is set-user-ID.
TEST_P(Remplacement, TheOwnerGroupAndModeOfTheCopy)
{
    lancement l;
    if (const std::string raison = sans_nobody(l); !raison.empty())
        GTEST_SKIP() << raison;
    constexpr uid_t R = 0;
    constexpr uid_t N = uid_nobody;
    constexpr gid_t NG = gid_nogroup;
    constexpr gid_t G = 1234;  // a group that neither user is in
    struct fichier {
        uid_t u;
        gid_t g;
        mode_t m;
    };
    struct cas {
        bool en_nobody;  // else root
        mode_t dossier;  // 02775: set-group-ID, 0555: takes no new file
        gid_t groupe_du_dossier;
        fichier entree;
        bool ancienne;
        fichier avant;  // the previous output
        int statut;
        fichier apres;  // the output afterwards
        const char* nom;
    };
    // clang-format off
    const cas table[] = {
        // Run by nobody or root; the folder's mode and group; the input's owner,
        // group and mode; whether an output stood there, and its own; the
        // status; the output afterwards.
        {false, 0755,  R, {R, R, 0600},  true,  {N, NG, 0644}, 0, {R, R, 0600},
         "root replacing another user's output of a private input"},
        {false, 0755,  R, {R, R, 0644},  true,  {N, NG, 0664}, 0, {N, NG, 0664},
         "root gives the output back to an owner who could read the input"},
        {false, 0755,  R, {N, R, 0640},  true,  {N, NG, 0640}, 0, {N, NG, 0600},
         "the group that could not read the input loses its read bit"},
        {false, 02775, G, {R, R, 0640},  false, {},            0, {R, G, 0600},
         "a set-group-ID folder's group does not read a private input's new copy"},
        {false, 02775, G, {R, R, 0640},  true,  {R, R, 0640},  0, {R, R, 0640},
         "nor its replaced copy"},
        {true,  0777,  R, {N, G, 0640},  false, {},            0, {N, NG, 0600},
         "a new copy in the runner's group, not the input's"},
        {true,  0777,  R, {N, NG, 0640}, false, {},            0, {N, NG, 0640},
         "a new copy in the input's group"},
        {false, 0755,  R, {R, R, 0644},  true,  {R, R, 04755}, 0, {R, R, 0755},
         "a set-user-ID output loses the bit"},
        {true,  0555,  R, {N, NG, 0600}, true,  {N, NG, 0666}, 0, {N, NG, 0622},
         "in place, the mode is made safe"},
        {true,  0555,  R, {N, NG, 0600}, true,  {R, NG, 0666}, 3, {R, NG, 0666},
         "in place, a mode that cannot be made safe is refused"},
        {true,  0555,  R, {N, NG, 0644}, true,  {R, R, 0666},  0, {R, R, 0666},
         "in place, a safe mode stays"},
        {true,  0555,  R, {N, NG, 0644}, false, {},            3, {},
         "no new file, and no output to write in place"},
    };
    // clang-format on
    const auto donner = [](const fs::path& chemin, const fichier& f) {
        return chown(chemin.c_str(), f.u, f.g) == 0 && chmod(chemin.c_str(), f.m) == 0;
    };
    for (const cas& c : table) {
        SCOPED_TRACE(c.nom);
        ecrire(entree, "caf\xC3\xA9\n");
        ASSERT_TRUE(donner(entree, c.entree));
        if (c.ancienne) {
            ecrire(sortie, "an older and much longer output");
            ASSERT_TRUE(donner(sortie, c.avant));
        }
        ASSERT_TRUE(donner(dossier, {R, c.groupe_du_dossier, c.dossier}));
        l.en_nobody = c.en_nobody;
        const resultat r = lancer(l);
        ASSERT_EQ(chmod(dossier.c_str(), 0700), 0);
        EXPECT_EQ(r.statut, c.statut);
        struct stat etat {};
        if (!c.ancienne && c.statut != 0) {
            EXPECT_EQ(fichiers_de(dossier), std::set<std::string>{"lettre.txt"});
            continue;
        }
        EXPECT_EQ(fichiers_de(dossier), (std::set<std::string>{"lettre.txt", "lettre.txt.tex"}));
        ASSERT_EQ(lstat(sortie.c_str(), &etat), 0);
        EXPECT_EQ(etat.st_uid, c.apres.u);
        EXPECT_EQ(etat.st_gid, c.apres.g);
        EXPECT_EQ(etat.st_mode & 07777, c.apres.m) << std::oct << (etat.st_mode & 07777);
        EXPECT_EQ(lire(sortie), c.statut == 0 ? "caf\\'e\n" : "an older and much longer output");
        fs::remove(sortie);
    }
}

// In a sticky folder nobody cannot rename over root's output: the run fails
// and takes its new file back with it.
TEST_P(Remplacement, ARefusedRenameLeavesThePreviousOutputAndNoStrayFile)
{
    lancement l;
    if (const std::string raison = sans_nobody(l); !raison.empty())
        GTEST_SKIP() << raison;
    ecrire(entree, "caf\xC3\xA9\n");
    ecrire(sortie, "the previous output, complete");
    ASSERT_EQ(chmod(dossier.c_str(), 01777), 0);
    const resultat r = lancer(l);
    EXPECT_EQ(r.statut, 3);
    EXPECT_EQ(r.sortie, image);
    EXPECT_EQ(lire(sortie), "the previous output, complete");
    EXPECT_EQ(fichiers_de(dossier), (std::set<std::string>{"lettre.txt", "lettre.txt.tex"}));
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
