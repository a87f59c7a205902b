// The tools as the shell meets them, in one table: for each case, the
// arguments, what standard input and standard output are, the locale and a
// limit on memory; then the exit status, the exact standard output and
// errors, and every name left in the folder with its bytes. The table runs
// for every tool, as built and with named temporary files; then the filter
// form against the file form on random inputs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <linux/fs.h>
#include <poll.h>
#include <sys/ioctl.h>

#include <cctype>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "avertissement.h"
#include "hasard.h"
#include "lanceur.h"
#include "outils_liste.h"
#include "sens.h"

using namespace std::string_literals;

namespace {

const std::string manque = "Il manque le nom du fichier\n";
const std::string inexistant = "Le fichier source est inexistant\n";
const std::string non_ecrit = "Le fichier image ne peut etre ecrit\n";
const std::string l_entree = "The output is the input, or leads to it";

// A folder, where the table says what the folder holds.
const std::string un_dossier = "(a folder)";
const std::string un_fichier_special = "(a pipe, a device or a socket)";

// Standard input: nothing (/dev/null), the test's file `texte` (as after
// "<"), a pipe that the test fills with it (as after "|"), a closed
// descriptor, a folder, a file open for writing only (as after "0>>"), which
// every read refuses, a terminal on which `texte` is typed, then Ctrl-D.
enum class entree { vide, fichier, tube, fermee, dossier, ecriture_seule, terminal };

// Standard output: a file the test reads, a closed descriptor, /dev/full, a
// pipe whose reader is gone, the very file of standard input (as after
// "< f >> f").
enum class sortie { fichier, fermee, pleine, tube_sans_lecteur, l_entree };

// A case: how the run starts, then what it must give. Made by naming it
// and its arguments, then saying what differs from a run in an empty folder
// with nothing on standard input, a file on standard output, no locale,
// that ends with status 0, prints nothing and leaves the folder as it was.
struct cas {
    std::string nom;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> avant = {};  // the folder's names and bytes before the run
    entree e = entree::vide;
    std::string texte = {};  // what standard input holds
    sortie s = sortie::fichier;
    std::map<std::string, std::string> locale = {};  // of LC_ALL, LC_MESSAGES and LANG
    bool sigpipe_ignore = false;
    int statut = 0;  // the exit status, or -1 where a signal ends the run
    int signal = 0;  // the signal that ends it
    std::string sortie_attendue = {};
    std::string erreurs = {};
    std::map<std::string, std::string> apres = {};  // the folder's names and bytes after it
    const char* aide =
        nullptr;  // the help's first words, for --help, whose text is checked in part

    cas& dans(const std::map<std::string, std::string>& noms)
    {
        avant = apres = noms;
        return *this;
    }
    cas& lisant(entree quoi, const std::string& octets = {})
    {
        e = quoi;
        texte = octets;
        return *this;
    }
    cas& ecrivant(sortie ou)
    {
        s = ou;
        return *this;
    }
    cas& en(const std::map<std::string, std::string>& variables)
    {
        locale = variables;
        return *this;
    }
    cas& sans_sigpipe()
    {
        sigpipe_ignore = true;
        return *this;
    }
    cas& finit(int code, const std::string& sur_la_sortie, const std::string& sur_les_erreurs = {})
    {
        statut = code;
        sortie_attendue = sur_la_sortie;
        erreurs = sur_les_erreurs;
        return *this;
    }
    cas& tue_par(int numero)
    {
        statut = -1;
        signal = numero;
        return *this;
    }
    cas& laisse(const std::map<std::string, std::string>& noms)
    {
        apres = noms;
        return *this;
    }
    cas& aide_commencant_par(const char* debut)
    {
        aide = debut;
        return *this;
    }
};

struct issue {
    int statut;
    int signal;
    std::string sortie;
    std::string erreurs;
    std::map<std::string, std::string> dossier;
};

// The folder's names, each with its bytes, or what it is where it holds
// none to read: a pipe is not opened, which would wait for a writer.
std::map<std::string, std::string> contenu_de(const fs::path& dossier)
{
    std::map<std::string, std::string> contenu;
    for (const auto& e : fs::directory_iterator(dossier))
        contenu[e.path().filename().string()] = e.is_directory()      ? un_dossier
                                                : e.is_regular_file() ? lire(e.path())
                                                                      : un_fichier_special;
    return contenu;
}

void mettre_en_place(const fs::path& dossier, const std::map<std::string, std::string>& avant)
{
    for (const auto& [nom, octets] : avant) {
        if (octets == un_dossier)
            fs::create_directory(dossier / nom);
        else
            ecrire(dossier / nom, octets);
    }
}

// Puts `fd` at `cible` in the child; false where it cannot.
bool placer(int fd, int cible)
{
    if (fd < 0 || dup2(fd, cible) < 0)
        return false;
    if (fd != cible)
        close(fd);
    return true;
}

// The child's standard input and output as the case says; the pipes are
// the parent's, made before the fork.
bool preparer_les_flux(const cas& c, const std::string& fichier_entree,
                       const std::string& fichier_sortie, const int tube[2], int sans_lecteur,
                       int terminal)
{
    switch (c.e) {
    case entree::vide:
        if (!placer(open("/dev/null", O_RDONLY), STDIN_FILENO))
            return false;
        break;
    case entree::fichier:
        if (!placer(open(fichier_entree.c_str(), O_RDONLY), STDIN_FILENO))
            return false;
        break;
    case entree::tube:
        close(tube[1]);
        if (!placer(tube[0], STDIN_FILENO))
            return false;
        break;
    case entree::fermee:
        close(STDIN_FILENO);
        break;
    case entree::dossier:
        if (!placer(open(".", O_RDONLY | O_DIRECTORY), STDIN_FILENO))
            return false;
        break;
    case entree::ecriture_seule:
        if (!placer(open(fichier_entree.c_str(), O_WRONLY | O_APPEND), STDIN_FILENO))
            return false;
        break;
    case entree::terminal:
        if (!placer(terminal, STDIN_FILENO))
            return false;
        break;
    }
    switch (c.s) {
    case sortie::fichier:
        return placer(open(fichier_sortie.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
                      STDOUT_FILENO);
    case sortie::fermee:
        close(STDOUT_FILENO);
        return true;
    case sortie::pleine:
        return placer(open("/dev/full", O_WRONLY), STDOUT_FILENO);
    case sortie::tube_sans_lecteur:
        return placer(sans_lecteur, STDOUT_FILENO);
    case sortie::l_entree:
        return placer(open(fichier_entree.c_str(), O_WRONLY | O_APPEND), STDOUT_FILENO);
    }
    return false;
}

// Runs `programme` as the case says, in `dossier`, with an address space of
// `memoire` bytes where that is not 0.
issue lancer_cas(const std::string& programme, const fs::path& dossier, const cas& c,
                 rlim_t memoire)
{
    const std::string fichier_entree = dossier.string() + ".entree";
    const std::string fichier_sortie = dossier.string() + ".sortie";
    const std::string fichier_erreurs = dossier.string() + ".erreurs";
    ecrire(fichier_entree, c.texte);
    int tube[2] = {-1, -1};
    int sans_lecteur[2] = {-1, -1};
    if (c.e == entree::tube && pipe(tube) != 0)
        std::abort();
    // The reader is gone before the program starts: its first write fails.
    if (c.s == sortie::tube_sans_lecteur) {
        if (pipe(sans_lecteur) != 0)
            std::abort();
        close(sans_lecteur[0]);
    }
    // The terminal's side that the program reads is open before the test
    // types, so that nothing typed is lost.
    int maitre = -1;
    int esclave = -1;
    if (c.e == entree::terminal) {
        maitre = posix_openpt(O_RDWR | O_NOCTTY);
        if (maitre < 0 || grantpt(maitre) != 0 || unlockpt(maitre) != 0)
            std::abort();
        esclave = open(ptsname(maitre), O_RDONLY | O_NOCTTY);
        if (esclave < 0)
            std::abort();
    }
    std::vector<char*> argv = vecteur_d_arguments(programme, c.arguments);

    const pid_t pid = fork();
    if (pid == 0) {
        const struct rlimit sans_core {
        };
        setrlimit(RLIMIT_CORE, &sans_core);
        umask(022);
        for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
            unsetenv(variable);
        for (const auto& [variable, valeur] : c.locale)
            setenv(variable.c_str(), valeur.c_str(), 1);
        signal(SIGPIPE, c.sigpipe_ignore ? SIG_IGN : SIG_DFL);
        const struct rlimit limite {
            memoire, memoire
        };
        if (chdir(dossier.c_str()) == 0
            && placer(open(fichier_erreurs.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
                      STDERR_FILENO)
            && (maitre < 0 || close(maitre) == 0)
            && preparer_les_flux(c, fichier_entree, fichier_sortie, tube, sans_lecteur[1], esclave)
            && (memoire == 0 || setrlimit(RLIMIT_AS, &limite) == 0))
            execv(argv[0], argv.data());
        _exit(127);
    }
    if (c.s == sortie::tube_sans_lecteur)
        close(sans_lecteur[1]);
    if (c.e == entree::terminal) {
        close(esclave);
        // The line, then Ctrl-D at the start of the next, which ends the
        // input as a terminal ends it.
        const std::string tape = c.texte + "\x04";
        if (write(maitre, tape.data(), tape.size()) != static_cast<ssize_t>(tape.size()))
            std::abort();
    }
    std::thread remplir;
    if (c.e == entree::tube) {
        close(tube[0]);
        remplir = std::thread([&] {
            // A program that stops reading ends the filling, with EPIPE:
            // SIGPIPE, sent to this thread, is held and dropped with it.
            sigset_t tube_ferme;
            sigemptyset(&tube_ferme);
            sigaddset(&tube_ferme, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &tube_ferme, nullptr);
            for (std::size_t fait = 0; fait < c.texte.size();) {
                const ssize_t ecrits = write(tube[1], c.texte.data() + fait, c.texte.size() - fait);
                if (ecrits <= 0)
                    break;
                fait += static_cast<std::size_t>(ecrits);
            }
            close(tube[1]);
        });
    }
    int etat = 0;
    waitpid(pid, &etat, 0);
    if (remplir.joinable())
        remplir.join();
    if (maitre >= 0)
        close(maitre);
    issue r{WIFEXITED(etat) ? WEXITSTATUS(etat) : -1, WIFSIGNALED(etat) ? WTERMSIG(etat) : 0,
            lire(fichier_sortie), lire(fichier_erreurs), contenu_de(dossier)};
    if (c.s == sortie::l_entree)
        r.sortie = lire(fichier_entree).substr(c.texte.size());
    for (const std::string& f : {fichier_entree, fichier_sortie, fichier_erreurs})
        fs::remove(f);
    return r;
}

struct outil {
    const char* nom;
    sens s;
    const char* extension;
    const char* dossier;  // the folder of the programs: as built, or with named temporary files
};

void PrintTo(const outil& o, std::ostream* flux)
{
    *flux << o.dossier << "/" << o.nom;
}

class Interface : public ::testing::TestWithParam<outil> {
  protected:
    fs::path dossier = creer_dossier();

    void TearDown() override { fs::remove_all(dossier); }

    std::string programme() const { return GetParam().dossier + "/"s + GetParam().nom; }
    std::string nom() const { return GetParam().nom; }
    std::string sortie_de(const std::string& chemin) const { return chemin + GetParam().extension; }

    // The line that a run that converted `octets`, read from `chemin`,
    // writes on standard error.
    std::string averti(const std::string& chemin, const std::string& octets) const
    {
        return avertissement::ligne(nom(), chemin, GetParam().s, octets);
    }

    // What the file form writes for `octets`, in a folder of its own.
    std::string converti(const std::string& octets) const
    {
        const fs::path ailleurs = creer_dossier();
        ecrire(ailleurs / "texte", octets);
        const resultat r = lancer({programme(), ailleurs, {"texte"}});
        EXPECT_EQ(r.statut, 0) << r.sortie << r.erreurs;
        std::string copie = lire(ailleurs / sortie_de("texte"));
        fs::remove_all(ailleurs);
        return copie;
    }

    // The smallest address space, to 64 KiB, in which the tool starts and
    // prints its version, found by halving.
    rlim_t taille_au_demarrage() const
    {
        const cas version{"--version", {"--version"}};
        rlim_t trop_peu = 0;
        rlim_t assez = rlim_t{1} << 30;
        while (assez - trop_peu > 64 * 1024) {
            const rlim_t milieu = trop_peu + (assez - trop_peu) / 2;
            const issue r = lancer_cas(programme(), dossier, version, milieu);
            (r.statut == 0 ? assez : trop_peu) = milieu;
        }
        return assez;
    }

    void verifier(const cas& c, rlim_t memoire = 0)
    {
        SCOPED_TRACE(c.nom);
        for (const auto& [nom, octets] : contenu_de(dossier))
            fs::remove_all(dossier / nom);
        mettre_en_place(dossier, c.avant);
        const issue r = lancer_cas(programme(), dossier, c, memoire);
        EXPECT_EQ(r.statut, c.statut);
        EXPECT_EQ(r.signal, c.signal);
        if (c.aide == nullptr) {
            EXPECT_EQ(r.sortie, c.sortie_attendue);
        } else {
            // The help, in its language: its first line, the three lines
            // that scripts read, and where the manual is.
            EXPECT_EQ(r.sortie.rfind(c.aide, 0), 0u) << r.sortie;
            for (const std::string& ligne : {manque, inexistant, non_ecrit, " man " + nom() + "\n"})
                EXPECT_NE(r.sortie.find(ligne.substr(0, ligne.size() - 1)), std::string::npos)
                    << ligne;
        }
        EXPECT_EQ(r.erreurs, c.erreurs);
        EXPECT_EQ(r.dossier, c.apres);
    }

    // The cases of the table, for this tool.
    std::vector<cas> la_table() const
    {
        const std::string t = nom() + ": ";
        const std::string essayer = "Try '" + nom() + " --help'\n";
        const std::string texte = "Ch\xC3\xA8re \\'El\\`ene, na\xC3\xAF"
                                  "f \xE9t\xE9 {\\pounds}\n";
        const std::string copie = converti(texte);
        const std::string simple = "Bonjour.\n";  // what every tool writes as it reads it
        const std::map<std::string, std::string> lettre{{"lettre.txt", texte}};
        const std::string sortie_lettre = sortie_de("lettre.txt");
        const std::string version = nom() + " (convertisseurs) " VERSION_OUTILS "\n";
        const std::map<std::string, std::string> tiret{{"-", simple}};
        const std::map<std::string, std::string> dossier_notes{{"notes.txt", un_dossier}};
        const std::map<std::string, std::string> sortie_dossier{{"lettre.txt", texte},
                                                                {sortie_lettre, un_dossier}};
        const std::map<std::string, std::string> fr{{"LANG", "fr_FR.UTF-8"}};
        return {
            cas{"no argument", {}}.finit(1, manque, t + "no file named\n" + essayer),
            cas{"two files", {"lettre.txt", "lettre.txt"}}.dans(lettre).finit(
                1, manque, t + "one file at a time\n" + essayer),
            cas{"-- and no file", {"--"}}.finit(1, manque, t + "no file named\n" + essayer),
            cas{"-- and two files", {"--", "lettre.txt", "-"}}.dans(lettre).finit(
                1, manque, t + "one file at a time\n" + essayer),
            cas{"- reads a file on standard input", {"-"}}
                .lisant(entree::fichier, texte)
                .finit(0, copie, averti("standard input", texte)),
            cas{"- reads a pipe", {"-"}}
                .lisant(entree::tube, texte)
                .finit(0, copie, averti("standard input", texte)),
            cas{"- reads nothing", {"-"}}.finit(0, converti("")),
            cas{"- with standard input closed", {"-"}}
                .lisant(entree::fermee)
                .finit(2, "", inexistant + t + "standard input: Bad file descriptor\n"),
            cas{"- with a folder on standard input", {"-"}}
                .lisant(entree::dossier)
                .finit(2, "", inexistant + t + "standard input: Is a directory\n"),
            cas{"- with a read error", {"-"}}
                .lisant(entree::ecriture_seule, texte)
                .finit(2, "", inexistant + t + "standard input: Bad file descriptor\n"),
            cas{"- into a full device", {"-"}}
                .lisant(entree::fichier, texte)
                .ecrivant(sortie::pleine)
                .finit(3, "", non_ecrit + t + "standard output: No space left on device\n"),
            cas{"- with standard output closed", {"-"}}
                .lisant(entree::fichier, texte)
                .ecrivant(sortie::fermee)
                .finit(3, "", non_ecrit + t + "standard output: Bad file descriptor\n"),
            cas{"- into a pipe whose reader is gone", {"-"}}
                .lisant(entree::fichier, texte)
                .ecrivant(sortie::tube_sans_lecteur)
                .tue_par(SIGPIPE),
            cas{"- into a pipe whose reader is gone, SIGPIPE ignored", {"-"}}
                .lisant(entree::fichier, texte)
                .ecrivant(sortie::tube_sans_lecteur)
                .sans_sigpipe()
                .finit(3, ""),
            cas{"- into the file it reads", {"-"}}
                .lisant(entree::fichier, texte)
                .ecrivant(sortie::l_entree)
                .finit(3, "", non_ecrit + t + "standard output: " + l_entree + "\n"),
            cas{"-- then -", {"--", "-"}}.dans(tiret).laisse(
                {{"-", simple}, {sortie_de("-"), simple}}),
            cas{"./-", {"./-"}}.dans(tiret).laisse({{"-", simple}, {sortie_de("-"), simple}}),
            cas{"-- then --help", {"--", "--help"}}
                .dans({{"--help", simple}})
                .laisse({{"--help", simple}, {sortie_de("--help"), simple}}),
            cas{"--help", {"--help"}}.aide_commencant_par("Usage: "),
            cas{"--help, LANG French", {"--help"}}.en(fr).aide_commencant_par("Usage : "),
            cas{"--help, LC_MESSAGES French over LANG", {"--help"}}
                .en({{"LC_MESSAGES", "fr"}, {"LANG", "en_US.UTF-8"}})
                .aide_commencant_par("Usage : "),
            cas{"--help, LC_ALL over LC_MESSAGES", {"--help"}}
                .en({{"LC_ALL", "C"}, {"LC_MESSAGES", "fr_CA.UTF-8"}})
                .aide_commencant_par("Usage: "),
            cas{"--help, LC_ALL empty", {"--help"}}
                .en({{"LC_ALL", ""}, {"LANG", "fr_BE@euro"}})
                .aide_commencant_par("Usage : "),
            cas{"--help, a language that is not French but starts with fr", {"--help"}}
                .en({{"LANG", "fry_NL"}})
                .aide_commencant_par("Usage: "),
            cas{"--help into a full device", {"--help"}}
                .ecrivant(sortie::pleine)
                .finit(3, "", non_ecrit + t + "standard output: No space left on device\n"),
            cas{"--version", {"--version"}}.finit(0, version),
            cas{"an option it does not know is a path", {"-x"}}.finit(
                2, inexistant, t + "-x: No such file or directory\n"),
            cas{"a missing file", {"absent.txt"}}.finit(
                2, inexistant, t + "absent.txt: No such file or directory\n"),
            cas{"a missing file whose name holds a line end and a backslash", {"a\nb\\c"}}.finit(
                2, inexistant, t + "a\\x0Ab\\\\c: No such file or directory\n"),
            cas{"a missing file whose name holds C1 controls, DEL and UTF-8",
                {"a\x9B"
                 "b\xC2\x9B"
                 "c\x7F"
                 "d\xC2\x85\xC2\xA0\xE2\x82\xAC\xE9"}}
                .finit(2, inexistant,
                       t
                           + "a\\x9Bb\\xC2\\x9Bc\\x7Fd\\xC2\\x85\xC2\xA0\xE2\x82\xAC\xE9"
                             ": No such file or directory\n"),
            cas{"C1 controls that no well-formed UTF-8 character holds",
                {"\xC0\x9B\xE0\x80\x9B\xED\xA0\x80"}}
                .finit(2, inexistant,
                       t + "\xC0\\x9B\xE0\\x80\\x9B\xED\xA0\\x80: No such file or directory\n"),
            cas{"a missing file, standard output a pipe whose reader is gone", {"absent.txt"}}
                .ecrivant(sortie::tube_sans_lecteur)
                .finit(2, "", t + "absent.txt: No such file or directory\n"),
            cas{"the same, SIGPIPE ignored", {"absent.txt"}}
                .ecrivant(sortie::tube_sans_lecteur)
                .sans_sigpipe()
                .finit(2, "", t + "absent.txt: No such file or directory\n"),
            cas{"an output that is a folder, standard output a pipe whose reader is gone",
                {"lettre.txt"}}
                .dans(sortie_dossier)
                .ecrivant(sortie::tube_sans_lecteur)
                .finit(3, "", t + sortie_lettre + ": Is a directory\n"),
            cas{"two files, standard output a pipe whose reader is gone", {"a", "b"}}
                .ecrivant(sortie::tube_sans_lecteur)
                .finit(1, "", t + "one file at a time\n" + essayer),
            cas{"a folder", {"notes.txt"}}
                .dans(dossier_notes)
                .finit(2, inexistant, t + "notes.txt: Is a directory\n"),
            cas{"an output that is a folder", {"lettre.txt"}}
                .dans(sortie_dossier)
                .finit(3, non_ecrit, t + sortie_lettre + ": Is a directory\n"),
            cas{"a file", {"lettre.txt"}}
                .dans(lettre)
                .laisse({{"lettre.txt", texte}, {sortie_lettre, copie}})
                .finit(0, "", averti("lettre.txt", texte)),
        };
    }
};

TEST_P(Interface, EveryCaseOfTheTable)
{
    for (const cas& c : la_table())
        verifier(c);
}

// A terminal on standard input, read as cat reads it: to the end of file
// that Ctrl-D at the start of a line gives.
TEST_P(Interface, ATerminalIsReadToItsEndOfFile)
{
    const int essai = posix_openpt(O_RDWR | O_NOCTTY);
    if (essai < 0)
        GTEST_SKIP() << "no pseudo-terminal here (/dev/ptmx): " << std::strerror(errno);
    close(essai);
    const std::string ligne = "Ch\xC3\xA8re \\'El\\`ene, \xE9t\xE9\n";
    verifier(cas{"- reads a terminal", {"-"}}
                 .lisant(entree::terminal, ligne)
                 .finit(0, converti(ligne), averti("standard input", ligne)));
}

// What the run writes on standard error, write by write: standard error is
// a pipe in packet mode, each of whose reads returns what one write wrote.
// Standard input is `entree` (a descriptor of the test's, or /dev/null),
// standard output /dev/null. Empty, with *possible false, where the system
// has no such pipe.
std::vector<std::string> ecritures_sur_les_erreurs(const std::string& programme,
                                                   const fs::path& dossier,
                                                   const std::vector<std::string>& arguments,
                                                   bool lit_un_dossier, bool* possible)
{
    int paquets[2];
    *possible = pipe2(paquets, O_DIRECT | O_CLOEXEC) == 0;
    if (!*possible)
        return {};
    std::vector<char*> argv = vecteur_d_arguments(programme, arguments);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dossier.c_str()) == 0
            && placer(lit_un_dossier ? open(".", O_RDONLY | O_DIRECTORY)
                                     : open("/dev/null", O_RDONLY),
                      STDIN_FILENO)
            && placer(open("/dev/null", O_WRONLY), STDOUT_FILENO)
            && dup2(paquets[1], STDERR_FILENO) == STDERR_FILENO)
            execv(argv[0], argv.data());
        _exit(127);
    }
    close(paquets[1]);
    std::vector<std::string> ecritures;
    std::vector<char> tampon(1 << 16);
    for (ssize_t lus; (lus = read(paquets[0], tampon.data(), tampon.size())) > 0;)
        ecritures.emplace_back(tampon.data(), static_cast<std::size_t>(lus));
    close(paquets[0]);
    waitpid(pid, nullptr, 0);
    return ecritures;
}

// Each line on standard error comes in one write, as long as a pipe takes
// it at once, so that the lines of runs side by side (xargs -P) never mix;
// a longer one in pieces of that size. The arguments' refusal is one write
// of its two lines.
TEST_P(Interface, EachLineOfStandardErrorIsOneWrite)
{
    const std::string t = nom() + ": ";
    // A path whose line, its escapes written out, just fits.
    std::string long_chemin = "fin";
    std::string echappe = "fin";
    while (echappe.size() < PIPE_BUF - 100) {
        long_chemin = "r\xC3\xA9pertoire\x1B/" + long_chemin;
        echappe = "r\xC3\xA9pertoire\\x1B/" + echappe;
    }
    std::string trop_long;
    while (trop_long.size() < 3 * PIPE_BUF)
        trop_long += "a/";
    struct attendu {
        std::vector<std::string> arguments;
        bool lit_un_dossier;
        std::vector<std::string> ecritures;
    };
    const attendu cas[] = {
        {{long_chemin}, false, {t + echappe + ": No such file or directory\n"}},
        {{"-"}, true, {inexistant, t + "standard input: Is a directory\n"}},
        {{}, false, {t + "no file named\nTry '" + nom() + " --help'\n"}},
    };
    for (const attendu& a : cas) {
        bool possible = false;
        const std::vector<std::string> ecritures = ecritures_sur_les_erreurs(
            programme(), dossier, a.arguments, a.lit_un_dossier, &possible);
        if (!possible)
            GTEST_SKIP() << "no pipe in packet mode here (O_DIRECT): " << std::strerror(errno);
        ASSERT_EQ(ecritures.size(), a.ecritures.size());
        EXPECT_EQ(ecritures, a.ecritures);
    }
    bool possible = false;
    const std::vector<std::string> morceaux =
        ecritures_sur_les_erreurs(programme(), dossier, {trop_long}, false, &possible);
    std::string ligne;
    for (const std::string& m : morceaux) {
        EXPECT_LE(m.size(), std::size_t{PIPE_BUF});
        ligne += m;
    }
    EXPECT_EQ(ligne, t + trop_long + ": No such file or directory\n");
    EXPECT_LE(morceaux.size(), ligne.size() / PIPE_BUF + 1);
}

// The filter form writes what it has converted whenever its input has no
// more for now, as `tail -f journal | tool -` needs: a line written into
// the pipe comes out while the pipe stays open. poll's wait is a bound
// past which the run has failed, not a measure.
TEST_P(Interface, TheFilterFormWritesEachLineOnceItIsRead)
{
    const std::string lignes[] = {
        "Ch\xC3\xA8re \\'El\\`ene, na\xC3\xAF"
        "f \xE9t\xE9 {\\pounds}\n",
        "\\`a bient\\^ot, \xC3\xA0 bient\xC3\xB4t, \xE0 bient\xF4t\n",
    };
    int amont[2];
    int aval[2];
    ASSERT_EQ(pipe2(amont, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(aval, O_CLOEXEC), 0);
    const std::string p = programme();
    const pid_t pid = fork();
    if (pid == 0) {
        if (dup2(amont[0], STDIN_FILENO) == STDIN_FILENO
            && dup2(aval[1], STDOUT_FILENO) == STDOUT_FILENO)
            execl(p.c_str(), p.c_str(), "-", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(amont[0]);
    close(aval[1]);
    std::string lu;
    std::string attendu;
    for (const std::string& ligne : lignes) {
        SCOPED_TRACE(ligne);
        ASSERT_EQ(write(amont[1], ligne.data(), ligne.size()), static_cast<ssize_t>(ligne.size()));
        attendu += converti(ligne);
        while (lu.size() < attendu.size()) {
            struct pollfd attente {
                aval[0], POLLIN, 0
            };
            ASSERT_EQ(poll(&attente, 1, 10000), 1)
                << "nothing came out of " << lu.size() << " bytes of " << attendu.size();
            char tampon[4096];
            const ssize_t n = read(aval[0], tampon, sizeof tampon);
            ASSERT_GT(n, 0);
            lu.append(tampon, static_cast<std::size_t>(n));
        }
        EXPECT_EQ(lu, attendu);
    }
    close(amont[1]);
    char reste[64];
    EXPECT_EQ(read(aval[0], reste, sizeof reste), 0);
    close(aval[0]);
    int etat = 0;
    waitpid(pid, &etat, 0);
    EXPECT_TRUE(WIFEXITED(etat) && WEXITSTATUS(etat) == 0) << etat;
}

// An output that leads back to the input, which the table's folders cannot
// hold: a link to it, and a second name of it.
TEST_P(Interface, AnOutputThatLeadsBackToTheInput)
{
    const std::string t = nom() + ": ";
    for (const bool dur : {false, true}) {
        SCOPED_TRACE(dur ? "a hard link" : "a symbolic link");
        for (const auto& [nom, octets] : contenu_de(dossier))
            fs::remove_all(dossier / nom);
        ecrire(dossier / "lettre.txt", "Bonjour.\n");
        if (dur)
            fs::create_hard_link(dossier / "lettre.txt", dossier / sortie_de("lettre.txt"));
        else
            fs::create_symlink("lettre.txt", dossier / sortie_de("lettre.txt"));
        const issue r = lancer_cas(programme(), dossier, cas{"", {"lettre.txt"}}, 0);
        EXPECT_EQ(r.statut, 3);
        EXPECT_EQ(r.sortie, non_ecrit);
        EXPECT_EQ(r.erreurs, t + sortie_de("lettre.txt") + ": " + l_entree + "\n");
        EXPECT_EQ(lire(dossier / "lettre.txt"), "Bonjour.\n");
        EXPECT_EQ(fichiers_de(dossier),
                  (std::set<std::string>{"lettre.txt", sortie_de("lettre.txt")}));
    }
}

// The reasons of this program's own that need root to set up: another
// user's pipe at the output path, another user's link to a device, and a
// folder that takes new names but
// lets none go (chattr +a) with no output in it to convert in place.
TEST_P(Interface, ReasonsWhereNoCallFailed)
{
    if (geteuid() != 0)
        GTEST_SKIP()
            << "needs root to give a pipe to another user and to make a folder append-only";
    const std::string t = nom() + ": ";
    ecrire(dossier / "lettre.txt", "Bonjour.\n");

    const fs::path tube = dossier / sortie_de("lettre.txt");
    ASSERT_EQ(mkfifo(tube.c_str(), 0666), 0);
    ASSERT_EQ(chown(tube.c_str(), uid_nobody, gid_nogroup), 0);
    issue r = lancer_cas(programme(), dossier, cas{"", {"lettre.txt"}}, 0);
    EXPECT_EQ(r.statut, 3);
    EXPECT_EQ(r.sortie, non_ecrit);
    EXPECT_EQ(r.erreurs,
              t + sortie_de("lettre.txt") + ": A pipe or a device owned by another user\n");
    fs::remove(tube);

    fs::create_symlink("/dev/null", tube);
    ASSERT_EQ(lchown(tube.c_str(), uid_nobody, gid_nogroup), 0);
    r = lancer_cas(programme(), dossier, cas{"", {"lettre.txt"}}, 0);
    EXPECT_EQ(r.statut, 3);
    EXPECT_EQ(r.sortie, non_ecrit);
    EXPECT_EQ(r.erreurs, t + sortie_de("lettre.txt")
                             + ": A link owned by another user on the way to a pipe or a device\n");
    fs::remove(tube);

    const fs::path ferme = dossier / "ferme";
    fs::create_directory(ferme);
    ecrire(ferme / "lettre.txt", "Bonjour.\n");
    const int fd = open(ferme.c_str(), O_RDONLY | O_DIRECTORY);
    int drapeaux = 0;
    const bool ajout_seul =
        fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &drapeaux) == 0
        && (drapeaux |= FS_APPEND_FL, ioctl(fd, FS_IOC_SETFLAGS, &drapeaux) == 0);
    if (ajout_seul) {
        r = lancer_cas(programme(), dossier, cas{"", {"ferme/lettre.txt"}}, 0);
        drapeaux &= ~FS_APPEND_FL;
        ioctl(fd, FS_IOC_SETFLAGS, &drapeaux);
    }
    if (fd >= 0)
        close(fd);
    if (!ajout_seul)
        GTEST_SKIP() << "the temporary folder's file system takes no append-only flag";
    EXPECT_EQ(r.statut, 3);
    EXPECT_EQ(r.sortie, non_ecrit);
    EXPECT_EQ(r.erreurs, t + "ferme/" + sortie_de("lettre.txt")
                             + ": The folder is append-only, and holds no output to overwrite\n");
    EXPECT_EQ(fichiers_de(ferme), std::set<std::string>{"lettre.txt"});
}

// A write past the file size limit (ulimit -f) fails as a full disk does, in
// the filter form as in the file form: status 3, not a signal.
TEST_P(Interface, TheFileSizeLimitFailsTheFilterFormLikeAFullDisk)
{
    ecrire(dossier / "grand.txt", std::string(1 << 20, 'e'));
    const resultat r =
        lancer({"/bin/sh",
                dossier,
                {"-c", "ulimit -f 8 && exec \"$0\" - < grand.txt > copie", programme()}});
    EXPECT_EQ(r.statut, 3);
    EXPECT_EQ(r.erreurs, non_ecrit + nom() + ": standard output: File too large\n");
}

// Memory that runs out while the buffers are made: status 3, the previous
// output whole, no file left behind, in both forms.
TEST_P(Interface, MemoryThatRunsOutEndsTheRunWithStatus3)
{
#ifdef CONVERTISSEURS_SANITISEURS
    GTEST_SKIP() << "a limit on the address space stops AddressSanitizer's runtime before the "
                    "program starts";
#endif
    const rlim_t limite = taille_au_demarrage() + 256 * 1024;
    const std::string t = nom() + ": ";
    const std::string grand = std::string(8 << 20, 'e') + "\xC3\xA9";
    const std::string precedente = "the previous output";
    const cas table[] = {
        cas{"the file form", {"grand.txt"}}
            .dans({{"grand.txt", grand}, {sortie_de("grand.txt"), precedente}})
            .finit(3, non_ecrit, t + sortie_de("grand.txt") + ": Out of memory\n"),
        cas{"the filter form", {"-"}}
            .lisant(entree::fichier, grand)
            .finit(3, "", non_ecrit + t + "standard output: Out of memory\n"),
    };
    for (const cas& c : table)
        verifier(c, limite);
}

// The filter form writes what the file form writes, from a file on standard
// input and from a pipe, on random inputs about a block and a chunk long.
TEST_P(Interface, TheFilterFormWritesTheFileFormsBytes)
{
    std::mt19937 hasard(20261225);
    for (const std::size_t taille : {std::size_t{0}, std::size_t{3}, std::size_t{65535},
                                     std::size_t{65537}, std::size_t{1500000}}) {
        std::string texte = octets_au_hasard(hasard, taille / 2);
        while (texte.size() < taille)
            texte += std::string("\\'e{\\`a}\\^\\i \\c c\\pounds ").substr(hasard() % 20);
        texte.resize(taille);
        const std::string copie = converti(texte);
        for (const entree e : {entree::fichier, entree::tube}) {
            SCOPED_TRACE(std::to_string(taille)
                         + (e == entree::tube ? " bytes from a pipe" : " bytes from a file"));
            const issue r = lancer_cas(programme(), dossier, cas{"", {"-"}}.lisant(e, texte), 0);
            EXPECT_EQ(r.statut, 0);
            EXPECT_EQ(r.erreurs, averti("standard input", texte));
            EXPECT_TRUE(r.sortie == copie) << "the filter form wrote other bytes";
        }
    }
}

std::vector<outil> les_outils()
{
    std::vector<outil> outils;
    for (const char* dossier : {DOSSIER_PROGRAMMES, DOSSIER_NOMMES}) {
#define OUTIL(nom, s, extension) outils.push_back({nom, s, extension, dossier});
        CONVERTISSEURS_OUTILS(OUTIL)
#undef OUTIL
    }
    return outils;
}

// The tool's name without the characters that a test name cannot hold, and
// the variant.
std::string nom_de_test(const ::testing::TestParamInfo<outil>& info)
{
    std::string nom;
    for (const char* c = info.param.nom; *c != '\0'; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            nom += *c;
    return nom + (std::string(info.param.dossier) == DOSSIER_NOMMES ? "Nommes" : "");
}

INSTANTIATE_TEST_SUITE_P(Outils, Interface, ::testing::ValuesIn(les_outils()), nom_de_test);

}  // namespace
