// Every kernel this processor runs writes exactly what the plain one-byte
// loop writes: on random bytes wherever the blocks split, with each byte and
// pair that steers the conversion at every position of an input that spans
// several steps of up to 128 bytes, across the boundaries of a block and of a
// written chunk, and in place where the output is never the longer.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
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
            for (noyau n : noyaux_disponibles())
                EXPECT_EQ(par_blocs(s, entree, taille_bloc_par_defaut, n), attendu)
                    << nom_du_noyau(n);
        }
    });
}

// Runs kernel k over the block `entree`, into a buffer of its own or in
// place, and gives what it wrote followed by the bytes it left unconverted.
// Past the block lie continuation bytes, which would make a pair of a lead
// byte held at the end were they read as input. In place, the kernel must
// leave the held bytes and all that follows them as they were.
std::string par_noyau(noyau_bloc k, const tables_conversion& t, const std::string& entree,
                      bool sur_place)
{
    std::vector<unsigned char> bloc(entree.size() + marge_lecture + marge_ecriture, 0xA9);
    std::copy(entree.begin(), entree.end(), bloc.begin());
    const std::vector<unsigned char> avant = bloc;
    std::vector<unsigned char> separee(entree.size() * t.croissance + marge_ecriture);
    unsigned char* const debut = bloc.data();
    unsigned char* const fin = debut + entree.size();
    unsigned char* const sortie = sur_place ? debut : separee.data();
    const unsigned char* attente = nullptr;
    const unsigned char* const o = k(debut, fin, sortie, t, &attente);
    const auto retenus = static_cast<std::size_t>(attente - debut);
    EXPECT_LE(retenus, entree.size());
    EXPECT_GE(retenus + 1, entree.size());
    if (sur_place) {
        EXPECT_TRUE(std::equal(bloc.begin() + retenus, bloc.end(), avant.begin() + retenus));
    }
    return std::string(reinterpret_cast<const char*>(sortie), static_cast<std::size_t>(o - sortie))
           + entree.substr(retenus);
}

// Where no form is longer than what it stands for, a kernel converts in
// place what it converts into a buffer of its own.
TEST(Kernels, ThatNeverWriteMoreThanTheyReadConvertInPlace)
{
    std::vector<sens> en_place;
    for (sens s : les_quatre) {
        tables_conversion t;
        construire(t, s);
        if (t.croissance == 1)
            en_place.push_back(s);
    }
    ASSERT_FALSE(en_place.empty());
    std::mt19937 hasard(11);
    std::vector<std::string> entrees;
    for (int essai = 0; essai < 200; ++essai)
        entrees.push_back(octets_au_hasard(hasard, hasard() % 600, 90));
    for (sens s : en_place) {
        tables_conversion t;
        construire(t, s);
        const auto essayer = [&](const std::string& entree) {
            const std::string attendu = un_a_un(s, entree);
            for (noyau n : noyaux_disponibles()) {
                const noyau_bloc k = noyau_pour(n, s);
                EXPECT_EQ(par_noyau(k, t, entree, false), attendu) << nom_du_noyau(n);
                EXPECT_EQ(par_noyau(k, t, entree, true), attendu)
                    << nom_du_noyau(n) << ", in place";
            }
        };
        a_chaque_position(essayer);
        for (const std::string& entree : entrees) {
            essayer(entree);
            if (HasFailure())
                return;
        }
    }
}

TEST(Kernels, AgreeWithThePlainLoopWhereverTheBlocksSplit)
{
    std::mt19937 hasard(20261222);
    std::uniform_int_distribution<std::size_t> longueur(0, 600);
    std::uniform_int_distribution<std::size_t> bloc(1, 200);
    for (noyau n : noyaux_disponibles())
        for (int essai = 0; essai < 300; ++essai) {
            const std::string entree = octets_au_hasard(hasard, longueur(hasard), 90);
            const std::size_t taille = bloc(hasard);
            for (sens s : les_quatre)
                ASSERT_EQ(par_blocs(s, entree, taille, n), un_a_un(s, entree))
                    << nom_du_noyau(n) << ", block size " << taille << ", trial " << essai;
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
    for (noyau n : noyaux_disponibles())
        for (sens s : les_quatre)
            ASSERT_EQ(par_blocs(s, entree, taille_bloc_par_defaut, n), un_a_un(s, entree))
                << nom_du_noyau(n);
}

}  // namespace
