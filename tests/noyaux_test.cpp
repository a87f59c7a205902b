// Every kernel this processor runs writes exactly what the plain one-byte
// loop writes: on random bytes wherever the blocks split, with each byte and
// pair that steers the conversion at every position of an input that spans
// several steps of up to 128 bytes, on blocks that end in a lead byte at
// every length, and across the boundaries of a block and of a written chunk.
// The tools use the fastest kernel that the processor runs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "hasard.h"
#include "memoire.h"
#include "noyaux.h"

using namespace std::string_literals;

namespace {

const sens les_quatre[] = {utf8_vers_tex, latin1_vers_tex, latin1_vers_utf8, utf8_vers_latin1};

// What steers a conversion: each of the fifteen in both forms, lead bytes
// alone or before a byte that ends no pair, pairs outside the fifteen, the
// same second byte under both lead bytes, and î and ï before each blank and
// before bytes that are none.
const std::string motifs[] = {
    "\xA3",
    "\xA7",
    "\xE0",
    "\xE2",
    "\xE7",
    "\xE8",
    "\xE9",
    "\xEA",
    "\xEB",
    "\xEE",
    "\xEF",
    "\xF4",
    "\xF9",
    "\xFB",
    "\xFC",
    "\xC2\xA3",
    "\xC2\xA7",
    "\xC3\xA0",
    "\xC3\xA2",
    "\xC3\xA7",
    "\xC3\xA8",
    "\xC3\xA9",
    "\xC3\xAA",
    "\xC3\xAB",
    "\xC3\xAE",
    "\xC3\xAF",
    "\xC3\xB4",
    "\xC3\xB9",
    "\xC3\xBB",
    "\xC3\xBC",
    "\xC3",
    "\xC2",
    "\xC3\xC3\xA9",
    "\xC2\xC2\xA7",
    "\xC3"
    "a",
    "\xC3\n",
    "\xC3\x89",
    "\xC2\xA0",
    "\xC3\xA3",
    "\xC2\xA9",
    "\xC3\xBF",
    "\xA9",
    "\x80",
    "\xFF",
    "\xC3\xA9\xC2\xA3",
    "\xC3\xAF ",
    "\xC3\xAE\t",
    "\xC3\xAF\n",
    "\xC3\xAE\r",
    "\xEF ",
    "\xEE\t",
    "\xEE\n",
    "\xEF\r",
    "\xC3\xAF\f",
    "\xEF\v",
    "\xC3\xAE\xC3\xAF ",
    "\xEE\xEF\xE9",
};

// Each motif at every position of a 400-byte input, to its very end, where
// the last steps of a kernel and the lead byte held over fall.
template <typename Essai>
void a_chaque_position(Essai essayer)
{
    for (const std::string& motif : motifs)
        for (std::size_t position = 0; position < 400; ++position) {
            std::string entree(400, 'x');
            entree.replace(position, motif.size(), motif);
            SCOPED_TRACE("position " + std::to_string(position));
            essayer(entree);
            if (::testing::Test::HasFailure())
                return;
        }
}

TEST(Kernels, AgreeWithThePlainLoopOnEveryPositionOfAStep)
{
    a_chaque_position([](const std::string& entree) {
        for (sens s : les_quatre) {
            const std::string attendu = un_a_un(s, entree);
            for (const noyau& n : noyaux_disponibles())
                EXPECT_EQ(par_blocs(s, entree, taille_bloc_par_defaut, n), attendu) << n.nom;
        }
    });
}

// How many bytes at the end of `entree` a kernel must leave waiting where
// the block is not the input's last: î or ï, whose TeX form the next byte
// chooses, or a lead byte, which the next byte may complete.
std::size_t en_attente(sens s, const std::string& entree)
{
    const auto finit_par = [&](const std::string& fin) {
        return entree.size() >= fin.size()
               && entree.compare(entree.size() - fin.size(), fin.size(), fin) == 0;
    };
    const bool utf8 = s.lu == codage::utf8;
    if (s.ecrit == codage::tex)
        for (const std::string lettre : {utf8 ? "\xC3\xAE" : "\xEE", utf8 ? "\xC3\xAF" : "\xEF"})
            if (finit_par(lettre))
                return lettre.size();
    return utf8 && (finit_par("\xC2") || finit_par("\xC3")) ? 1 : 0;
}

// Runs kernel n over the block `entree`, the input's last or not, and gives
// what it wrote followed by what the plain loop writes for the bytes it
// left waiting, which must be those en_attente says, and none in the last
// block. Past the block lie bytes `apres`, which would change what those
// bytes give were they read as input.
std::string par_noyau(const noyau& n, sens s, const std::string& entree, bool dernier, char apres)
{
    tables_conversion t;
    construire(t, s);
    std::vector<unsigned char> bloc(entree.size() + marge_lecture,
                                    static_cast<unsigned char>(apres));
    std::copy(entree.begin(), entree.end(), bloc.begin());
    std::vector<unsigned char> sortie(entree.size() * t.croissance + marge_ecriture);
    const unsigned char* const debut = bloc.data();
    const unsigned char* attente = nullptr;
    const unsigned char* const o =
        n.pour(s)(debut, debut + entree.size(), sortie.data(), t, &attente, dernier);
    const auto retenus = std::min(static_cast<std::size_t>(attente - debut), entree.size());
    const std::string laisses = entree.substr(retenus);
    EXPECT_EQ(laisses.size(), dernier ? 0 : en_attente(s, entree));
    return std::string(reinterpret_cast<const char*>(sortie.data()),
                       static_cast<std::size_t>(o - sortie.data()))
           + un_a_un(s, laisses);
}

// Blocks of every length through five windows of 64 bytes, after a run of
// ASCII or of pairs (some split between two windows), each ending in what must wait for the next
// block: a lead byte, î or ï, alone or after the other, which a step that meets it writes with the
// loop over its forms. Just past the block lies a continuation byte, which would complete the lead
// byte, or a space, which would choose the form of î or ï: no kernel reads it, wherever its steps
// of 32 or 64 bytes end, and each waits, or converts all where the block is the input's last.
TEST(Kernels, NeverReadPastTheEndOfTheBlock)
{
    std::string paires;
    while (paires.size() < 400)
        paires += "\xC3\xA9t\xC2\xA7 \xC3\x89";
    // Three bytes a turn: a pair is split between two steps of 64 bytes.
    std::string coupees;
    while (coupees.size() < 400)
        coupees += "\xC3\xA9t";
    const std::string remplissages[] = {std::string(400, 'x'), paires, coupees};
    const std::string fins[] = {"\xC2", "\xC3", "\xC3\xAE",         "\xC3\xAF",
                                "\xEE", "\xEF", "\xC3\xAE\xC3\xAF", "\xEE\xEF"};
    for (const sens s : les_quatre)
        for (const std::string& remplissage : remplissages)
            for (const std::string& fin : fins)
                for (std::size_t longueur = fin.size(); longueur <= 5 * 64 + 1; ++longueur) {
                    const std::string entree = remplissage.substr(0, longueur - fin.size()) + fin;
                    const std::string attendu = un_a_un(s, entree);
                    for (const noyau& n : noyaux_disponibles())
                        for (const bool dernier : {false, true})
                            for (const char apres : {'\xA9', ' '})
                                ASSERT_EQ(par_noyau(n, s, entree, dernier, apres), attendu)
                                    << n.nom << ", " << longueur << " bytes"
                                    << (dernier ? ", the last block" : "");
                }
}

TEST(Kernels, AgreeWithThePlainLoopWhereverTheBlocksSplit)
{
    std::mt19937 hasard(20261222);
    std::uniform_int_distribution<std::size_t> longueur(0, 600);
    std::uniform_int_distribution<std::size_t> bloc(1, 200);
    for (const noyau& n : noyaux_disponibles())
        for (int essai = 0; essai < 300; ++essai) {
            const std::string entree = octets_au_hasard(hasard, longueur(hasard), 90);
            const std::size_t taille = bloc(hasard);
            for (sens s : les_quatre)
                ASSERT_EQ(par_blocs(s, entree, taille, n), un_a_un(s, entree))
                    << n.nom << ", block size " << taille << ", trial " << essai;
        }
}

// A pair split between two blocks, and output that crosses a written chunk,
// at the sizes the tools use.
TEST(Kernels, AgreeWithThePlainLoopAcrossBlocksAndChunks)
{
    std::mt19937 hasard(7);
    std::string entree = octets_au_hasard(hasard, taille_ecriture + 3 * taille_bloc_par_defaut, 90);
    for (std::size_t coupure :
         {taille_bloc_par_defaut, 2 * taille_bloc_par_defaut, taille_ecriture})
        entree.replace(coupure - 1, 2, "\xC3\xA9");
    for (const noyau& n : noyaux_disponibles())
        for (sens s : les_quatre)
            ASSERT_EQ(par_blocs(s, entree, taille_bloc_par_defaut, n), un_a_un(s, entree)) << n.nom;
}

// The kernels that the processor runs, slowest first, as the system reports
// its features in /proc/cpuinfo rather than as the kernels' own test finds
// them: a broken test must not fall back to a slower kernel unseen. Empty
// where the system reports none.
std::vector<std::string> noyaux_selon_le_systeme()
{
    std::vector<std::string> noms{"portable"};
#ifdef CONVERTISSEURS_X86_64
    std::ifstream info("/proc/cpuinfo");
    std::string ligne;
    while (std::getline(info, ligne) && ligne.rfind("flags", 0) != 0) {
    }
    if (ligne.rfind("flags", 0) != 0)
        return {};
    std::istringstream mots(ligne);
    std::set<std::string> drapeaux{std::istream_iterator<std::string>(mots), {}};
    const auto a_tout = [&](std::initializer_list<const char*> noms_drapeaux) {
        return std::all_of(noms_drapeaux.begin(), noms_drapeaux.end(),
                           [&](const char* nom) { return drapeaux.count(nom) != 0; });
    };
    noms.emplace_back("sse2");
    const bool avx2 = a_tout({"avx2", "bmi1", "popcnt"});
    if (avx2)
        noms.emplace_back("avx2");
    const bool avx512 =
        a_tout({"bmi2", "avx512f", "avx512bw", "avx512vl", "avx512vbmi", "avx512_vbmi2"});
#ifdef CONVERTISSEURS_AVX512
    if (avx2 && avx512)
        noms.emplace_back("avx512");
#else
    (void)avx512;
#endif
#endif
    return noms;
}

std::vector<std::string> noms_de(const std::vector<noyau>& noyaux)
{
    std::vector<std::string> noms;
    for (const noyau& n : noyaux)
        noms.emplace_back(n.nom);
    return noms;
}

TEST(Kernels, TheToolsUseTheFastestKernelThatTheProcessorRuns)
{
    const std::vector<std::string> attendus = noyaux_selon_le_systeme();
    if (attendus.empty())
        GTEST_SKIP() << "no processor flags in /proc/cpuinfo to compare with";
    EXPECT_EQ(noms_de(noyaux_disponibles()), attendus);
    EXPECT_EQ(meilleur_noyau().nom, attendus.back());
}

#ifdef CONVERTISSEURS_X86_64
// The C library's reading and CPUID's, which builds on other C libraries
// take, find the same features; and the same as the system reports.
TEST(Kernels, TheCLibraryAndCpuidReadTheSameFeatures)
{
    const std::vector<std::string> attendus = noyaux_selon_le_systeme();
    if (attendus.empty())
        GTEST_SKIP() << "no processor flags in /proc/cpuinfo to compare with";
    const bool avx2 = std::count(attendus.begin(), attendus.end(), "avx2") != 0;
    for (const jeu_processeur& jeu : {jeu_du_processeur(), jeu_par_cpuid()}) {
        EXPECT_EQ(jeu.avx2, avx2);
#ifdef CONVERTISSEURS_AVX512
        EXPECT_EQ(jeu.avx512, std::count(attendus.begin(), attendus.end(), "avx512") != 0);
#endif
    }
}
#endif

// A program linked as the tools are (statically, where they are) finds the
// same kernels: a static program reads the processor from its own copy of
// the C library, set up as the program starts.
TEST(Kernels, AProgramLinkedAsTheToolsFindsTheSameKernels)
{
#ifndef PROGRAMME_NOYAUX
    GTEST_SKIP() << "a cross build's programs cannot be started from its emulated tests";
#else
    const std::vector<std::string> attendus = noyaux_selon_le_systeme();
    if (attendus.empty())
        GTEST_SKIP() << "no processor flags in /proc/cpuinfo to compare with";
    if (access(PROGRAMME_NOYAUX, X_OK) != 0)
        GTEST_SKIP() << PROGRAMME_NOYAUX << " is not built";
    std::FILE* liste = popen(PROGRAMME_NOYAUX, "r");
    ASSERT_NE(liste, nullptr);
    std::vector<std::string> noms;
    char ligne[64];
    while (std::fgets(ligne, sizeof ligne, liste) != nullptr)
        noms.emplace_back(ligne, std::strcspn(ligne, "\n"));
    EXPECT_EQ(pclose(liste), 0);
    EXPECT_EQ(noms, attendus);
#endif
}

}  // namespace
