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
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iomanip>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "isolement.h"
#include "lanceur.h"
#include "utilisateurs.h"

using namespace std::string_literals;

namespace {

[[maybe_unused]] const auto* const isole = ::testing::AddGlobalTestEnvironment(new isolement);

const std::string non_ecrit = "Le fichier image ne peut etre ecrit\n";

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

// A run of the ownership tests: the input's owner, group and mode, those of
// the previous output where one stood there, the status, and the output's
// afterwards.
struct passage {
    fichier entree;
    bool ancienne;
    fichier avant;
    int statut;
    fichier apres;
};

// Compares outputs of any size: where they differ, it says how in one line
// (sizes, hashes, and the first bytes that differ) instead of printing both.
::testing::AssertionResult memes_octets(const std::string& obtenu, const std::string& attendu)
{
    if (obtenu == attendu)
        return ::testing::AssertionSuccess();
    const auto empreinte = [](const std::string& s) {
        std::uint64_t h = 0xCBF29CE484222325u;  // FNV-1a
        for (const char c : s)
            h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3u;
        return h;
    };
    std::size_t n = 0;
    while (n < obtenu.size() && n < attendu.size() && obtenu[n] == attendu[n])
        ++n;
    std::ostringstream flux;
    const auto extrait = [&flux, n](const std::string& s) {
        flux << std::hex << std::setfill('0');
        for (std::size_t k = n; k < s.size() && k < n + 8; ++k)
            flux << ' ' << std::setw(2) << static_cast<int>(static_cast<unsigned char>(s[k]));
        flux << std::dec;
    };
    flux << obtenu.size() << " bytes (FNV-1a " << std::hex << empreinte(obtenu) << std::dec
         << ") where " << attendu.size() << " were expected (" << std::hex << empreinte(attendu)
         << std::dec << "); from byte " << n << ":";
    extrait(obtenu);
    flux << " instead of";
    extrait(attendu);
    return ::testing::AssertionFailure() << flux.str();
}

// Whether the process has ended (and waits to be reaped).
bool fini(pid_t pid)
{
    std::ifstream etat("/proc/" + std::to_string(pid) + "/stat");
    std::string numero;
    std::string nom;
    char lettre = 'Z';
    etat >> numero >> nom >> lettre;
    return lettre == 'Z';
}

class Remplacement : public ::testing::TestWithParam<construction> {
  protected:
    fs::path dossier = creer_dossier();
    const fs::path entree = dossier / "lettre.txt";
    const fs::path sortie = dossier / "lettre.txt.tex";
    fs::path programmes_de_nobody;  // where a test put the copy that nobody runs
    const fs::path dessous = dossier.string() + ".dessous";  // what bindfs shows in the folder
    const fs::path disque = dossier.string() + ".ext4";      // the image mounted on the folder

    void TearDown() override
    {
        umount2(dossier.c_str(), MNT_DETACH);  // where a test mounted a file system
        umount2(dessous.c_str(), MNT_DETACH);
        chmod(dossier.c_str(), 0700);
        fs::remove_all(dossier);
        if (!programmes_de_nobody.empty())
            fs::remove_all(programmes_de_nobody);
        fs::remove_all(dessous);
        fs::remove(disque);
    }

    // Mounts bindfs with `options` on the run's folder, showing `dessous`;
    // why it cannot, or nothing.
    std::string monter_bindfs(const std::string& options)
    {
        if (geteuid() != 0)
            return "needs root to mount bindfs";
        fs::create_directory(dessous);
        if (!commande("bindfs " + options + " " + cite(dessous) + " " + cite(dossier)))
            return "needs bindfs (package bindfs) and FUSE (/dev/fuse)";
        return "";
    }

    // Mounts a new ext4 file system on the run's folder, from an image
    // beside it; why it cannot, or nothing.
    std::string monter_ext4()
    {
        if (geteuid() != 0)
            return "needs root to mount a loop device";
        if (!commande("truncate -s 16M " + cite(disque) + " && mkfs.ext4 -q -F " + cite(disque)
                      + " && mount -o loop " + cite(disque) + " " + cite(dossier)))
            return "needs mkfs.ext4 (package e2fsprogs) and a free loop device";
        return "";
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

    // Lays the input of `p`, and its previous output, in the folder `ici`.
    static void preparer(const passage& p, const fs::path& ici)
    {
        ecrire(ici / "lettre.txt", "caf\xC3\xA9\n");
        ASSERT_TRUE(donner(ici / "lettre.txt", p.entree));
        if (p.ancienne) {
            ecrire(ici / "lettre.txt.tex", "an older and much longer output");
            ASSERT_TRUE(donner(ici / "lettre.txt.tex", p.avant));
        }
    }

    // The run `r` ended as `p` says, and left the folder `ici` so.
    static void verifier(const passage& p, const fs::path& ici, const resultat& r)
    {
        EXPECT_EQ(r.statut, p.statut);
        EXPECT_EQ(r.sortie, p.statut == 0 ? "" : non_ecrit);
        if (!p.ancienne && p.statut != 0) {
            EXPECT_EQ(fichiers_de(ici), std::set<std::string>{"lettre.txt"});
            return;
        }
        EXPECT_EQ(fichiers_de(ici), (std::set<std::string>{"lettre.txt", "lettre.txt.tex"}));
        EXPECT_TRUE(tel_que(ici / "lettre.txt.tex", p.apres));
        EXPECT_EQ(lire(ici / "lettre.txt.tex"),
                  p.statut == 0 ? "caf\\'e\n" : "an older and much longer output");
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
    // Every signal that ends a process and can be caught, the faults and the
    // first and last real-time ones included.
    std::vector<int> signaux{SIGTERM,   SIGINT,  SIGHUP,    SIGQUIT, SIGPIPE, SIGALRM,
                             SIGUSR1,   SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGSYS,
                             SIGABRT,   SIGBUS,  SIGFPE,    SIGILL,  SIGSEGV, SIGTRAP,
#ifdef SIGPOLL
                             SIGPOLL,
#endif
#ifdef SIGPWR
                             SIGPWR,
#endif
#ifdef SIGSTKFLT
                             SIGSTKFLT,
#endif
                             SIGRTMIN,  SIGRTMAX};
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
        // The sanitizers' own handlers end a run that they take for faulty
        // with a status of their own.
        EXPECT_NE(attendre(pid, l).statut, 0);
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
    EXPECT_TRUE(
        memes_octets(lire(sortie), seul("unicode-escaper", texte_mixte(std::size_t{3} << 20))));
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
    EXPECT_EQ(r.sortie, non_ecrit);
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
    EXPECT_TRUE(
        memes_octets(lire(dossier / "lettre.txt.iso"), std::string(std::size_t{4} << 20, '\xE9')));
    fs::remove(dossier / "lettre.txt.iso");

    ecrire(entree, std::string(std::size_t{4} << 20, '\xE9'));  // 12 MiB once converted, 9 left
    ecrire(sortie, "the previous output, complete");
    const auto avant = libre();
    const resultat r = lancer(par("latin-escaper"));
    EXPECT_EQ(r.statut, 3);
    EXPECT_EQ(r.sortie, non_ecrit);
    EXPECT_EQ(lire(sortie), "the previous output, complete");
    EXPECT_EQ(fichiers_de(dossier), (std::set<std::string>{"lettre.txt", "lettre.txt.tex"}));
    EXPECT_EQ(libre(), avant);
}

// A large output that replaces a previous one is started on its way to the
// disk chunk by chunk as it is written, before the sync that precedes the
// rename: whatever the previous output was, the new one is whole, its bytes
// those of a new output, and nothing else is left.
TEST_P(Remplacement, ALargeReplacedOutputIsTheWholeNewOne)
{
    const std::string texte = texte_mixte(std::size_t{3} << 20);  // several chunks once converted
    const std::string attendu = seul("unicode-escaper", texte);
    const struct {
        const char* quoi;
        std::string ancienne;
    } les_anciennes[] = {
        {"a longer previous output", std::string(std::size_t{9} << 20, 'x')},
        {"a shorter previous output", "the previous output"},
        {"an empty previous output", ""},
    };
    ecrire(entree, texte);
    for (const auto& a : les_anciennes) {
        SCOPED_TRACE(a.quoi);
        ecrire(sortie, a.ancienne);
        const resultat r = lancer(par("unicode-escaper"));
        EXPECT_EQ(r.statut, 0);
        EXPECT_EQ(r.sortie, "");
        EXPECT_TRUE(memes_octets(lire(sortie), attendu));
        EXPECT_EQ(fichiers_de(dossier), (std::set<std::string>{"lettre.txt", "lettre.txt.tex"}));
    }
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
        if (pendant) {
            EXPECT_FALSE(fs::exists(victime));
        } else
            EXPECT_EQ(lire(victime), "someone else's file");
        fs::remove(sortie);
        fs::remove(victime);
    }
}

// A link whose text ends in "/" or "/." leads only to a folder, as the
// system reads it: one to a FIFO leads nowhere, and is replaced like a
// dangling link; the FIFO's reader gets nothing.
TEST_P(Remplacement, ALinkEndingInASlashLeadsToNoPipe)
{
    const fs::path fifo = dossier / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const int lecteur = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(lecteur, 0);
    for (const char* texte : {"fifo/", "fifo/.", "fifo//"}) {
        SCOPED_TRACE(texte);
        ecrire(entree, "caf\xC3\xA9\n");
        fs::create_symlink(texte, sortie);
        EXPECT_EQ(lancer(par("unicode-escaper")).statut, 0);
        EXPECT_FALSE(fs::is_symlink(sortie));
        EXPECT_EQ(lire(sortie), "caf\\'e\n");
        char octet = 0;
        EXPECT_EQ(read(lecteur, &octet, 1), 0) << "the FIFO received the text";
        fs::remove(sortie);
    }
    close(lecteur);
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
    EXPECT_EQ(r.sortie, non_ecrit);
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
    // Another user's link to the file is no more than a link, and is
    // replaced: that user could read the file where the run's output goes.
    if (geteuid() != 0)
        return;
    ASSERT_EQ(lchown(sortie.c_str(), uid_nobody, gid_nogroup), 0);
    ecrire(dossier / "recu", "kept\n");
    EXPECT_EQ(
        lancer(
            {"/bin/sh", dossier, {"-c", "\"$0\" lettre.txt >> recu", programme("unicode-escaper")}})
            .statut,
        0);
    EXPECT_EQ(lire(dossier / "recu"), "kept\n");
    EXPECT_FALSE(fs::is_symlink(sortie));
    EXPECT_EQ(lire(sortie), "caf\\'e\n");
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
    struct cas {
        bool en_nobody;  // else root
        mode_t dossier;  // 02775: set-group-ID, 0555: takes no new file
        gid_t groupe_du_dossier;
        passage p;
        const char* nom;
    };
    // clang-format off
    const cas table[] = {
        // Run by nobody or root; the folder's mode and group; the input's owner,
        // group and mode; whether an output stood there, and its own; the
        // status; the output afterwards.
        {false, 0755,  R, {{R, R, 0600},  true,  {N, NG, 0644}, 0, {R, R, 0600}},
         "root replacing another user's output of a private input"},
        {false, 0755,  R, {{R, R, 0644},  true,  {N, NG, 0664}, 0, {N, NG, 0664}},
         "root gives the output back to an owner who could read the input"},
        {false, 0755,  R, {{N, R, 0640},  true,  {N, NG, 0640}, 0, {N, NG, 0600}},
         "the group that could not read the input loses its read bit"},
        {false, 02775, G, {{R, R, 0640},  false, {},            0, {R, G, 0600}},
         "a set-group-ID folder's group does not read a private input's new copy"},
        {false, 02775, G, {{R, R, 0640},  true,  {R, R, 0640},  0, {R, R, 0640}},
         "nor its replaced copy"},
        {true,  0777,  R, {{N, G, 0640},  false, {},            0, {N, NG, 0600}},
         "a new copy in the runner's group, not the input's"},
        {true,  0777,  R, {{N, NG, 0640}, false, {},            0, {N, NG, 0640}},
         "a new copy in the input's group"},
        {false, 0755,  R, {{R, R, 0644},  true,  {R, R, 04755}, 0, {R, R, 0755}},
         "a set-user-ID output loses the bit"},
        {true,  0555,  R, {{N, NG, 0640}, true,  {N, NG, 04640}, 0, {N, NG, 0640}},
         "in place, a set-user-ID output loses the bit"},
        {true,  0555,  R, {{N, NG, 0600}, true,  {N, NG, 0666}, 3, {N, NG, 0666}},
         "in place, an output that others read is refused"},
        {true,  0555,  R, {{N, NG, 0600}, true,  {R, NG, 0666}, 3, {R, NG, 0666}},
         "in place, a mode that cannot be made safe is refused"},
        {true,  0555,  R, {{N, NG, 0644}, true,  {R, R, 0666},  0, {R, R, 0666}},
         "in place, a safe mode stays"},
        {true,  0555,  R, {{N, NG, 0644}, false, {},            3, {}},
         "no new file, and no output to write in place"},
    };
    // clang-format on
    for (const cas& c : table) {
        SCOPED_TRACE(c.nom);
        ASSERT_NO_FATAL_FAILURE(preparer(c.p, dossier));
        ASSERT_TRUE(donner(dossier, {R, c.groupe_du_dossier, c.dossier}));
        l.en_nobody = c.en_nobody;
        const resultat r = lancer(l);
        ASSERT_EQ(chmod(dossier.c_str(), 0700), 0);
        verifier(c.p, dossier, r);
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
    EXPECT_EQ(r.sortie, non_ecrit);
    EXPECT_EQ(lire(sortie), "the previous output, complete");
    EXPECT_EQ(fichiers_de(dossier), (std::set<std::string>{"lettre.txt", "lettre.txt.tex"}));
}

// The copy's access ACL grants nothing the input's does not. Where the input
// has one, the copy carries its named users and groups; its owner, group and
// others follow the rule of the mode bits, read from the ACL's own entries
// and not from its mask. Where the input has none, the copy has none,
// whatever the folder's default ACL or the previous output held. In each case
// here the rule takes nothing away either: three other users read the copy,
// each trying as itself, exactly where they read the input.
TEST_P(Remplacement, TheCopysAclGrantsNothingTheInputsDoesNot)
{
    lancement l;
    if (const std::string raison = sans_nobody(l); !raison.empty())
        GTEST_SKIP() << raison;
    ecrire(entree, "");
    if (!commande("setfacl -m u:1002:r " + cite(entree)))
        GTEST_SKIP() << "needs setfacl (package acl) and a file system with ACLs";
    const utilisateur bob{"bob", 1002, {1002}};
    const utilisateur carol{"carol, of the input's group", 1003, {1003, gid_nogroup}};
    const utilisateur dave{"dave", 1004, {1004}};
    struct cas {
        bool en_nobody;              // else root
        mode_t dossier;              // 0555: takes no new file
        const char* acl_du_dossier;  // its default entries, for setfacl -d -m
        mode_t m_entree;
        const char* acl_entree;  // for setfacl -m
        mode_t m_ancienne;       // the previous output's, nobody's; 0: none
        const char* acl_ancienne;
        bool bob, carol, dave;  // who reads the input, and so the copy
        const char* nom;
    };
    // clang-format off
    const cas table[] = {
        {true,  0777, "",         0600, "u:1002:r,g:1004:r", 0,    "",         true,  false, true,
         "a private input shared with bob and dave's group; the mode shows the mask, 640"},
        {true,  0777, "",         0644, "u:1002:-",          0,    "",         false, true,  true,
         "an input that everyone reads but bob"},
        {true,  0555, "",         0640, "",                  0640, "u:1004:w", false, true,  false,
         "in place, the old output's entry for dave goes"},
        {false, 0755, "",         0600, "u:1002:r",          0640, "",         true,  false, false,
         "root gives the output back, without its owner's group"},
        {true,  0777, "u:1004:r", 0640, "",                  0,    "",         false, true,  false,
         "the folder's default entry for dave is not inherited"},
        {true,  0777, "",         0604, "",                  0644, "",         true,  false, true,
         "an input that everyone reads but its own group, whose copy is in that group"},
    };
    // clang-format on
    const auto donner_a_nobody = [](const fs::path& chemin, mode_t m, const char* acl) {
        return donner(chemin, {uid_nobody, gid_nogroup, m})
               && (*acl == '\0' || commande("setfacl -m "s + acl + " " + cite(chemin)));
    };
    for (const cas& c : table) {
        SCOPED_TRACE(c.nom);
        ASSERT_EQ(chmod(dossier.c_str(), 0777), 0);
        ASSERT_TRUE(commande("setfacl -b " + cite(dossier)));
        fs::remove(entree);
        fs::remove(sortie);
        ecrire(entree, "caf\xC3\xA9\n");
        ASSERT_TRUE(donner_a_nobody(entree, c.m_entree, c.acl_entree));
        if (c.m_ancienne != 0) {
            ecrire(sortie, "an older and much longer output");
            ASSERT_TRUE(donner_a_nobody(sortie, c.m_ancienne, c.acl_ancienne));
        }
        if (*c.acl_du_dossier != '\0') {
            ASSERT_TRUE(commande("setfacl -d -m "s + c.acl_du_dossier + " " + cite(dossier)));
        }
        ASSERT_EQ(chmod(dossier.c_str(), c.dossier), 0);
        l.en_nobody = c.en_nobody;
        EXPECT_EQ(lancer(l).statut, 0);
        EXPECT_EQ(lire(sortie), "caf\\'e\n");
        for (const auto& [qui, attendu] :
             {std::pair{bob, c.bob}, std::pair{carol, c.carol}, std::pair{dave, c.dave}}) {
            SCOPED_TRACE(qui.nom);
            ASSERT_EQ(lit(qui, entree), attendu ? 1 : 0) << "the input is not as the case says";
            EXPECT_EQ(lit(qui, sortie), attendu ? 1 : 0);
        }
    }
}

// Nobody reads the copy who could not read the input, whoever runs the tool
// and whatever stands at the output path. The system matches a member of the
// input's group by the group's bits, never by the others', and the input's
// owner by the owner's: so either may be among the copy's others only where
// it could read. In place, an output that someone the rule excludes can read
// is refused before anything in it changes, in both kinds of folder that
// take no new file: a descriptor opened before the run would read the new
// text whatever mode the file then had. Each user tries as itself.
TEST_P(Remplacement, NobodyReadsTheCopyWhoCouldNotReadTheInput)
{
    lancement l;
    if (const std::string raison = sans_nobody(l); !raison.empty())
        GTEST_SKIP() << raison;
    const std::string sans_ext4 = monter_ext4();  // for the append-only folder
    if (!sans_ext4.empty()) {
        ASSERT_EQ(chmod(dossier.c_str(), 0700), 0);
    }
    constexpr uid_t N = uid_nobody;
    constexpr gid_t NG = gid_nogroup;
    constexpr gid_t G = 1234;  // the group of some inputs, which bob is in
    const utilisateur bob{"bob, of the group 1234", 1002, {1002, G}};
    const utilisateur carol{"carol", 1003, {1003}};
    const utilisateur lui{"nobody", N, {NG}};
    enum dossier_de { ouvert, ferme, ajout_seul };  // 0777, 0555, 0777 and chattr +a
    struct cas {
        bool en_nobody;  // else root
        dossier_de d;
        fichier entree;
        const char* acl_entree;  // for setfacl -m
        bool ancienne;
        fichier avant;
        const char* acl_ancienne;
        bool tenue;  // bob opened the previous output before the run
        int statut;
        const char* nom;
    };
    // clang-format off
    const cas table[] = {
        {true,  ouvert,     {N, G, 0604},  "",                 false, {},            "", false, 0,
         "the input's group, which may not read it, is none of the copy's others"},
        {false, ouvert,     {N, G, 0604},  "",                 false, {},            "", false, 0,
         "nor of root's copy's"},
        {true,  ouvert,     {N, G, 0644},  "g::-,u:1003:r",    false, {},            "", false, 0,
         "nor where the input's ACL refuses that group"},
        {false, ouvert,     {N, NG, 0044}, "",                 false, {},            "", false, 0,
         "the input's owner, whom its own bits refuse, is none of root's copy's others"},
        {true,  ouvert,     {N, NG, 0600}, "u:1003:r,m::-",    false, {},            "", false, 0,
         "a user whom the input's mask refuses"},
        {true,  ouvert,     {N, G, 0644},  "g:1003:-",         false, {},            "", false, 0,
         "a group that the input's ACL refuses, where the copy's mask would let do nothing"},
        {true,  ferme,      {N, G, 0604},  "",                 true,  {N, G, 0604},  "", false, 0,
         "in place, an output in the input's group keeps its bits"},
        {true,  ferme,      {N, NG, 0600}, "",                 true,  {N, NG, 0600}, "", true,  0,
         "in place, an output as private as the input is converted"},
        {true,  ferme,      {N, G, 0604},  "",                 true,  {N, NG, 0604}, "", false, 3,
         "in place, an output whose others hold the input's group is refused"},
        {true,  ferme,      {N, NG, 0600}, "",                 true,  {N, NG, 0644}, "", true,  3,
         "in place, an output that bob has open is refused"},
        {true,  ajout_seul, {N, NG, 0600}, "",                 true,  {N, NG, 0644}, "", true,  3,
         "in place in an append-only folder, likewise"},
        {true,  ferme,      {N, NG, 0640}, "",                 true,  {N, NG, 0640}, "u:1003:r", false, 3,
         "in place, an output whose ACL lets carol read is refused"},
        {true,  ferme,      {N, NG, 0644}, "u:1003:-",         true,  {N, NG, 0644}, "", false, 3,
         "in place, an output that carol, whom the input's ACL refuses, reads as another"},
        {true,  ferme,      {N, NG, 0644}, "u:1003:-",         true,  {N, NG, 0604}, "u:1003:-", false, 3,
         "in place, likewise under a mask that lets do nothing"},
        {true,  ajout_seul, {N, NG, 0600}, "",                 true,  {1003, 1003, 0222}, "", false, 3,
         "in place, carol's output, which she could open to herself"},
    };
    // clang-format on
    bool sans_ajout_seul = false;
    for (const cas& c : table) {
        SCOPED_TRACE(c.nom);
        if (c.d == ajout_seul && !sans_ext4.empty()) {
            sans_ajout_seul = true;
            continue;
        }
        ASSERT_EQ(chmod(dossier.c_str(), 0777), 0);
        fs::remove(entree);
        fs::remove(sortie);
        const std::string ancienne_copie = "an older and much longer output";
        ecrire(entree, "caf\xC3\xA9\n");
        ASSERT_TRUE(donner(entree, c.entree));
        if (*c.acl_entree != '\0' && !commande("setfacl -m "s + c.acl_entree + " " + cite(entree)))
            GTEST_SKIP() << "needs setfacl (package acl) and a file system with ACLs";
        if (c.ancienne) {
            ecrire(sortie, ancienne_copie);
            ASSERT_TRUE(donner(sortie, c.avant));
            if (*c.acl_ancienne != '\0') {
                ASSERT_TRUE(commande("setfacl -m "s + c.acl_ancienne + " " + cite(sortie)));
            }
        }
        std::optional<lecteur_d_avant> tenue;
        if (c.tenue)
            tenue.emplace(bob, sortie);
        ASSERT_EQ(chmod(dossier.c_str(), c.d == ferme ? 0555 : 0777), 0);
        if (c.d == ajout_seul) {
            ASSERT_TRUE(commande("chattr +a " + cite(dossier)));
        }
        l.en_nobody = c.en_nobody;
        const resultat r = lancer(l);
        if (c.d == ajout_seul) {
            ASSERT_TRUE(commande("chattr -a " + cite(dossier)));
        }
        ASSERT_EQ(chmod(dossier.c_str(), 0777), 0);
        EXPECT_EQ(r.statut, c.statut);
        EXPECT_EQ(r.sortie, c.statut == 0 ? "" : non_ecrit);
        EXPECT_EQ(lire(sortie), c.statut == 0 ? "caf\\'e\n" : ancienne_copie);
        if (tenue) {
            EXPECT_NE(tenue->lire_apres(), "caf\\'e\n")
                << "bob read the copy through his descriptor";
        }
        if (c.statut != 0)
            continue;
        for (const utilisateur& qui : {bob, carol, lui}) {
            SCOPED_TRACE(qui.nom);
            EXPECT_FALSE(lit(qui, sortie) == 1 && lit(qui, entree) == 0)
                << "reads the copy, not the input";
        }
    }
    if (sans_ajout_seul)
        GTEST_SKIP() << "the other cases passed; the append-only folder " << sans_ext4;
}

// The new file is its owner's alone from the moment it has a name until it
// has its rights: a user whom the input's ACL refuses, watching the folder
// for every new name and opening it at once, never gets a descriptor on it;
// nor does one whom the folder's default ACL names.
TEST_P(Remplacement, NoOneOpensTheNewFileBeforeItHasItsRights)
{
    lancement l;
    if (const std::string raison = sans_nobody(l); !raison.empty())
        GTEST_SKIP() << raison;
    ecrire(entree, "");
    if (!commande("setfacl -m u:1003:- " + cite(entree)))
        GTEST_SKIP() << "needs setfacl (package acl) and a file system with ACLs";
    const utilisateur carol{"carol", 1003, {1003}};
    struct cas {
        mode_t m_entree;
        const char* acl_entree;
        const char* acl_du_dossier;
        const char* nom;
    };
    const cas table[] = {
        {0644, "u:1003:-", "", "an input that everyone reads but carol"},
        {0640, "u:1004:r", "u:1003:r", "a folder whose default ACL names carol"},
    };
    for (const cas& c : table) {
        SCOPED_TRACE(c.nom);
        ASSERT_EQ(chmod(dossier.c_str(), 0777), 0);
        ASSERT_TRUE(commande("setfacl -b " + cite(dossier)));
        fs::remove(entree);
        ecrire(entree, texte_mixte(1 << 16));
        ASSERT_TRUE(donner(entree, {uid_nobody, gid_nogroup, c.m_entree}));
        ASSERT_TRUE(commande("setfacl -m "s + c.acl_entree + " " + cite(entree)));
        if (*c.acl_du_dossier != '\0') {
            ASSERT_TRUE(commande("setfacl -d -m "s + c.acl_du_dossier + " " + cite(dossier)));
        }
        ASSERT_EQ(lit(carol, entree), 0);
        // The watcher: carol, told of every new name, opens it.
        int gagne[2];
        ASSERT_EQ(pipe(gagne), 0);
        int pret[2];
        ASSERT_EQ(pipe(pret), 0);
        const pid_t guetteur = fork();
        if (guetteur == 0) {
            close(gagne[0]);
            close(pret[0]);
            const int in =
                setgroups(1, carol.groupes.data()) == 0 && setgid(1003) == 0 && setuid(1003) == 0
                    ? inotify_init()
                    : -1;
            const bool suit = in >= 0 && inotify_add_watch(in, dossier.c_str(), IN_CREATE) >= 0;
            if (write(pret[1], suit ? "o" : "n", 1) != 1 || !suit)
                _exit(0);
            alignas(inotify_event) char tampon[4096];
            for (;;) {
                const ssize_t n = read(in, tampon, sizeof tampon);
                for (ssize_t k = 0; k < n;) {
                    const auto* e = reinterpret_cast<const inotify_event*>(tampon + k);
                    if (e->len > 0 && open((dossier / e->name).c_str(), O_RDONLY) >= 0
                        && write(gagne[1], "!", 1) != 1)
                        _exit(0);
                    k += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                }
            }
        }
        close(gagne[1]);
        close(pret[1]);
        char suit = 'n';
        ASSERT_EQ(read(pret[0], &suit, 1), 1);
        close(pret[0]);
        if (suit != 'o') {
            kill(guetteur, SIGKILL);
            waitpid(guetteur, nullptr, 0);
            GTEST_SKIP() << "carol cannot watch the folder (inotify)";
        }
        int reussis = 0;
        for (int essai = 0; essai < 200; ++essai) {
            fs::remove(sortie);
            reussis += lancer(l).statut == 0 ? 1 : 0;
        }
        EXPECT_EQ(reussis, 200);
        kill(guetteur, SIGKILL);
        waitpid(guetteur, nullptr, 0);
        char recu = 0;
        fcntl(gagne[0], F_SETFL, O_NONBLOCK);
        EXPECT_NE(read(gagne[0], &recu, 1), 1) << "carol opened the new file";
        close(gagne[0]);
        EXPECT_EQ(lit(carol, sortie), 0);
    }
}

// In place, the output is opened so that a pipe swapped in for it since the
// path was looked at cannot hold the run: every run ends at once, with the
// file converted or refused.
TEST_P(Remplacement, APipeSwappedInForAnOutputInPlaceHoldsNoRun)
{
    lancement l;
    if (const std::string raison = sans_nobody(l); !raison.empty())
        GTEST_SKIP() << raison;
    ecrire(entree, "caf\xC3\xA9\n");
    ASSERT_TRUE(donner(entree, {uid_nobody, gid_nogroup, 0644}));
    ecrire(sortie, "old");
    ASSERT_TRUE(donner(sortie, {uid_nobody, gid_nogroup, 0644}));
    ASSERT_EQ(chmod(dossier.c_str(), 0555), 0);
    // Root swaps in a FIFO of another user's, which is never written
    // through, and a file of nobody's, one after the other, as fast as it
    // can.
    const pid_t echangeur = fork();
    if (echangeur == 0) {
        const std::string a = (dossier / "a").string();
        const std::string b = (dossier / "b").string();
        for (;;) {
            if (mkfifo(a.c_str(), 0666) == 0 && chmod(a.c_str(), 0666) == 0
                && chown(a.c_str(), 1002, 1002) == 0)
                rename(a.c_str(), sortie.c_str());
            const int fd = open(b.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0 && fchown(fd, uid_nobody, gid_nogroup) == 0 && close(fd) == 0)
                rename(b.c_str(), sortie.c_str());
        }
    }
    int bloques = 0;
    for (int essai = 0; essai < 300 && bloques == 0; ++essai) {
        const resultat r = lancer_en_moins_de(l, 2);
        bloques += r.statut == -2 ? 1 : 0;
        EXPECT_TRUE(r.statut == 0 || r.statut == 3 || r.statut == -2) << r.statut;
    }
    kill(echangeur, SIGKILL);
    waitpid(echangeur, nullptr, 0);
    EXPECT_EQ(bloques, 0) << "a run waited for a reader of the pipe";
}

// A sync that fails (a disk that runs out of room under its file system, a
// failing disk) leaves the previous output, never a new one whose data may
// not be on the disk. Here the file system lies on a loop device over a
// file of a tmpfs too small for what it will be asked to hold.
TEST_P(Remplacement, AFailedSyncLeavesThePreviousOutput)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a tmpfs and a loop device";
    fs::create_directory(dessous);
    ASSERT_EQ(mount("tmpfs", dessous.c_str(), "tmpfs", 0, "size=4m"), 0);
    const fs::path image_mince = dessous / "image";
    if (!commande("truncate -s 256M " + cite(image_mince) + " && mkfs.ext4 -q -F -O ^has_journal "
                  + cite(image_mince) + " && mount -o loop " + cite(image_mince) + " "
                  + cite(dossier)))
        GTEST_SKIP() << "needs mkfs.ext4 (package e2fsprogs) and a free loop device";
    const fs::path ailleurs = disque;  // the input, where there is room for it
    ecrire(ailleurs, std::string(std::size_t{16} << 20, 'a'));
    fs::create_symlink(ailleurs, entree);
    ecrire(sortie, "the previous output, complete");
    ASSERT_TRUE(commande("sync"));
    const resultat r = lancer(par("unicode-escaper"));
    EXPECT_EQ(r.statut, 3);
    EXPECT_EQ(r.sortie, non_ecrit);
    EXPECT_EQ(lire(sortie), "the previous output, complete");
    EXPECT_EQ(fichiers_de(dossier),
              (std::set<std::string>{"lettre.txt", "lettre.txt.tex", "lost+found"}));
}

// Where the copy's file system keeps no ACL (ramfs) and the input's ACL
// refuses someone, the copy is for its owner alone: the input's mode without
// its ACL would hand it to whom the ACL refused.
TEST_P(Remplacement, ACopyWithoutAnAclIsReadByNobodyTheInputsAclRefuses)
{
    if (geteuid() != 0 || mount("ramfs", dossier.c_str(), "ramfs", 0, nullptr) != 0)
        GTEST_SKIP() << "needs root to mount a ramfs";
    fs::create_directory(dessous);
    const fs::path ailleurs = dessous / "lettre.txt";  // on the temporary folder's file system
    ecrire(ailleurs, "caf\xC3\xA9\n");
    ASSERT_EQ(chmod(ailleurs.c_str(), 0644), 0);
    if (!commande("setfacl -m u:1002:- " + cite(ailleurs)))
        GTEST_SKIP() << "needs setfacl (package acl) and ACLs where the temporary folder is";
    ASSERT_EQ(chmod(dessous.c_str(), 0755), 0);
    ASSERT_EQ(chmod(dossier.c_str(), 0755), 0);
    fs::create_symlink(ailleurs, entree);
    EXPECT_EQ(lancer(par("unicode-escaper")).statut, 0);
    EXPECT_EQ(lire(sortie), "caf\\'e\n");
    EXPECT_EQ(droits_de(sortie), 0600) << std::oct << droits_de(sortie);
    const utilisateur bob{"bob", 1002, {1002}};
    ASSERT_EQ(lit(bob, entree), 0);
    EXPECT_EQ(lit(bob, sortie), 0);
}

// A folder that takes new names but lets none go (chattr +a) is taken as one
// that takes no new file: an output that stands there is converted in place,
// and where none does, the run is refused before anything is written. No
// run leaves a name behind that even root could not take back.
TEST_P(Remplacement, AnAppendOnlyFolderKeepsNoNameItCannotTakeBack)
{
    if (const std::string raison = monter_ext4(); !raison.empty())
        GTEST_SKIP() << raison;
    ASSERT_EQ(chmod(dossier.c_str(), 0700), 0);
    ecrire(entree, "caf\xC3\xA9\n");
    for (const bool ancienne : {true, false}) {
        SCOPED_TRACE(ancienne ? "an output stands there" : "no output");
        if (ancienne)
            ecrire(sortie, "an older and much longer output");
        ASSERT_TRUE(commande("chattr +a " + cite(dossier)));
        const resultat r = lancer(par("unicode-escaper"));
        const std::set<std::string> noms = fichiers_de(dossier);
        ASSERT_TRUE(commande("chattr -a " + cite(dossier)));
        if (ancienne) {
            EXPECT_EQ(r.statut, 0);
            EXPECT_EQ(lire(sortie), "caf\\'e\n");
            EXPECT_EQ(noms, (std::set<std::string>{"lettre.txt", "lettre.txt.tex", "lost+found"}));
        } else {
            EXPECT_EQ(r.statut, 3);
            EXPECT_EQ(r.sortie, non_ecrit);
            EXPECT_EQ(noms, (std::set<std::string>{"lettre.txt", "lost+found"}));
        }
        for (const std::string& nom : noms)
            if (nom != "lettre.txt" && nom != "lost+found")
                fs::remove(dossier / nom);
    }
}

// Where fchmod or fchown is refused (FAT through FUSE, a vfat stick's mount
// options, bindfs --chmod-deny or --chown-deny), the run goes on if the file
// as it stands meets the rule, and is refused before anything is written if
// it does not. Root that cannot give a replaced output back keeps it, with
// the mode the rule gives a copy of root's.
TEST_P(Remplacement, FileSystemsThatCannotSetAModeOrAnOwner)
{
    constexpr uid_t R = 0;
    constexpr uid_t N = uid_nobody;
    constexpr gid_t NG = gid_nogroup;
    constexpr gid_t G = 1234;  // a group that may not read the input
    struct cas {
        const char* options;  // bindfs's
        passage p;
        const char* nom;
    };
    // clang-format off
    const cas table[] = {
        // bindfs's options; the input's owner, group and mode; whether an
        // output stood there, and its own; the status; the output afterwards.
        {"--chmod-deny --chown-deny", {{N, NG, 0644}, true,  {N, NG, 0644}, 0, {R, R, 0600}},
         "the replacing file, made private, stays so and root's"},
        {"--chmod-deny --chown-deny", {{R, R, 0640},  false, {},            0, {R, R, 0600}},
         "a new file, made without the group's read bit, stays so"},
        {"--chown-deny",              {{N, NG, 0640}, true,  {N, NG, 0640}, 0, {R, R, 0600}},
         "root keeps what it cannot give back, and its group does not read it"},
        {"--chown-deny",              {{N, G, 0604},  true,  {N, G, 0604},  0, {R, R, 0600}},
         "nor the input's group, which may not read it, among its others"},
        {"--chmod-deny --create-with-perms=a+r",
                                      {{R, R, 0600},  true,  {R, R, 0600},  3, {R, R, 0600}},
         "a file made more open than the rule allows is refused"},
        {"--create-with-perms=0644",  {{R, R, 0600},  false, {},            0, {R, R, 0600}},
         "a file system that makes every new file 0644 is given the rule's mode"},
        {"--create-with-perms=0644 --chmod-ignore",
                                      {{R, R, 0600},  false, {},            3, {}},
         "one that ignores every mode it is given is refused"},
    };
    // clang-format on
    for (const cas& c : table) {
        SCOPED_TRACE(c.nom);
        fs::remove_all(dessous);
        if (const std::string raison = monter_bindfs(c.options); !raison.empty())
            GTEST_SKIP() << raison;
        ASSERT_NO_FATAL_FAILURE(preparer(c.p, dessous));
        const resultat r = lancer(par("unicode-escaper"));
        ASSERT_EQ(umount2(dossier.c_str(), 0), 0);
        verifier(c.p, dessous, r);
    }
}

// The new file is made without the group's read bit, which waits until its
// group is known: in a set-group-ID folder it takes the folder's group, and
// that group may not read a private input. The new file is looked at while
// the run waits on its input, a FIFO, in a plain folder and where bindfs
// --chmod-deny keeps every file with the bits it was made with.
TEST_P(Remplacement, TheNewFileIsNoMoreOpenThanTheInputWhileItIsWritten)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give the folder a group";
    constexpr gid_t G = 1234;  // the folder's group, not the input's
    std::string sans_bindfs;
    for (const bool par_bindfs : {false, true}) {
        SCOPED_TRACE(par_bindfs ? "bindfs --chmod-deny" : "a plain folder");
        const fs::path ici = par_bindfs ? dessous : dossier;
        if (par_bindfs) {
            fs::remove(sortie);
            fs::remove(entree);
            fs::create_directory(dessous);
            ASSERT_EQ(chown(dessous.c_str(), 0, G), 0);
            ASSERT_EQ(chmod(dessous.c_str(), 02775), 0);
            sans_bindfs = monter_bindfs("--chmod-deny");
            if (!sans_bindfs.empty())
                break;
        }
        ASSERT_EQ(chown(ici.c_str(), 0, G), 0);
        ASSERT_EQ(chmod(ici.c_str(), 02775), 0);
        ASSERT_EQ(mkfifo((ici / "lettre.txt").c_str(), 0640), 0);
        ASSERT_EQ(chown((ici / "lettre.txt").c_str(), 0, 0), 0);  // not the folder's group
        const lancement l = par("unicode-escaper");
        const pid_t pid = demarrer(l);
        const int tuyau = open(entree.c_str(), O_WRONLY);
        ASSERT_GE(tuyau, 0);
        // The new file, found by the run's descriptors: the unnamed one has
        // no name to look for.
        struct stat nouveau {};
        bool trouve = false;
        for (int attente = 0; attente < 2000 && !trouve && !fini(pid); ++attente) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const fs::path descripteurs = "/proc/" + std::to_string(pid) + "/fd";
            std::error_code erreur;
            for (const auto& d : fs::directory_iterator(descripteurs, erreur)) {
                const std::string cible = fs::read_symlink(d.path(), erreur).string();
                struct stat etat {};
                if (cible.rfind(dossier.string() + "/", 0) == 0
                    && stat(d.path().c_str(), &etat) == 0 && S_ISREG(etat.st_mode)) {
                    nouveau = etat;
                    trouve = true;
                }
            }
        }
        EXPECT_TRUE(trouve) << "the run ended before it made its output";
        if (trouve) {
            EXPECT_EQ(nouveau.st_gid, G);
            EXPECT_EQ(nouveau.st_mode & 07777, 0600) << std::oct << (nouveau.st_mode & 07777);
        }
        // A run that ended has left no reader: EPIPE, not SIGPIPE.
        const auto avant = signal(SIGPIPE, SIG_IGN);
        EXPECT_EQ(write(tuyau, "caf\xC3\xA9\n", 6), 6);
        signal(SIGPIPE, avant);
        close(tuyau);
        EXPECT_EQ(attendre(pid, l).statut, 0);
        EXPECT_EQ(lire(sortie), "caf\\'e\n");
        EXPECT_EQ(droits_de(sortie), 0600) << std::oct << droits_de(sortie);
    }
    if (!sans_bindfs.empty())
        GTEST_SKIP() << "the plain folder passed; the part on bindfs " << sans_bindfs;
}

// In a sticky folder that everyone writes, as /tmp, another user can plant
// a FIFO, a link to one, or a device at the output path, and read what comes
// out; or a link to a device of root's, such as the kernel's log, that only
// root may write. A pipe or a device there is written only where it is the
// runner's or root's, through a link only where the link is the runner's or
// root's; otherwise the run is refused before anything is written, and
// without waiting for a reader.
TEST_P(Remplacement, APipeOrDeviceOfAnotherUserIsNotWrittenTo)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to plant files as another user";
    lancement comme_nobody;
    const std::string sans_lui = sans_nobody(comme_nobody);
    const fs::path plante = dossier / "plante";
    const fs::path relais = dossier / "relais";
    enum sorte { fifo, peripherique, nul };  // nul: the system's /dev/null, root's
    struct cas {
        bool en_nobody;  // else root
        uid_t proprietaire;
        sorte s;
        bool lien;      // the output path is a link to it
        uid_t du_lien;  // the link's owner
        bool relais;    // the link is root's, to that link
        bool lecteur;   // a reader has the FIFO open
        int statut;
        const char* nom;
    };
    constexpr uid_t R = 0;
    constexpr uid_t N = uid_nobody;
    // clang-format off
    const cas table[] = {
        {false, N, fifo,         false, R, false, true,  3, "a FIFO of nobody's"},
        {false, N, fifo,         false, R, false, false, 3, "a FIFO of nobody's that nobody reads"},
        {false, N, fifo,         true,  R, false, true,  3, "a link to a FIFO of nobody's"},
        {false, N, peripherique, false, R, false, false, 3, "a device of nobody's"},
        {false, R, fifo,         true,  R, false, true,  0, "a link to root's own FIFO"},
        {false, R, nul,          true,  N, false, false, 3, "nobody's link to root's /dev/null"},
        {false, R, nul,          true,  N, true,  false, 3, "root's link to nobody's link to it"},
        {true,  R, nul,          true,  N, false, false, 0, "nobody's own link to /dev/null, run by nobody"},
    };
    // clang-format on
    // nobody's folder, so that the system lets root follow nobody's links.
    ASSERT_EQ(chown(dossier.c_str(), uid_nobody, gid_nogroup), 0);
    ASSERT_EQ(chmod(dossier.c_str(), 01777), 0);
    for (const cas& c : table) {
        SCOPED_TRACE(c.nom);
        if (c.en_nobody && !sans_lui.empty())
            continue;
        ecrire(entree, "caf\xC3\xA9\n");
        ASSERT_TRUE(donner(entree, {c.en_nobody ? uid_nobody : 0, gid_nogroup, 0600}));
        const fs::path tuyau = c.s == nul ? fs::path("/dev/null") : c.lien ? plante : sortie;
        if (c.s == peripherique) {
            // The null device's numbers, as any user could be given it.
            if (mknod(tuyau.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                GTEST_SKIP() << "cannot make a device here (a nodev mount?)";
        } else if (c.s == fifo) {
            ASSERT_EQ(mkfifo(tuyau.c_str(), 0666), 0);
        }
        if (c.s != nul) {
            ASSERT_EQ(lchown(tuyau.c_str(), c.proprietaire, c.proprietaire), 0);
        }
        if (c.lien) {
            const fs::path lien = c.relais ? relais : sortie;
            fs::create_symlink(tuyau, lien);
            ASSERT_EQ(lchown(lien.c_str(), c.du_lien, c.du_lien), 0);
            if (c.relais)
                fs::create_symlink(relais, sortie);
        }
        const int lecteur = c.lecteur ? open(tuyau.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        ASSERT_TRUE(!c.lecteur || lecteur >= 0);
        lancement l = c.en_nobody ? comme_nobody : par("unicode-escaper");
        const resultat r = lancer_en_moins_de(l, 5);
        EXPECT_EQ(r.statut, c.statut);
        EXPECT_EQ(r.sortie, c.statut == 0 ? "" : non_ecrit);
        if (lecteur >= 0) {
            char recu[64];
            const ssize_t n = read(lecteur, recu, sizeof recu);
            EXPECT_EQ(std::string(recu, n > 0 ? static_cast<std::size_t>(n) : 0),
                      c.statut == 0 ? "caf\\'e\n" : "");
            close(lecteur);
        }
        std::set<std::string> noms{"lettre.txt", "lettre.txt.tex"};
        if (c.lien && c.s != nul)
            noms.insert("plante");
        if (c.relais)
            noms.insert("relais");
        EXPECT_EQ(fichiers_de(dossier), noms);
        fs::remove(sortie);
        fs::remove(plante);
        fs::remove(relais);
    }
    if (!sans_lui.empty())
        GTEST_SKIP() << "the runs by root passed; the run by nobody " << sans_lui;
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
