// Who may read the copy, tried by the users themselves: each opens the input
// and the copy as itself, or reads through a descriptor it held before the
// run, and reads the copy exactly where the rule of the manual pages (OUTPUT
// FILE) lets it read the input; a run refused for the copy's rights says why
// in the words of EXIT STATUS. Each test runs against the tools as built and
// against a build that writes through a named temporary file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "isolement.h"
#include "lanceur.h"
#include "utilisateurs.h"

using namespace std::string_literals;

namespace {

[[maybe_unused]] const auto* const isole = ::testing::AddGlobalTestEnvironment(new isolement);

const std::string non_ecrit = "Le fichier image ne peut etre ecrit\n";
const std::string texte = "caf\xC3\xA9\n";
const std::string copie = "caf\\'e\n";
const std::string ancienne_copie = "an older and much longer output";

// Users and groups that no system has: root runs as them without a name.
constexpr uid_t R = 0;
constexpr uid_t N = uid_nobody;
constexpr gid_t NG = gid_nogroup;
constexpr gid_t G = 60010;  // a project's group, or a group that may not read the input
const utilisateur racine{"root", R, {R}};
const utilisateur lui{"nobody", N, {NG}};
const utilisateur alice{"alice, of the group", 60001, {60001, G}};
const utilisateur bruno{"bruno, of the group", 60002, {60002, G}};
const utilisateur bob{"bob, of the group", 60004, {60004, G}};
const utilisateur dave{"dave", 60005, {60005}};
const utilisateur carol{"carol", 60006, {60006}};
const utilisateur emile{"emile, of root's group", 60007, {60007, R}};

struct construction {
    const char* nom;
    const char* dossier;  // where its programs are
};

void PrintTo(const construction& c, std::ostream* flux)
{
    *flux << c.nom;
}

class Lecteurs : public ::testing::TestWithParam<construction> {
  protected:
    fs::path dossier = creer_dossier();
    const fs::path entree = dossier / "lettre.txt";
    const fs::path sortie = dossier / "lettre.txt.tex";
    const fs::path dessous = dossier.string() + ".dessous";  // what bindfs shows in the folder
    fs::path programmes;  // a copy of the program that every user can run

    void TearDown() override
    {
        umount2(dossier.c_str(), MNT_DETACH);  // where a test mounted bindfs
        chmod(dossier.c_str(), 0700);
        fs::remove_all(dossier);
        fs::remove_all(dessous);
        if (!programmes.empty())
            fs::remove_all(programmes);
    }

    std::string programme() const { return std::string(GetParam().dossier) + "/unicode-escaper"; }

    // Why the tests cannot run the tool as other users here, or nothing once
    // a copy of it that they can run is made.
    std::string sans_utilisateurs()
    {
        if (geteuid() != 0)
            return "needs root to run as other users and to give them files";
        programmes = copie_pour_nobody(programme(), dossier);
        if (programmes.empty())
            return "nobody cannot enter " + dossier.parent_path().string()
                   + "; set TMPDIR to a folder that others can enter";
        return "";
    }

    // A run of the tool on lettre.txt by `qui`, in the folder `ici`.
    lancement par(const utilisateur& qui, const fs::path& ici) const
    {
        if (qui.uid == R)
            return {programme(), ici, {"lettre.txt"}};
        lancement l{(programmes / "unicode-escaper").string(), ici, {"lettre.txt"}};
        l.uid = qui.uid;
        l.groupes = qui.groupes;
        return l;
    }

    // Mounts bindfs with `options` on the run's folder, showing `dessous`;
    // why it cannot, or nothing.
    std::string monter_bindfs(const std::string& options)
    {
        fs::create_directory(dessous);
        if (!commande("bindfs " + options + " " + cite(dessous) + " " + cite(dossier)))
            return "needs bindfs (package bindfs) and FUSE (/dev/fuse)";
        return "";
    }
};

// A file, as a case lays it: its owner, group and mode, and the entries
// that setfacl -m adds to its ACL.
struct pose {
    fichier f;
    const char* acl;
};

// Lays the file with those bytes; whether it could, ACL included.
bool poser(const fs::path& chemin, const std::string& octets, const pose& p)
{
    ecrire(chemin, octets);
    return donner(chemin, p.f)
           && (*p.acl == '\0' || commande("setfacl -m "s + p.acl + " " + cite(chemin)));
}

// ---- The reasons -------------------------------------------------------------

// Each refusal of the copy's rights names its own reason, as EXIT STATUS
// writes it, never what a call that did not fail left in errno; a call that
// fails keeps the system's message. The run is refused before anything is
// written: the old output stays as it was, and no file is left.
TEST_P(Lecteurs, EachRefusalOfTheRightsSaysItsOwnReason)
{
    if (const std::string raison = sans_utilisateurs(); !raison.empty())
        GTEST_SKIP() << raison;
    const utilisateur& membre = bruno;  // runs the tool in the project's folder
    struct cas {
        const char* bindfs;  // its options, where the folder is a bindfs mount
        fichier d;           // the folder's owner, group and mode
        utilisateur qui;     // who runs the tool
        pose entree;
        std::optional<pose> ancienne;
        const char* raison;
        const char* nom;
    };
    // clang-format off
    const cas table[] = {
        {"", {R, R, 0555}, lui, {{N, NG, 0600}, ""}, pose{{N, NG, 0644}, ""},
         "The old output is readable by someone who cannot read the input",
         "in place, an old output that others read, of a private input"},
        {"", {R, G, 02755}, membre, {{alice.uid, G, 0660}, ""}, pose{{membre.uid, G, 0664}, ""},
         "The old output is readable by someone who cannot read the input",
         "in a project's folder, a member's old output that others read"},
        {"", {R, R, 0555}, lui, {{N, NG, 0600}, ""}, pose{{carol.uid, carol.uid, 0666}, ""},
         "The old output's owner cannot read the input",
         "in place, an old output of a user who cannot read the input"},
        {"", {R, G, 02755}, membre, {{alice.uid, G, 0660}, ""},
         pose{{alice.uid, G, 0660}, "g:60010:rw"},
         "The old output belongs to another user, and its permissions cannot be changed",
         "in a project's folder, another member's old output, whose ACL must go"},
        {"", {R, R, 0555}, lui, {{N, NG, 0644}, "u:60005:r"}, pose{{carol.uid, carol.uid, 0666}, ""},
         "The old output belongs to another user, and its permissions cannot be changed",
         "in place, another user's old output, which must take the input's ACL"},
        {"--create-with-perms=0644 --chmod-ignore", {R, R, 0755}, racine, {{R, R, 0600}, ""},
         std::nullopt, "The file system did not keep the permissions it was given",
         "a file system that ignores the mode it is given"},
        {"--chmod-deny --create-with-perms=a+r", {R, R, 0755}, racine, {{R, R, 0600}, ""},
         std::nullopt,
         "The file system refused to set the mode, and the mode it kept gives read access to "
         "users who cannot read the input",
         "a file system that refuses every mode, and makes every file readable"},
        {"--create-for-user=60006 --create-for-group=60006", {R, R, 0755}, racine,
         {{R, R, 0600}, ""}, std::nullopt,
         "The file system gave the new file an owner who cannot read the input",
         "a file system that gives every new file an owner of its own, carol"},
        {"", {R, R, 0555}, lui, {{N, NG, 0644}, ""}, pose{{R, R, 0644}, ""},
         "Permission denied",
         "in place, an old output that the user cannot write: the call's own reason"},
    };
    // clang-format on
    std::string sans_bindfs;
    for (const cas& c : table) {
        SCOPED_TRACE(c.nom);
        const bool monte = *c.bindfs != '\0';
        const fs::path ici = monte ? dessous : dossier;
        if (monte && sans_bindfs.empty())
            sans_bindfs = monter_bindfs(c.bindfs);
        if (monte && !sans_bindfs.empty())
            continue;
        if (!poser(ici / "lettre.txt", texte, c.entree))
            GTEST_SKIP() << "needs setfacl (package acl) and a file system with ACLs";
        if (c.ancienne) {
            ASSERT_TRUE(poser(ici / "lettre.txt.tex", ancienne_copie, *c.ancienne));
        }
        ASSERT_TRUE(donner(ici, c.d));
        const resultat r = lancer(par(c.qui, dossier));
        ASSERT_EQ(chmod(ici.c_str(), 0755), 0);
        if (monte) {
            ASSERT_EQ(umount2(dossier.c_str(), 0), 0);
        }
        EXPECT_EQ(r.statut, 3);
        EXPECT_EQ(r.sortie, non_ecrit);
        EXPECT_EQ(r.erreurs, "unicode-escaper: lettre.txt.tex: "s + c.raison + "\n");
        std::set<std::string> noms{"lettre.txt"};
        if (c.ancienne) {
            noms.insert("lettre.txt.tex");
            EXPECT_EQ(lire(ici / "lettre.txt.tex"), ancienne_copie);
        }
        EXPECT_EQ(fichiers_de(ici), noms);
        fs::remove_all(ici);
        fs::create_directory(ici);
    }
    if (!sans_bindfs.empty())
        GTEST_SKIP() << "the other cases passed; those on bindfs " << sans_bindfs;
}

// ---- Who reads the copy ------------------------------------------------------

// A user, whether it reads the input, and whether the rule lets it read the
// copy: never where it could not read the input, and where it could unless
// the copy's own bits are narrower (a replaced output's, or those of a copy
// in another group than the input's).
struct lecture {
    utilisateur qui;
    bool entree;  // it reads the input, as the case lays it
    bool copie;   // the rule lets it read the copy
};

// The rule as the manual pages state it, read by the users it concerns:
// the mask of the input's ACL holds for every entry it names, in the copy
// as in the input; a member of the input's group, which may not read it, is
// refused however it is known (as the owner of an old output that root would
// give back); an input that root reads by its group and others' bits alone
// gives a copy that they read. Each user tries to open the input and the
// copy as itself.
TEST_P(Lecteurs, TheCopyIsReadByThoseTheRuleLetsReadTheInput)
{
    if (const std::string raison = sans_utilisateurs(); !raison.empty())
        GTEST_SKIP() << raison;
    struct cas {
        utilisateur qui;  // who runs the tool
        pose entree;
        std::optional<pose> ancienne;
        mode_t mode;  // the copy's, as the rule gives it
        std::vector<lecture> lecteurs;
        const char* nom;
    };
    // clang-format off
    const cas table[] = {
        {racine, {{R, R, 0600}, "u:60004:r,m::w"}, std::nullopt, 0600,
         {{bob, false, false}, {dave, false, false}},
         "a named user whose read the input's mask takes"},
        {racine, {{R, R, 0600}, "u:60004:r,g:60005:r,m::w"}, std::nullopt, 0600,
         {{bob, false, false}, {dave, false, false}},
         "a named user and group whose read the input's mask takes"},
        {racine, {{R, R, 0600}, "u:60004:r,m::r"}, std::nullopt, 0640,
         {{bob, true, true}, {dave, false, false}},
         "a named user that the mask lets read"},
        {racine, {{R, G, 0604}, ""}, pose{{bob.uid, bob.uid, 0640}, ""}, 0600,
         {{bob, false, false}, {dave, true, false}},
         "the owner of an old output, in the input's group, which may not read it"},
        {lui, {{N, G, 0604}, ""}, std::nullopt, 0600,
         {{bob, false, false}, {dave, true, false}},
         "a copy of nobody's, in nobody's group: the input's group is among its others"},
        {racine, {{R, R, 0044}, ""}, std::nullopt, 0044,
         {{emile, true, true}, {dave, true, true}, {lui, true, true}},
         "root's input that its group and others read, and its owner's bits do not"},
        {racine, {{R, R, 0640}, "g:60010:-"}, std::nullopt, 0640,
         {{bob, false, false}, {emile, true, true}},
         "a named group that may not read, among the input's group's readers"},
    };
    // clang-format on
    for (const cas& c : table) {
        SCOPED_TRACE(c.nom);
        ASSERT_EQ(chmod(dossier.c_str(), 0755), 0);
        fs::remove(entree);
        fs::remove(sortie);
        if (!poser(entree, texte, c.entree))
            GTEST_SKIP() << "needs setfacl (package acl) and a file system with ACLs";
        if (c.ancienne) {
            ASSERT_TRUE(poser(sortie, ancienne_copie, *c.ancienne));
        }
        if (c.qui.uid != R) {
            ASSERT_EQ(chmod(dossier.c_str(), 0777), 0);
        }
        const resultat r = lancer(par(c.qui, dossier));
        EXPECT_EQ(r.statut, 0) << r.erreurs;
        EXPECT_EQ(lire(sortie), copie);
        struct stat etat {};
        ASSERT_EQ(stat(sortie.c_str(), &etat), 0);
        EXPECT_EQ(etat.st_mode & 07777, c.mode) << std::oct << (etat.st_mode & 07777);
        for (const lecture& l : c.lecteurs) {
            SCOPED_TRACE(l.qui.nom);
            ASSERT_EQ(lit(l.qui, entree), l.entree ? 1 : 0) << "the input is not as the case says";
            EXPECT_EQ(lit(l.qui, sortie), l.copie ? 1 : 0);
        }
    }
}

// In place, the old output keeps its owner, group and bits: where a user
// whom the input refuses can read it (by its group, its others or its ACL),
// the run is refused before anything in it changes, since a descriptor
// that user holds on it would read the new text whatever its mode became.
// That user holds one through the run.
TEST_P(Lecteurs, InPlaceNobodyTheInputRefusesReadsTheNewText)
{
    if (const std::string raison = sans_utilisateurs(); !raison.empty())
        GTEST_SKIP() << raison;
    struct cas {
        pose entree;
        pose ancienne;
        const char* nom;
    };
    // clang-format off
    const cas table[] = {
        {{{N, NG, 0644}, "u:60006:-"}, {{N, carol.uid, 0640}, ""},
         "carol, whom the input's ACL refuses, reads the old output by its group"},
        {{{N, NG, 0644}, "u:60006:-"}, {{N, NG, 0604}, ""},
         "carol reads the old output as one of its others"},
        {{{N, NG, 0640}, ""}, {{N, NG, 0640}, "u:60006:r"},
         "carol reads the old output by its ACL"},
        {{{N, G, 0604}, ""}, {{N, NG, 0604}, ""},
         "bob, in the input's group, which may not read it, reads the old output as one of its "
         "others"},
    };
    // clang-format on
    for (const cas& c : table) {
        SCOPED_TRACE(c.nom);
        ASSERT_EQ(chmod(dossier.c_str(), 0755), 0);
        fs::remove(entree);
        fs::remove(sortie);
        if (!poser(entree, texte, c.entree))
            GTEST_SKIP() << "needs setfacl (package acl) and a file system with ACLs";
        ASSERT_TRUE(poser(sortie, ancienne_copie, c.ancienne));
        const utilisateur& qui = c.entree.f.g == G ? bob : carol;
        ASSERT_EQ(lit(qui, entree), 0) << "the input is not as the case says";
        lecteur_d_avant tenue(qui, sortie);
        ASSERT_TRUE(tenue.ouvert());
        ASSERT_EQ(chmod(dossier.c_str(), 0555), 0);
        const resultat r = lancer(par(lui, dossier));
        EXPECT_EQ(r.statut, 3);
        EXPECT_EQ(r.sortie, non_ecrit);
        EXPECT_EQ(r.erreurs, "unicode-escaper: lettre.txt.tex: The old output is readable by "
                             "someone who cannot read the input\n");
        EXPECT_EQ(tenue.lire_apres(), ancienne_copie) << "read through the held descriptor";
        EXPECT_EQ(lire(sortie), ancienne_copie);
    }
}

// ---- A link swapped at the open ---------------------------------------------

#if defined(__linux__) && defined(PTRACE_GET_SYSCALL_INFO)

// The path that an open-family call names, read from the traced process at
// the call's entry; empty for any other call.
std::string chemin_ouvert(pid_t pid, const __ptrace_syscall_info& appel)
{
    std::uint64_t adresse = 0;
    switch (appel.entry.nr) {
#ifdef SYS_open
    case SYS_open:
#endif
#ifdef SYS_creat
    case SYS_creat:
#endif
        adresse = appel.entry.args[0];
        break;
#ifdef SYS_openat2
    case SYS_openat2:
#endif
    case SYS_openat:
        adresse = appel.entry.args[1];
        break;
    default:
        return "";
    }
    std::string chemin;
    while (chemin.size() < 4096) {
        errno = 0;
        const long mot = ptrace(PTRACE_PEEKDATA, pid, adresse + chemin.size(), nullptr);
        if (errno != 0)
            break;
        char octets[sizeof mot];
        std::memcpy(octets, &mot, sizeof mot);
        for (const char octet : octets) {
            if (octet == '\0')
                return chemin;
            chemin += octet;
        }
    }
    return chemin;
}

// Runs `l` as root, traced, and calls `a_l_entree` at the entry of each of
// its system calls, before the system does anything of it. Its status is -3
// where the process cannot be traced here (an emulator, a sandbox). The
// sanitizers' leak check, which cannot run under a tracer, is left out.
resultat lancer_trace(const lancement& l,
                      const std::function<void(pid_t, const __ptrace_syscall_info&)>& a_l_entree)
{
    const std::string sortie = l.dossier.string() + ".sortie";
    const std::string erreurs = l.dossier.string() + ".erreurs";
    std::vector<char*> argv = vecteur_d_arguments(l.programme, l.arguments);
    const pid_t pid = fork();
    if (pid == 0) {
        umask(l.masque);
        const char* options = std::getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS", (std::string(options ? options : "") + ":detect_leaks=0").c_str(),
               1);
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0 && chdir(l.dossier.c_str()) == 0
            && std::freopen(sortie.c_str(), "w", stdout)
            && std::freopen(erreurs.c_str(), "w", stderr))
            execv(argv[0], argv.data());
        _exit(127);
    }
    int etat = 0;
    // The first stop is the exec's; a child that could not be traced ends.
    const bool trace =
        waitpid(pid, &etat, 0) == pid && WIFSTOPPED(etat)
        && ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) == 0;
    int signal = 0;
    while (trace && ptrace(PTRACE_SYSCALL, pid, nullptr, signal) == 0
           && waitpid(pid, &etat, 0) == pid && WIFSTOPPED(etat)) {
        signal = 0;
        if (WSTOPSIG(etat) != (SIGTRAP | 0x80)) {
            signal = WSTOPSIG(etat);  // delivered as it came
            continue;
        }
        __ptrace_syscall_info appel{};
        if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof appel, &appel) > 0
            && appel.op == PTRACE_SYSCALL_INFO_ENTRY)
            a_l_entree(pid, appel);
    }
    if (!trace) {
        kill(pid, SIGKILL);
        waitpid(pid, &etat, 0);
    }
    resultat r{!trace ? -3 : WIFEXITED(etat) ? WEXITSTATUS(etat) : -1, lire(sortie), lire(erreurs)};
    fs::remove(sortie);
    fs::remove(erreurs);
    return r;
}

#endif

// Root's link at the output path leads to root's FIFO, which a reader holds
// open; just as the run opens the output by its name, another user's link to
// that user's FIFO, which that user reads, takes its place. The run writes
// to root's FIFO or is refused (status 3); nothing goes through the other
// user's link. The swap is made where the system has not yet looked the
// name up: at the entry of the run's first open-family call that names the
// output, the run stopped there by a tracer.
TEST_P(Lecteurs, ALinkSwappedJustBeforeTheOpenIsNotWrittenThrough)
{
#if defined(__linux__) && defined(PTRACE_GET_SYSCALL_INFO)
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to plant another user's link and FIFO";
    // nobody's folder, open to all, as /tmp: the system lets root follow
    // nobody's links there.
    ASSERT_TRUE(donner(dossier, {N, NG, 01777}));
    ecrire(entree, texte);
    const fs::path a_root = dossier / "tube";
    const fs::path a_lui = dossier / "tube-de-nobody";
    const fs::path plante = dossier / "plante";
    ASSERT_EQ(mkfifo(a_root.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(a_lui.c_str(), 0666), 0);
    ASSERT_EQ(chown(a_lui.c_str(), N, NG), 0);
    fs::create_symlink("tube", sortie);
    fs::create_symlink("tube-de-nobody", plante);
    ASSERT_EQ(lchown(plante.c_str(), N, NG), 0);
    const int lit_root = open(a_root.c_str(), O_RDONLY | O_NONBLOCK);
    const int lit_lui = open(a_lui.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(lit_root, 0);
    ASSERT_GE(lit_lui, 0);
    bool echange = false;
    const resultat r = lancer_trace(
        {programme(), dossier, {"lettre.txt"}}, [&](pid_t pid, const __ptrace_syscall_info& appel) {
            if (!echange && fs::path(chemin_ouvert(pid, appel)).filename() == "lettre.txt.tex")
                echange = rename(plante.c_str(), sortie.c_str()) == 0;
        });
    const auto vider = [](int fd) {
        char tampon[256];
        const ssize_t n = read(fd, tampon, sizeof tampon);
        close(fd);
        return std::string(tampon, n > 0 ? static_cast<std::size_t>(n) : 0);
    };
    const std::string recu_root = vider(lit_root);
    const std::string recu_lui = vider(lit_lui);
    if (r.statut == -3)
        GTEST_SKIP() << "the run cannot be traced here (ptrace)";
    EXPECT_TRUE(echange) << "no open named the output: nothing was swapped";
    EXPECT_EQ(recu_lui, "") << "written through the other user's link";
    EXPECT_TRUE(r.statut == 3 || r.statut == 0) << r.statut;
    EXPECT_EQ(r.sortie, r.statut == 0 ? "" : non_ecrit);
    EXPECT_EQ(recu_root, r.statut == 0 ? copie : "");
#else
    GTEST_SKIP() << "needs ptrace's PTRACE_GET_SYSCALL_INFO (Linux 5.3)";
#endif
}

const construction les_constructions[] = {
    {"unnamed", DOSSIER_PROGRAMMES},
    {"named", DOSSIER_NOMMES},
};

INSTANTIATE_TEST_SUITE_P(LesDeux, Lecteurs, ::testing::ValuesIn(les_constructions),
                         [](const ::testing::TestParamInfo<construction>& info) {
                             return std::string(info.param.nom);
                         });

}  // namespace
