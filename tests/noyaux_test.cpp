// Every kernel this processor runs writes exactly what the plain one-byte
// loop writes: on random bytes wherever the blocks split, with each byte and
// pair that steers the conversion at every position of two steps of up to
// 128 bytes, and across the boundaries of a block and of a written chunk.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "hasard.h"
#include "memoire.h"

using namespace std::string_literals;

namespace {

const sens les_quatre[] = {utf8_vers_tex, latin1_vers_tex, latin1_vers_utf8, utf8_vers_latin1};

std::vector<noyau> noyaux_disponibles()
{
    std::vector<noyau> disponibles;
    for (noyau n : tous_les_noyaux)
        if (noyau_disponible(n))
            disponibles.push_back(n);
    return disponibles;
}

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

TEST(Kernels, AgreeWithThePlainLoopOnEveryPositionOfAStep)
{
    for (noyau n : noyaux_disponibles()) {
        SCOPED_TRACE(nom_du_noyau(n));
        for (const std::string& motif : motifs)
            for (std::size_t position = 0; position < 280; ++position) {
                std::string entree(400, 'x');
                entree.replace(position, motif.size(), motif);
                for (sens s : les_quatre)
                    ASSERT_EQ(par_blocs(s, entree, taille_bloc_par_defaut, n), un_a_un(s, entree))
                        << "position " << position;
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
