// The line on standard error after a run whose output holds what its
// encoding cannot hold as it is: the built tools, a real file in a fresh
// folder, the exact line in each language, the status and the output's
// bytes; and silence where the output is what its name says.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lanceur.h"

using namespace std::string_literals;

namespace {

struct cas {
    const char* outil;
    const char* suffixe;
    std::string entree;
    std::string sortie;   // the output's bytes
    std::string anglais;  // the line after "TOOL: PATH: "
    std::string francais;
};

// clang-format off
const cas les_cas[] = {
    {"latin-widener", ".utf8",
     "Ch\xE8re \xC9lo\xEFse, \xAB oui \xBB, 20\xB0\xA0\x85 \xAB\n"s,
     "Ch\xC3\xA8re \xC9lo\xC3\xAFse, \xAB oui \xBB, 20\xB0\xA0\x85 \xAB\n"s,
     "7 bytes left in Latin-1 (\xC3\x89 \xC2\xAB \xC2\xBB \xC2\xB0 U+00A0 \xE2\x80\xA6): the output is not UTF-8\n",
     "7 octets laiss\xC3\xA9s en Latin-1 (\xC3\x89 \xC2\xAB \xC2\xBB \xC2\xB0 U+00A0 \xE2\x80\xA6) : la sortie n'est pas en UTF-8\n"},
    {"latin-widener", ".utf8", "\x85 \xE9"s, "\x85 \xC3\xA9"s,
     "1 byte left in Latin-1 (\\x85): the output is not UTF-8\n",
     "1 octet laiss\xC3\xA9 en Latin-1 (\\x85) : la sortie n'est pas en UTF-8\n"},
    {"unicode-narrower", ".iso",
     "\xC2\xAB\xC2\xA0" "Ch\xC3\xA8re \xC3\x89lo\xC3\xAFse\xE2\x80\xAF\xC2\xBB l\xE2\x80\x99\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80 \xE9\xC3"s,
     "\xC2\xAB\xC2\xA0" "Ch\xE8re \xC3\x89lo\xEFse\xE2\x80\xAF\xC2\xBB l\xE2\x80\x99\xE9t\xE9 \xF0\x9F\x98\x80 \xE9\xC3"s,
     "7 characters left in UTF-8 (\xC2\xAB U+00A0 \xC3\x89 U+202F \xC2\xBB \xE2\x80\xA6): the output is not Latin-1\n",
     "7 caract\xC3\xA8res laiss\xC3\xA9s en UTF-8 (\xC2\xAB U+00A0 \xC3\x89 U+202F \xC2\xBB \xE2\x80\xA6) : la sortie n'est pas en Latin-1\n"},
    {"unicode-narrower", ".iso", "\xC2\x85\xC3\xA9"s, "\xC2\x85\xE9"s,
     "1 character left in UTF-8 (\\xC2\\x85): the output is not Latin-1\n",
     "1 caract\xC3\xA8re laiss\xC3\xA9 en UTF-8 (\\xC2\\x85) : la sortie n'est pas en Latin-1\n"},
    // A blank or a private character past U+FFFF by its number, in as many
    // digits as it takes: the plane 10 is not cut to 0.
    {"unicode-narrower", ".iso",
     "\xF3\xA0\x80\x81\xF4\x80\x80\x80\xF4\x8F\xBF\xBD\xF0\x9F\x98\x80"s,
     "\xF3\xA0\x80\x81\xF4\x80\x80\x80\xF4\x8F\xBF\xBD\xF0\x9F\x98\x80"s,
     "4 characters left in UTF-8 (U+E0001 U+100000 U+10FFFD \xF0\x9F\x98\x80): the output is not Latin-1\n",
     "4 caract\xC3\xA8res laiss\xC3\xA9s en UTF-8 (U+E0001 U+100000 U+10FFFD \xF0\x9F\x98\x80) : la sortie n'est pas en Latin-1\n"},
    // Past U+0300 to U+036F: the one space of its own block, marks that
    // show as nothing, and combining marks of the later blocks, which would
    // join the space or the parenthesis before them.
    {"unicode-narrower", ".iso",
     "\xE1\x9A\x80\xD8\x9C\xE1\xB7\x84\xE2\x83\x9D\xEF\xB8\xA0"s,
     "\xE1\x9A\x80\xD8\x9C\xE1\xB7\x84\xE2\x83\x9D\xEF\xB8\xA0"s,
     "5 characters left in UTF-8 (U+1680 U+061C U+1DC4 U+20DD U+FE20): the output is not Latin-1\n",
     "5 caract\xC3\xA8res laiss\xC3\xA9s en UTF-8 (U+1680 U+061C U+1DC4 U+20DD U+FE20) : la sortie n'est pas en Latin-1\n"},
    {"latin-unescaper", ".iso", "\\'El\\`ene \xC3\xA9t\xC3\xA9 \xC2\xAB\xE9\xBB"s,
     "\xC9l\xE8ne \xC3\xA9t\xC3\xA9 \xC2\xAB\xE9\xBB"s,
     "3 characters left in UTF-8 (\xC3\xA9 \xC2\xAB): the output is not Latin-1\n",
     "3 caract\xC3\xA8res laiss\xC3\xA9s en UTF-8 (\xC3\xA9 \xC2\xAB) : la sortie n'est pas en Latin-1\n"},
    {"unicode-unescaper", ".utf8", "\\'El\\`ene \xE9t\xE9 \xAB \xC3\xA9 \xE2\x80"s,
     "\xC3\x89l\xC3\xA8ne \xE9t\xE9 \xAB \xC3\xA9 \xE2\x80"s,
     "5 bytes that are not UTF-8 (\\xE9 \\xAB \\xE2 \\x80): the output mixes two encodings\n",
     "5 octets hors UTF-8 (\\xE9 \\xAB \\xE2 \\x80) : la sortie m\xC3\xAAle deux codages\n"},
};

// What every tool writes as it is, or as the name of its output says: the
// escapers write the input's own encoding, with the fifteen as commands.
const cas les_cas_muets[] = {
    {"latin-widener", ".utf8", "Ch\xE8re \xE9t\xE9 \xA3\xA7\n"s, "Ch\xC3\xA8re \xC3\xA9t\xC3\xA9 \xC2\xA3\xC2\xA7\n"s, "", ""},
    {"unicode-narrower", ".iso", "Ch\xC3\xA8re\x80\xBF \xE9t\xE9 \xC2\xA3\n"s, "Ch\xE8re\x80\xBF \xE9t\xE9 \xA3\n"s, "", ""},
    {"latin-unescaper", ".iso", "\\'El\\`ene \xE9t\xE9 \xAB\n"s, "\xC9l\xE8ne \xE9t\xE9 \xAB\n"s, "", ""},
    {"unicode-unescaper", ".utf8", "\\'El\\`ene \xC3\xA9t\xC3\xA9 \xC2\xAB \xF0\x9F\x98\x80\n"s, "\xC3\x89l\xC3\xA8ne \xC3\xA9t\xC3\xA9 \xC2\xAB \xF0\x9F\x98\x80\n"s, "", ""},
    {"unicode-escaper", ".tex", "\xC3\xA9 \xC2\xAB \xE9\n"s, "\\'e \xC2\xAB \xE9\n"s, "", ""},
    {"latin-escaper", ".tex", "\xE9 \xAB \xC3\xA9\n"s, "\\'e \xAB \xC3\xA9\n"s, "", ""},
};
// clang-format on

std::string programme(const cas& c)
{
    return std::string(DOSSIER_PROGRAMMES) + "/" + c.outil;
}

// The run with the locale given in the environment, as `env` sets it.
resultat lancer_en(const cas& c, const fs::path& dossier, const std::string& langue,
                   std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(),
                     {"LC_ALL=", "LC_MESSAGES=", "LANG=" + langue, programme(c)});
    return lancer({"/usr/bin/env", dossier, arguments});
}

class Avertissement : public ::testing::Test {
  protected:
    fs::path dossier = creer_dossier();
    void TearDown() override { fs::remove_all(dossier); }
};

TEST_F(Avertissement, OneLineAfterARunThatLeftWhatTheOutputCannotHold)
{
    for (const cas& c : les_cas) {
        for (const bool francais : {false, true}) {
            SCOPED_TRACE(c.outil + (francais ? " in French"s : " in English"s));
            ecrire(dossier / "doc.tex", c.entree);
            const resultat r = lancer_en(c, dossier, francais ? "fr_FR.UTF-8" : "C", {"doc.tex"});
            EXPECT_EQ(r.statut, 0);
            EXPECT_EQ(r.sortie, "");
            EXPECT_EQ(r.erreurs, francais ? c.outil + " : doc.tex : "s + c.francais
                                          : c.outil + ": doc.tex: "s + c.anglais);
            EXPECT_EQ(lire(dossier / ("doc.tex"s + c.suffixe)), c.sortie);
            EXPECT_EQ(lire(dossier / "doc.tex"), c.entree);
            fs::remove(dossier / ("doc.tex"s + c.suffixe));
        }
    }
}

// The list comes from the first mebibyte of the blocks that hold any, and
// the count from the whole input: a character met only past that part is
// counted, not shown, and adds no " \u2026".
TEST_F(Avertissement, TheListComesFromTheFirstMebibyteTheCountFromTheWholeInput)
{
    const std::string entree = "\xAB"s + std::string(2 << 20, '\xC9') + "\xBB";
    ecrire(dossier / "doc.tex", entree);
    const resultat r = lancer_en(les_cas[0], dossier, "C", {"doc.tex"});
    EXPECT_EQ(r.statut, 0);
    EXPECT_EQ(r.erreurs, "latin-widener: doc.tex: 2097154 bytes left in Latin-1 (\xC2\xAB "
                         "\xC3\x89): the output is not UTF-8\n");
    EXPECT_TRUE(lire(dossier / "doc.tex.utf8") == entree) << "the output is not the input";
}

// The filter form says it too, of standard input: its output goes where
// the user sent it, and the line where the user reads.
TEST_F(Avertissement, TheFilterFormTellsItOfStandardInput)
{
    const std::string entree = dossier.string() + ".entree";
    for (const cas& c : les_cas) {
        for (const bool francais : {false, true}) {
            SCOPED_TRACE(c.outil + (francais ? " in French"s : " in English"s));
            ecrire(entree, c.entree);
            const resultat r =
                lancer({"/bin/sh",
                        dossier,
                        {"-c", "LC_ALL= LC_MESSAGES= LANG=$0 exec \"$1\" - < \"$2\"",
                         francais ? "fr_FR.UTF-8" : "en_US.UTF-8", programme(c), entree}});
            EXPECT_EQ(r.statut, 0);
            EXPECT_TRUE(r.sortie == c.sortie) << "the filter form wrote other bytes";
            EXPECT_EQ(r.erreurs, francais ? c.outil + " : entrée standard : "s + c.francais
                                          : c.outil + ": standard input: "s + c.anglais);
            EXPECT_TRUE(fichiers_de(dossier).empty());
        }
    }
    fs::remove(entree);
}

TEST_F(Avertissement, ARunThatLeftNothingOfTheKindIsSilent)
{
    for (const cas& c : les_cas_muets) {
        SCOPED_TRACE(c.outil);
        ecrire(dossier / "doc.tex", c.entree);
        const resultat r = lancer_en(c, dossier, "fr_FR.UTF-8", {"doc.tex"});
        EXPECT_EQ(r.statut, 0);
        EXPECT_EQ(r.sortie + r.erreurs, "");
        EXPECT_EQ(lire(dossier / ("doc.tex"s + c.suffixe)), c.sortie);
        fs::remove(dossier / ("doc.tex"s + c.suffixe));
    }
}

}  // namespace

namespace {

// Where the choice of a tool is made: the help of the widener and of the
// narrower says that they convert the fifteen only, and what converts
// every character; each that writes the line says when.
TEST(Aide, TheConvertersBetweenTheTwoEncodingsSayTheyConvertTheFifteenOnly)
{
    struct attendu {
        const char* outil;
        const char* langue;
        std::vector<std::string> phrases;
    };
    const attendu table[] = {
        {"latin-widener",
         "C",
         {"Converts only the fifteen characters \xC3\xA0 \xC3\xA2 \xC3\xA7",
          "To convert every Latin-1 character: iconv -f latin1 -t utf-8\n",
          "if bytes are left in Latin-1 (such as \xC3\x89 or \xC2\xB0), a line on\n"
          "     standard error counts them"}},
        {"latin-widener",
         "fr_FR.UTF-8",
         {"Ne convertit en UTF-8 que les quinze caract\xC3\xA8res",
          "Pour convertir tous les caract\xC3\xA8res Latin-1 : iconv -f latin1 -t utf-8\n",
          "si des octets sont laiss\xC3\xA9s en Latin-1"}},
        {"unicode-narrower",
         "C",
         {"Converts only the fifteen characters",
          "To convert every Latin-1 character: iconv -f utf-8 -t latin1\n",
          "the output is then not Latin-1"}},
        {"unicode-narrower",
         "fr_FR.UTF-8",
         {"Ne convertit en ISO 8859-1 (Latin-1) que les quinze caract\xC3\xA8res",
          "Pour convertir tous les caract\xC3\xA8res Latin-1 : iconv -f utf-8 -t latin1\n"}},
        {"unicode-unescaper", "C", {"the output then mixes two encodings"}},
        {"latin-unescaper", "C", {"the output is then not Latin-1"}},
        {"unicode-escaper", "C", {"Converts the fifteen characters"}},
        {"unicode-escaper", "fr_FR.UTF-8", {"Convertit en commandes d'accent TeX les quinze"}},
        {"latin-escaper", "C", {"text in ISO 8859-1 (Latin-1) to TeX accent commands"}},
    };
    const fs::path dossier = creer_dossier();
    for (const attendu& a : table) {
        SCOPED_TRACE(a.outil + " "s + a.langue);
        const resultat r = lancer({"/usr/bin/env",
                                   dossier,
                                   {"LC_ALL=", "LC_MESSAGES=", "LANG="s + a.langue,
                                    std::string(DOSSIER_PROGRAMMES) + "/" + a.outil, "--help"}});
        EXPECT_EQ(r.statut, 0);
        for (const std::string& phrase : a.phrases)
            EXPECT_NE(r.sortie.find(phrase), std::string::npos) << phrase << "\n" << r.sortie;
        const std::string outil = a.outil;
        EXPECT_EQ(r.sortie.find("iconv") != std::string::npos,
                  outil == "latin-widener" || outil == "unicode-narrower");
        // The escapers never write the line, so their help does not tell of it.
        const bool compte = r.sortie.find("counts them") != std::string::npos
                            || r.sortie.find("les compte") != std::string::npos;
        EXPECT_EQ(compte, outil != "unicode-escaper" && outil != "latin-escaper");
    }
    fs::remove_all(dossier);
}

}  // namespace

namespace {

// unicode-narrower takes back what latin-widener wrote, byte for byte,
// where the Latin-1 input holds no Ã, which the byte after it may make one
// of the fifteen in UTF-8.
TEST(AllerRetour, TheNarrowerTakesBackWhatTheWidenerWrote)
{
    std::mt19937 hasard(1140);
    std::string texte;
    while (texte.size() < 200000) {
        const auto octet = static_cast<char>(hasard() % 256);
        if (octet != '\xC3')
            texte += octet;
    }
    const fs::path dossier = creer_dossier();
    ecrire(dossier / "f.tex", texte);
    const std::string programmes = DOSSIER_PROGRAMMES;
    const resultat aller = lancer({programmes + "/latin-widener", dossier, {"f.tex"}});
    const resultat retour = lancer({programmes + "/unicode-narrower", dossier, {"f.tex.utf8"}});
    EXPECT_EQ(aller.statut, 0);
    EXPECT_EQ(retour.statut, 0);
    EXPECT_TRUE(lire(dossier / "f.tex.utf8.iso") == texte);
    fs::remove_all(dossier);
}

}  // namespace
