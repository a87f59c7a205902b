// The built programs as users run them: a real file in a fresh folder, the
// exit status, the exact standard output, and the files left afterwards.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "avertissement.h"
#include "hasard.h"
#include "lanceur.h"
#include "lecture_simple.h"
#include "outils_liste.h"
#include "sens.h"

using namespace std::string_literals;

namespace {

// Runs each tool as a separate process on files in a fresh folder and compares its exit status,
// both output streams and the files it leaves. The fixture takes its tool from a table and gives
// each test its own folder; the tests write an input there, run the tool through the fixture and
// read the result back. Refusals go through one shared check of status and messages, and
// conversions are looked up by their direction in a table of examples. The last test loops over
// the tools itself, without the fixture, and so makes and removes its own folder.
const std::string manque = "Il manque le nom du fichier\n";
const std::string inexistant = "Le fichier source est inexistant\n";
const std::string non_ecrit = "Le fichier image ne peut etre ecrit\n";

struct outil {
    const char* nom;
    sens s;
    const char* extension;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of outil;
// failure messages then show the tool's name instead of raw bytes.
void PrintTo(const outil& o, std::ostream* flux)
{
    *flux << o.nom;
}

class Programme : public ::testing::TestWithParam<outil> {
  protected:
    // GoogleTest builds a new fixture object for each test, so no test sees another's files.
    // TearDown runs even after a failed ASSERT.
    fs::path dossier = creer_dossier();

    void TearDown() override { fs::remove_all(dossier); }

    // The suffix is appended and replaces nothing, so this works on a bare name and on a relative
    // path alike.
    std::string sortie_de(const std::string& nom) const { return nom + GetParam().extension; }

    resultat lancer(const std::vector<std::string>& arguments) const
    {
        // The leading :: is needed: inside the class, the member of the same name hides the free
        // function.
        return ::lancer(
            {std::string(DOSSIER_PROGRAMMES) + "/" + GetParam().nom, dossier, arguments});
    }

    std::set<std::string> fichiers() const { return fichiers_de(dossier); }

    // The French line on standard output, and the reason on standard error
    // after the tool's name.
    void attendre_echec(const std::vector<std::string>& arguments, int statut,
                        const std::string& message, const std::string& raison) const
    {
        const resultat r = lancer(arguments);
        EXPECT_EQ(r.statut, statut);
        EXPECT_EQ(r.sortie, message);
        // The whole stream is compared, so raison must bring its own final newline. The s suffix
        // makes a std::string; two plain literals cannot be added.
        EXPECT_EQ(r.erreurs, GetParam().nom + ": "s + raison);
    }
};

TEST_P(Programme, RefusesAnyArgumentCountButOne)
{
    ecrire(dossier / "lettre.txt", "abc");
    const std::string aide = "Try '"s + GetParam().nom + " --help'\n";
    // autre.txt does not exist, yet status 1 is expected and not 2: the count is judged before any
    // file is opened.
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {}, {"lettre.txt", "autre.txt"}, {"lettre.txt", "lettre.txt", "lettre.txt"}}) {
        SCOPED_TRACE(arguments.size());
        attendre_echec(arguments, 1, manque,
                       (arguments.empty() ? "no file named\n" : "one file at a time\n") + aide);
        EXPECT_EQ(fichiers(), std::set<std::string>{"lettre.txt"});
    }
}

TEST_P(Programme, RefusesAnInputThatCannotBeOpenedAndCreatesNothing)
{
    fs::create_directory(dossier / "dossier");
    // The list holds C strings; the loop variable is a std::string so that == compares text and
    // not pointers. The empty name gives a message with nothing between its two colons.
    for (const std::string nom : {"absent.txt", "", "dossier"}) {
        SCOPED_TRACE(nom);
        attendre_echec(
            {nom}, 2, inexistant,
            nom + ": " + (nom == "dossier" ? "Is a directory\n" : "No such file or directory\n"));
        EXPECT_EQ(fichiers(), std::set<std::string>{"dossier"});
    }
}

TEST_P(Programme, ReportsAReadErrorAsAFailureAndKeepsThePreviousOutput)
{
    // Reading the start of a process's own memory fails with an I/O error.
    fs::create_symlink("/proc/self/mem", dossier / "memoire");
    // An output is put there first, so that a tool which emptied or replaced it before the read
    // failed would be caught.
    ecrire(dossier / sortie_de("memoire"), "the previous output");
    attendre_echec({"memoire"}, 2, inexistant, "memoire: Input/output error\n");
    EXPECT_EQ(lire(dossier / sortie_de("memoire")), "the previous output");
    EXPECT_EQ(fichiers(), (std::set<std::string>{"memoire", sortie_de("memoire")}));
}

TEST_P(Programme, RefusesAnOutputThatCannotBeWrittenAndKeepsTheInput)
{
    const std::string contenu = "caf\xC3\xA9 \xE9t\xE9\n";
    struct cas {
        const char* nom;
        // The lambdas capture nothing, which lets them convert to this plain function pointer. The
        // symbolic link is given only the input's file name, since a relative target is resolved
        // from the link's own folder.
        void (*preparer)(const fs::path& entree, const fs::path& sortie);
        const char* raison;
    };
    const char* const l_entree = "The output is the input, or leads to it";
    const cas table[] = {
        {"a directory", [](const fs::path&, const fs::path& s) { fs::create_directory(s); },
         "Is a directory"},
        {"a link to the input",
         [](const fs::path& e, const fs::path& s) { fs::create_symlink(e.filename(), s); },
         l_entree},
        {"a hard link to the input",
         [](const fs::path& e, const fs::path& s) { fs::create_hard_link(e, s); }, l_entree},
        {"a full disk",
         [](const fs::path&, const fs::path& s) { fs::create_symlink("/dev/full", s); },
         "No space left on device"},
    };
    for (const cas& c : table) {
        SCOPED_TRACE(c.nom);
        const fs::path entree = dossier / "lettre.txt";
        // The input must exist before preparer runs: a hard link cannot be made to a missing file.
        ecrire(entree, contenu);
        c.preparer(entree, dossier / sortie_de("lettre.txt"));
        attendre_echec({"lettre.txt"}, 3, non_ecrit,
                       sortie_de("lettre.txt") + ": " + c.raison + "\n");
        // Through either link, opening the output for writing would empty the input itself.
        EXPECT_EQ(lire(entree), contenu);
        // remove_all copes with the directory case, and on a symbolic link removes the link, not
        // its target. The next case needs the path free.
        fs::remove_all(dossier / sortie_de("lettre.txt"));
    }
}

TEST_P(Programme, WritesBesideTheInputAndPrintsNothing)
{
    struct cas {
        const char* nom;
        std::string chemin;
        std::string ancienne_sortie;  // what stood at the output path before
    };
    // Fourteen names of 200 letters, each with its slash, make 14 × 201 = 2814 bytes. Each name
    // stays under Linux's limit of 255 bytes, and the sum leaves room under 4096 for the folder in
    // front.
    std::string profond;
    for (int i = 0; i < 14; ++i)
        profond += std::string(200, 'a' + i) + "/";
    fs::create_directories(dossier / profond);
    const cas table[] = {
        {"a plain name", "lettre.txt", ""},
        {"a name that already ends in the suffix", sortie_de("lettre"), ""},
        {"an existing output is replaced", "lettre.txt", "an older and much longer output file"},
        {"a path of 3000 bytes", profond + "lettre.txt", ""},
    };
    for (const cas& c : table) {
        SCOPED_TRACE(c.nom);
        // Nothing here needs converting, so one expectation serves every tool: output equal to
        // input, and no warning.
        for (const std::string& contenu : {""s, "Bonjour.\n"s}) {
            ecrire(dossier / c.chemin, contenu);
            // The old output has 36 bytes against at most 9 new ones, so a tail left over would
            // show.
            if (!c.ancienne_sortie.empty())
                ecrire(dossier / sortie_de(c.chemin), c.ancienne_sortie);
            const resultat r = lancer({c.chemin});
            EXPECT_EQ(r.statut, 0);
            EXPECT_EQ(r.sortie, "");
            EXPECT_EQ(r.erreurs, "");
            EXPECT_EQ(lire(dossier / sortie_de(c.chemin)), contenu);
            EXPECT_EQ(lire(dossier / c.chemin), contenu);
            fs::remove(dossier / sortie_de(c.chemin));
        }
    }
}

// For each conversion, an input with every byte that steers it, and what the
// conversion makes of it.
struct exemple {
    sens s;
    // Inputs hold zero bytes, so their literals need the s suffix, which keeps the full length; a
    // plain C string would stop at the first zero.
    std::string entree;
    // What a conversion does not handle passes through unchanged: towards TeX, Latin-1 E9 becomes
    // \'e but C9 stays C9. Likewise \oe becomes C5 93 in UTF-8 but stays \oe in Latin-1, which has
    // no such letter.
    std::string converti;
};

// clang-format off
const exemple les_exemples[] = {
    {utf8_vers_tex,
     "\xC3\x89t\xC3\xA9, na\xC3\xAF" "f \xC2\xAB\xC2\xA0\xC2\xA3\xC2\xA7\xC3\n\xE2\x82\xAC\0\xC3"s,
     "\xC3\x89t\\'e, na\\\"\\i f \xC2\xAB\xC2\xA0{\\pounds}{\\S}\xC3\n\xE2\x82\xAC\0\xC3"s},
    {latin1_vers_tex, "\xC9t\xE9, gar\xE7on \xAB\xA0\xA3\xA7\n\0\xFF"s,
     "\xC9t\\'e, gar\\c con \xAB\xA0{\\pounds}{\\S}\n\0\xFF"s},
    {latin1_vers_utf8, "\xC9t\xE9 \xAB\xA0\xA3\xA7\n\0\xFF"s,
     "\xC9t\xC3\xA9 \xAB\xA0\xC2\xA3\xC2\xA7\n\0\xFF"s},
    {utf8_vers_latin1,
     "\xC3\x89t\xC3\xA9 \xC2\xAB\xC2\xA0\xC2\xA3\xC2\xA7\xC3\n\xE2\x82\xAC\0\xC3"s,
     "\xC3\x89t\xE9 \xC2\xAB\xC2\xA0\xA3\xA7\xC3\n\xE2\x82\xAC\0\xC3"s},
    {tex_vers_utf8,
     "H{\\'e}l\\`ene, \\pounds 5 \\c c\\oe \\verb|\\'e| \\\\'e\\^\\i\n% \\'E\n\xC3\xA9\xE9\0\\"s,
     "H\xC3\xA9l\xC3\xA8ne, \xC2\xA3" "5 \xC3\xA7\xC5\x93\\verb|\\'e| \\\\'e\\^\\i\n% \xC3\x89\n\xC3\xA9\xE9\0\\"s},
    {tex_vers_latin1,
     "H{\\'e}l\\`ene, \\pounds 5 \\c c\\oe \\verb|\\'e| \\\\'e\\^\\i\n% \\'E\n\xC3\xA9\xE9\0\\"s,
     "H\xE9l\xE8ne, \xA3" "5 \xE7\\oe \\verb|\\'e| \\\\'e\\^\\i\n% \xC9\n\xC3\xA9\xE9\0\\"s},
};
// clang-format on

const exemple* exemple_de(sens s)
{
    for (const exemple& e : les_exemples)
        if (e.s.lu == s.lu && e.s.ecrit == s.ecrit)
            return &e;
    return nullptr;
}

TEST_P(Programme, ConvertsAFileExactly)
{
    const exemple* e = exemple_de(GetParam().s);
    // Fatal, because e is dereferenced just below. A tool added without an example for its
    // conversion stops here.
    ASSERT_NE(e, nullptr) << "no example for this tool's conversion";
    ecrire(dossier / "lettre.txt", e->entree);
    const resultat r = lancer({"lettre.txt"});
    EXPECT_EQ(r.statut, 0);
    EXPECT_EQ(r.sortie, "");
    // A warning about bytes the output cannot hold goes to standard error alone; the status stays
    // 0.
    EXPECT_EQ(r.erreurs,
              avertissement::ligne(GetParam().nom, "lettre.txt", GetParam().s, e->entree));
    EXPECT_EQ(lire(dossier / sortie_de("lettre.txt")), e->converti);
    EXPECT_EQ(fichiers(), (std::set<std::string>{"lettre.txt", sortie_de("lettre.txt")}));
}

// The list macro applies this to each tool, and the trailing comma separates the array's elements,
// so a tool added to that list is tested without a change here.
#define OUTIL(nom, s, extension) outil{nom, s, extension},
const outil les_outils[] = {CONVERTISSEURS_OUTILS(OUTIL)};
#undef OUTIL

// The unescapers on TeX dense in what steers them, over several of the
// tools' blocks, write what the second reader reads (lecture_simple.h).
TEST(Unescapers, WriteWhatTheSecondReaderReadsOfAFile)
{
    std::mt19937 hasard(27);
    const std::string tex = tex_dense(hasard, 300000);
    const fs::path dossier = creer_dossier();
    ecrire(dossier / "texte.tex", tex);
    int essayes = 0;
    for (const outil& o : les_outils) {
        if (o.s.lu != codage::tex)
            continue;
        SCOPED_TRACE(o.nom);
        ++essayes;
        const resultat r =
            lancer({std::string(DOSSIER_PROGRAMMES) + "/" + o.nom, dossier, {"texte.tex"}});
        EXPECT_EQ(r.statut, 0);
        EXPECT_EQ(r.sortie, "");
        EXPECT_EQ(r.erreurs, avertissement::ligne(o.nom, "texte.tex", o.s, tex));
        // A plain == under EXPECT_TRUE keeps a failure from printing two texts of some 300000
        // bytes.
        EXPECT_TRUE(lire(dossier / ("texte.tex"s + o.extension))
                    == lecture_simple::lire(tex, o.s.ecrit == codage::latin1));
    }
    // Without this count, a loop that skipped every tool would pass.
    EXPECT_EQ(essayes, 2);
    fs::remove_all(dossier);
}

// The tool's name without the characters that a test name cannot hold.
std::string nom_de_test(const ::testing::TestParamInfo<outil>& info)
{
    std::string nom;
    // GoogleTest accepts only letters, digits and underscores here, and names must be unique: two
    // tools differing only in dropped characters would clash. The cast matters because isalnum is
    // undefined for negative values.
    for (const char* c = info.param.nom; *c != '\0'; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            nom += *c;
    return nom;
}

INSTANTIATE_TEST_SUITE_P(Outils, Programme, ::testing::ValuesIn(les_outils), nom_de_test);

}  // namespace
