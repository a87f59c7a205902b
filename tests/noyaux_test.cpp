// Every kernel this processor runs writes exactly what the plain one-byte
// loop writes: on random bytes wherever the blocks split, with each byte and
// pair that steers the conversion at every position of an input that spans
// several steps of up to 128 bytes, on blocks that end in a lead byte at
// every length, and across the boundaries of a block and of a written chunk.
// The tools use the fastest kernel that the processor runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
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
// alone or before a byte that ends no pair, pairs outside the fifteen, and
// the same second byte under both lead bytes.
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

// Runs kernel n over the block `entree` and gives what it wrote followed by
// the byte it left unconverted, which must be the lead byte that ends a
// block of UTF-8, and nothing else. Past the block lie continuation bytes,
// which would make a pair of that lead byte were they read as input.
std::string par_noyau(const noyau& n, sens s, const std::string& entree)
{
    tables_conversion t;
    construire(t, s);
    std::vector<unsigned char> bloc(entree.size() + marge_lecture, 0xA9);
    std::copy(entree.begin(), entree.end(), bloc.begin());
    std::vector<unsigned char> sortie(entree.size() * t.croissance + marge_ecriture);
    const unsigned char* const debut = bloc.data();
    const unsigned char* attente = nullptr;
    const unsigned char* const o =
        n.pour(s)(debut, debut + entree.size(), sortie.data(), t, &attente);
    const bool tete_a_la_fin = s.lu == codage::utf8 && !entree.empty()
                               && est_octet_de_tete(static_cast<unsigned char>(entree.back()));
    const auto retenus = static_cast<std::size_t>(attente - debut);
    EXPECT_EQ(retenus, entree.size() - (tete_a_la_fin ? 1 : 0));
    return std::string(reinterpret_cast<const char*>(sortie.data()),
                       static_cast<std::size_t>(o - sortie.data()))
           + entree.substr(std::min(retenus, entree.size()));
}

// Blocks of every length through five windows of 64 bytes, after a run of
// ASCII or of pairs, each ending in a lead byte whose continuation byte lies
// just past the block: no kernel reads it, wherever its steps of 32 or 64
// bytes end.
TEST(Kernels, NeverReadPastTheEndOfTheBlock)
{
    std::string paires;
    while (paires.size() < 400)
        paires += "\xC3\xA9t\xC2\xA7 \xC3\x89";
    const std::string remplissages[] = {std::string(400, 'x'), paires};
    for (const noyau& n : noyaux_disponibles())
        for (const sens s : les_quatre)
            for (const std::string& remplissage : remplissages)
                for (const char tete : {'\xC2', '\xC3'})
                    for (std::size_t longueur = 1; longueur <= 5 * 64 + 1; ++longueur) {
                        const std::string entree = remplissage.substr(0, longueur - 1) + tete;
                        ASSERT_EQ(par_noyau(n, s, entree), un_a_un(s, entree))
                            << n.nom << ", " << longueur << " bytes";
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

// What the processor runs, as the system reports it in /proc/cpuinfo rather
// than as the kernels' own test finds it: a broken test must not fall back
// to a slower kernel unseen.
TEST(Kernels, TheToolsUseTheFastestKernelThatTheProcessorRuns)
{
    std::string attendu = "portable";
#ifdef CONVERTISSEURS_X86_64
    std::ifstream info("/proc/cpuinfo");
    std::string ligne;
    while (std::getline(info, ligne) && ligne.rfind("flags", 0) != 0) {
    }
    if (ligne.rfind("flags", 0) != 0)
        GTEST_SKIP() << "no processor flags in /proc/cpuinfo to compare with";
    std::istringstream mots(ligne);
    std::set<std::string> drapeaux{std::istream_iterator<std::string>(mots), {}};
    const bool avx2 = drapeaux.count("avx2") && drapeaux.count("bmi1") && drapeaux.count("popcnt");
    attendu = avx2 ? "avx2" : "sse2";
#endif
    EXPECT_EQ(meilleur_noyau().nom, attendu);
}

}  // namespace
