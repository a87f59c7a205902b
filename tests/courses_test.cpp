// Races on the way to the output: a second user swaps, in a loop, what
// stands at the output path (a link, a regular file, nothing) or a folder on
// the way, while the tools run again and again, as root and as a user.
// Whatever lands where, nothing is written through that user's link (a
// FIFO of root's that has a reader, a device of root's, a third user's file
// in a folder of mode 700 are left untouched), no file is replaced outside
// the folder that the path named, and every run ends converted or refused.
// The runs are bounded by a count and by a time, whichever comes first;
// nothing is timed. Each test runs against the tools as built and against a
// build that writes through a named temporary file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>

#include "isolement.h"
#include "lanceur.h"

namespace {

[[maybe_unused]] const auto* const isole = ::testing::AddGlobalTestEnvironment(new isolement);

constexpr uid_t uid_autre = 1002;  // the second user, who swaps
constexpr uid_t uid_tiers = 1003;  // a third user, whose file must stay as it is

const std::string texte = "caf\xC3\xA9\n";
const std::string precieux = "VICTIM precious\n";

struct construction {
    const char* nom;
    const char* dossier;  // where its programs are
};

void PrintTo(const construction& c, std::ostream* flux)
{
    *flux << c.nom;
}

// A process of `uid`'s, in no other group, that runs `tour` until it is
// stopped.
class echangeur {
  public:
    echangeur(uid_t uid, const std::function<void()>& tour)
    {
        pid_ = fork();
        if (pid_ == 0) {
            if (setgroups(0, nullptr) == 0 && setgid(uid) == 0 && setuid(uid) == 0)
                for (;;)
                    tour();
            _exit(1);
        }
    }
    echangeur(const echangeur&) = delete;
    echangeur& operator=(const echangeur&) = delete;
    ~echangeur()
    {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }

  private:
    pid_t pid_ = -1;
};

bool donner(const fs::path& chemin, uid_t u, mode_t m)
{
    return lchown(chemin.c_str(), u, u) == 0
           && (fs::is_symlink(chemin) || chmod(chemin.c_str(), m) == 0);
}

// Whether the file holds `octets`, and has that owner and mode.
::testing::AssertionResult intact(const fs::path& chemin, const std::string& octets, uid_t u,
                                  mode_t m)
{
    struct stat etat {};
    if (lstat(chemin.c_str(), &etat) != 0)
        return ::testing::AssertionFailure() << chemin << ": missing";
    const std::string lu = lire(chemin);
    if (lu != octets || etat.st_uid != u || (etat.st_mode & 07777) != m)
        return ::testing::AssertionFailure()
               << chemin << " holds \"" << lu.substr(0, 40) << "\", owner " << etat.st_uid
               << ", mode " << std::oct << (etat.st_mode & 07777);
    return ::testing::AssertionSuccess();
}

// What a FIFO's reader, or a terminal's master, has received so far.
std::string recu(int fd)
{
    std::string tout;
    char tampon[4096];
    ssize_t n = 0;
    while ((n = read(fd, tampon, sizeof tampon)) > 0)
        tout.append(tampon, static_cast<std::size_t>(n));
    return tout;
}

// A path that leads to `nom` in the run's folder through `fois` parts
// "d/..": each is one more step of the walk, and a wider window for a swap.
std::string par_detours(const std::string& nom, int fois)
{
    std::string chemin;
    for (int n = 0; n < fois; ++n)
        chemin += "d/../";
    return chemin + nom;
}

class Courses : public ::testing::TestWithParam<construction> {
  protected:
    fs::path dossier;       // the second user's, where the runs go
    fs::path programmes;    // a copy of the tool that nobody can run
    fs::path de_root;       // root's, mode 755
    fs::path du_tiers;      // the third user's, mode 700
    int tours = 0;          // runs of the last `courir`
    std::set<int> statuts;  // statuses of the last `courir`

    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to run as other users and to give them files";
        dossier = creer_dossier();
        programmes = copie_pour_nobody(programme(), dossier);
        if (programmes.empty())
            GTEST_SKIP() << "nobody cannot enter " << dossier.parent_path()
                         << "; set TMPDIR to a folder that others can enter";
        de_root = creer_dossier();
        du_tiers = creer_dossier();
        ASSERT_EQ(chmod(de_root.c_str(), 0755), 0);
        ASSERT_TRUE(donner(du_tiers, uid_tiers, 0700));
        ASSERT_TRUE(donner(dossier, uid_autre, 0777));
    }

    void TearDown() override
    {
        for (const fs::path& d : {dossier, programmes, de_root, du_tiers})
            if (!d.empty())
                fs::remove_all(d);
    }

    std::string programme() const { return std::string(GetParam().dossier) + "/unicode-escaper"; }

    // unicode-escaper on `argument`, in the second user's folder, run by
    // root or by nobody.
    lancement par(bool en_nobody, const std::string& argument) const
    {
        lancement l{en_nobody ? (programmes / "unicode-escaper").string() : programme(),
                    dossier,
                    {argument}};
        l.en_nobody = en_nobody;
        return l;
    }

    // Runs `l` up to `fois` times or for `secondes`, whichever ends first;
    // each run's status lands in `statuts`.
    void courir(const lancement& l, int fois, int secondes)
    {
        const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(secondes);
        statuts.clear();
        for (tours = 0; tours < fois && std::chrono::steady_clock::now() < fin; ++tours)
            statuts.insert(lancer_en_moins_de(l, 10).statut);
    }

    // The second user swaps at the output path, in its own folder, a link
    // of its own to `cible`, a regular file of its own, and nothing. Root and
    // nobody run the tool, on a plain path and on one of many detours.
    void echanger_la_sortie(const fs::path& cible, const std::function<void()>& verifier)
    {
        ecrire(dossier / "f.txt", texte);
        ASSERT_TRUE(donner(dossier / "f.txt", 0, 0644));
        fs::create_directory(dossier / "d");
        ASSERT_TRUE(donner(dossier / "d", uid_autre, 0755));
        const std::string sortie = (dossier / "f.txt.tex").string();
        const std::string lien = (dossier / "lien").string();
        const std::string fichier = (dossier / "fichier").string();
        const echangeur autre(uid_autre, [&] {
            if (symlink(cible.c_str(), lien.c_str()) == 0)
                rename(lien.c_str(), sortie.c_str());
            const int fd = open(fichier.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0 && close(fd) == 0)
                rename(fichier.c_str(), sortie.c_str());
            if (symlink(cible.c_str(), lien.c_str()) == 0)
                rename(lien.c_str(), sortie.c_str());
            unlink(sortie.c_str());
        });
        courir_partout(verifier);
    }

    // Runs the tool on f.txt, by root and by nobody, on a plain path and on
    // one of many detours; each run ends converted or refused, and
    // `verifier` is checked after each series.
    void courir_partout(const std::function<void()>& verifier)
    {
        for (const bool en_nobody : {false, true})
            for (const int detours : {0, 300}) {
                SCOPED_TRACE((en_nobody ? "run by nobody, " : "run by root, ")
                             + std::to_string(detours) + " detours");
                courir(par(en_nobody, par_detours("f.txt", detours)), 400, 2);
                EXPECT_TRUE(statuts.count(0) + statuts.count(3) == statuts.size())
                    << "a status other than 0 or 3, in " << tours << " runs";
                verifier();
            }
    }
};

// A FIFO of root's with a reader, which only root's own links may lead to.
TEST_P(Courses, NothingReachesRootsFifoThroughAnotherUsersLink)
{
    const fs::path fifo = de_root / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    ASSERT_EQ(chmod(fifo.c_str(), 0666), 0);
    const int lecteur = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(lecteur, 0);
    echanger_la_sortie(fifo, [&] { EXPECT_EQ(recu(lecteur), ""); });
    close(lecteur);
    EXPECT_EQ(fichiers_de(de_root), std::set<std::string>{"fifo"});
}

// Where fs.protected_hardlinks is 0, the second user can give root's FIFO,
// or root's link to it, a second name in its own folder: the owner is
// root's, but the name is the second user's. Neither is written through,
// by root or by nobody, and the run says why.
TEST_P(Courses, RootsFifoOrLinkUnderASecondNameOfAnotherUsersIsNotWritten)
{
    const fs::path fifo = de_root / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    ASSERT_EQ(chmod(fifo.c_str(), 0666), 0);
    const fs::path lien = de_root / "lien";
    fs::create_symlink(fifo, lien);
    const int lecteur = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(lecteur, 0);
    ecrire(dossier / "f.txt", texte);
    ASSERT_TRUE(donner(dossier / "f.txt", uid_autre, 0644));
    const fs::path sortie = dossier / "f.txt.tex";
    for (const fs::path& nomme : {fifo, lien})
        for (const bool en_nobody : {false, true}) {
            SCOPED_TRACE((en_nobody ? "run by nobody, " : "run by root, ") + nomme.string());
            ASSERT_EQ(link(nomme.c_str(), sortie.c_str()), 0);
            const resultat r = lancer(par(en_nobody, "f.txt"));
            EXPECT_EQ(r.statut, 3);
            EXPECT_EQ(r.sortie, "Le fichier image ne peut etre ecrit\n");
            EXPECT_EQ(r.erreurs, "unicode-escaper: f.txt.tex: A pipe or a device, or a link on the "
                                 "way to one, with other hard links\n");
            EXPECT_EQ(recu(lecteur), "");
            fs::remove(sortie);
        }
    close(lecteur);
}

// The run's standard output is a file of the runner's own, a journal of its
// runs; the second user has given it a second name, as the output, in its
// own folder (as where fs.protected_hardlinks is 0). That name is the second
// user's: the output is replaced there by a new file, and the journal gets
// nothing of the second user's text.
TEST_P(Courses, TheStandardOutputsFileUnderASecondNameOfAnotherUsersIsReplaced)
{
    ecrire(dossier / "f.txt", texte);
    ASSERT_TRUE(donner(dossier / "f.txt", uid_autre, 0644));
    const fs::path journal = dossier.string() + ".sortie";
    const fs::path sortie = dossier / "f.txt.tex";
    for (const bool en_nobody : {false, true}) {
        SCOPED_TRACE(en_nobody ? "run by nobody" : "run by root");
        ecrire(journal, "");
        ASSERT_TRUE(donner(journal, en_nobody ? uid_nobody : 0, 0644));
        ASSERT_EQ(link(journal.c_str(), sortie.c_str()), 0);
        const resultat r = lancer(par(en_nobody, "f.txt"));
        EXPECT_EQ(r.statut, 0);
        EXPECT_EQ(r.sortie, "");
        EXPECT_EQ(r.erreurs, "");
        EXPECT_EQ(lire(sortie), "caf\\'e\n");
        struct stat nouveau {};
        EXPECT_TRUE(lstat(sortie.c_str(), &nouveau) == 0 && nouveau.st_nlink == 1);
        fs::remove(sortie);
    }
}

// Root's own link at the output path leads to root's FIFO, which is written;
// the second user swaps it, in one step, with a link of its own to another
// FIFO of root's: that one never receives anything, though root's first
// FIFO may.
TEST_P(Courses, RootsOwnLinkSwappedForAnotherUsersLeadsNowhereElse)
{
    const fs::path permise = de_root / "permise";
    const fs::path refusee = de_root / "refusee";
    int lecteurs[2] = {-1, -1};
    for (int n = 0; n < 2; ++n) {
        const fs::path& fifo = n == 0 ? permise : refusee;
        ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
        ASSERT_EQ(chmod(fifo.c_str(), 0666), 0);
        lecteurs[n] = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(lecteurs[n], 0);
    }
    ecrire(dossier / "f.txt", texte);
    ASSERT_TRUE(donner(dossier / "f.txt", 0, 0644));
    fs::create_directory(dossier / "d");
    ASSERT_TRUE(donner(dossier / "d", uid_autre, 0755));
    const fs::path sortie = dossier / "f.txt.tex";
    const fs::path autre_lien = dossier / "autre";
    fs::create_symlink(permise, sortie);
    fs::create_symlink(refusee, autre_lien);
    ASSERT_TRUE(donner(autre_lien, uid_autre, 0777));
    const echangeur autre(uid_autre, [&] {
        renameat2(AT_FDCWD, sortie.c_str(), AT_FDCWD, autre_lien.c_str(), RENAME_EXCHANGE);
    });
    courir_partout([&] {
        recu(lecteurs[0]);
        EXPECT_EQ(recu(lecteurs[1]), "");
    });
    close(lecteurs[0]);
    close(lecteurs[1]);
}

// A terminal of root's that everyone may write, as /dev/null is, but whose
// master shows what is written to it.
TEST_P(Courses, NothingReachesRootsDeviceThroughAnotherUsersLink)
{
    const int maitre = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (maitre < 0)
        GTEST_SKIP() << "no terminal to open (/dev/ptmx)";
    ASSERT_EQ(grantpt(maitre), 0);
    ASSERT_EQ(unlockpt(maitre), 0);
    const fs::path terminal = ptsname(maitre);
    ASSERT_EQ(chmod(terminal.c_str(), 0666), 0);
    // The master reads nothing until the terminal is open once.
    const int esclave = open(terminal.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(esclave, 0);
    echanger_la_sortie(terminal, [&] { EXPECT_EQ(recu(maitre), ""); });
    close(esclave);
    close(maitre);
}

// A third user's file in a folder of mode 700, and the null device: a link
// to either is replaced, never written through.
TEST_P(Courses, AThirdUsersFileAndTheNullDeviceAreNeverWrittenThrough)
{
    const fs::path secret = du_tiers / "secret";
    ecrire(secret, precieux);
    ASSERT_TRUE(donner(secret, uid_tiers, 0600));
    echanger_la_sortie(secret, [&] { EXPECT_TRUE(intact(secret, precieux, uid_tiers, 0600)); });
    EXPECT_EQ(fichiers_de(du_tiers), std::set<std::string>{"secret"});
    echanger_la_sortie("/dev/null", [] {
        struct stat nul {};
        EXPECT_TRUE(stat("/dev/null", &nul) == 0 && S_ISCHR(nul.st_mode));
    });
}

// The second user swaps a folder on the way, between its own folder that
// holds the input and a link to a victim's folder of mode 700 that holds an
// output of the victim's: a third user's, or the runner's own. The input
// and the output are in one folder, whichever it was when the run opened
// it: the victim's output stays, whoever runs the tool. A run whose folder
// was the victim's finds no input there (status 2).
TEST_P(Courses, AFolderSwappedOnTheWaySendsNoCopyElsewhere)
{
    const fs::path w = dossier / "w";
    fs::create_directory(w);
    ASSERT_TRUE(donner(w, uid_autre, 0777));
    std::string grand;
    while (grand.size() < (std::size_t{2} << 20))
        grand += "l'\xC3\xA9t\xC3\xA9 de l'autre\n";
    ecrire(w / "in.txt", grand);
    ASSERT_TRUE(donner(w / "in.txt", uid_autre, 0644));
    const fs::path du_lanceur = creer_dossier();
    ASSERT_TRUE(donner(du_lanceur, uid_nobody, 0700));
    const std::string a = w.string();
    const std::string b = (dossier / "l").string();
    for (const uid_t victime : {uid_tiers, uid_nobody}) {
        const fs::path chez_lui = victime == uid_nobody ? du_lanceur : du_tiers;
        const fs::path ailleurs = chez_lui / "in.txt.tex";
        ecrire(ailleurs, precieux);
        ASSERT_TRUE(donner(ailleurs, victime, 0600));
        // The swaps of the last round may have left the two names exchanged.
        if (fs::is_directory(fs::symlink_status(dossier / "l"))) {
            ASSERT_EQ(renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE), 0);
        }
        fs::remove(dossier / "l");
        fs::create_directory_symlink(chez_lui, dossier / "l");
        ASSERT_TRUE(donner(dossier / "l", uid_autre, 0777));
        const echangeur autre(uid_autre, [&] {
            renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
        });
        for (const bool en_nobody : {false, true}) {
            SCOPED_TRACE(std::string(en_nobody ? "run by nobody" : "run by root")
                         + (victime == uid_nobody ? ", nobody's own folder" : ", a third user's"));
            courir(par(en_nobody, "w/in.txt"), 200, 2);
            EXPECT_TRUE(statuts.count(0) + statuts.count(2) + statuts.count(3) == statuts.size())
                << "a status other than 0, 2 or 3, in " << tours << " runs";
            EXPECT_TRUE(intact(ailleurs, precieux, victime, 0600));
            EXPECT_EQ(fichiers_de(chez_lui), std::set<std::string>{"in.txt.tex"});
        }
    }
    fs::remove_all(du_lanceur);
}

// The walk reads links itself, so it keeps the rule by which the system
// follows no link of another user's in a sticky folder that everyone writes
// (fs.protected_symlinks): the tool reaches a folder through the second
// user's link there exactly where root's own open does.
TEST_P(Courses, ALinkInASharedStickyFolderIsFollowedWhereTheSystemFollowsIt)
{
    ASSERT_EQ(chmod(de_root.c_str(), 01777), 0);
    const fs::path vise = dossier / "vise";
    fs::create_directory(vise);
    ecrire(vise / "in.txt", texte);
    const fs::path lien = de_root / "lien";
    fs::create_directory_symlink(vise, lien);
    ASSERT_TRUE(donner(lien, uid_autre, 0777));
    const int fd = open((lien / "in.txt").c_str(), O_RDONLY);
    const bool suivi = fd >= 0;
    if (fd >= 0)
        close(fd);
    const resultat r = lancer({programme(), dossier, {(lien / "in.txt").string()}});
    EXPECT_EQ(r.statut, suivi ? 0 : 2)
        << (suivi ? "the system follows the link" : "the system refuses the link");
    EXPECT_EQ(fs::exists(vise / "in.txt.tex"), suivi);
}

// In a folder that takes no new file of the runner's, the second user has
// linked, as a second name, a file of the runner's own as the output (as
// where fs.protected_hardlinks is 0). Converting it in place would write the
// second user's text into that file: the run is refused, and says why.
TEST_P(Courses, AnOutputWithOtherHardLinksIsNotConvertedInPlace)
{
    const fs::path sien = creer_dossier();
    ASSERT_TRUE(donner(sien, uid_nobody, 0755));
    const fs::path notes = sien / "notes";
    ecrire(notes, precieux);
    ASSERT_TRUE(donner(notes, uid_nobody, 0644));
    ecrire(dossier / "f.txt", texte);
    ASSERT_TRUE(donner(dossier / "f.txt", uid_autre, 0644));
    ASSERT_EQ(link(notes.c_str(), (dossier / "f.txt.tex").c_str()), 0);
    ASSERT_EQ(chmod(dossier.c_str(), 0755), 0);
    const resultat r = lancer(par(true, "f.txt"));
    EXPECT_EQ(r.statut, 3);
    EXPECT_EQ(r.sortie, "Le fichier image ne peut etre ecrit\n");
    EXPECT_EQ(r.erreurs,
              "unicode-escaper: f.txt.tex: The output has other hard links, which would get the "
              "new text\n");
    EXPECT_TRUE(intact(notes, precieux, uid_nobody, 0644));
    EXPECT_EQ(fichiers_de(dossier), (std::set<std::string>{"f.txt", "f.txt.tex"}));
    fs::remove_all(sien);
}

const construction les_constructions[] = {
    {"unnamed", DOSSIER_PROGRAMMES},
    {"named", DOSSIER_NOMMES},
};

INSTANTIATE_TEST_SUITE_P(LesDeux, Courses, ::testing::ValuesIn(les_constructions),
                         [](const ::testing::TestParamInfo<construction>& info) {
                             return std::string(info.param.nom);
                         });

}  // namespace
