// The block loop on real files, as the tools read and write them, on every
// kernel the processor runs: where a block ends, where a reservation of the
// output ends, a file whose size is 0 to stat (as /proc's are), and a file
// that grows or shrinks while it is read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "hasard.h"
#include "lanceur.h"
#include "memoire.h"

namespace {

// Converts the file at `chemin` into `image` as the tools do, through
// unbuffered streams.
void convertir_vers(const fs::path& chemin, const fs::path& image, sens s, std::size_t taille_bloc,
                    noyau n)
{
    std::FILE* f = std::fopen(chemin.c_str(), "rb");
    std::FILE* g = std::fopen(image.c_str(), "wb");
    if (f == nullptr || g == nullptr)
        std::abort();
    std::setvbuf(f, nullptr, _IONBF, 0);
    std::setvbuf(g, nullptr, _IONBF, 0);
    convertir_par_blocs(f, g, s, taille_bloc, n);
    EXPECT_FALSE(std::ferror(f));
    EXPECT_FALSE(std::ferror(g));
    std::fclose(f);
    EXPECT_EQ(std::fclose(g), 0);
}

// What the file at `chemin` converts to, through a new file in `dossier`.
std::string convertir_le_fichier(const fs::path& chemin, const fs::path& dossier, sens s,
                                 std::size_t taille_bloc, noyau n)
{
    const fs::path image = dossier / "sortie";
    convertir_vers(chemin, image, s, taille_bloc, n);
    std::string sortie = lire(image);
    fs::remove(image);
    return sortie;
}

class BlocsSurFichier : public ::testing::Test {
  protected:
    fs::path dossier = creer_dossier();
    const fs::path entree = dossier / "entree";
    void TearDown() override { fs::remove_all(dossier); }
};

TEST_F(BlocsSurFichier, AgreesWithThePlainLoopWhereverTheBlocksEnd)
{
    std::mt19937 hasard(20261224);
    const std::string au_hasard = octets_au_hasard(hasard, 300000);
    struct cas {
        const char* nom;
        std::string contenu;
        std::size_t taille_bloc;
    };
    const cas table[] = {
        {"an empty file", "", taille_bloc_par_defaut},
        {"a file smaller than a block", au_hasard.substr(0, 5000), taille_bloc_par_defaut},
        {"a lead byte at the end of every block", std::string(4000, '\xC3'), 64},
        {"a lead byte that ends the file", au_hasard.substr(0, 4095) + "\xC3", 1024},
        {"a last block that is short", au_hasard.substr(0, 10000), 4096},
        {"whole blocks only", au_hasard.substr(0, 16384), 4096},
        {"many chunks of output", au_hasard, 4096},
    };
    for (const noyau n : noyaux_disponibles())
        for (const cas& c : table) {
            SCOPED_TRACE(std::string(nom_du_noyau(n)) + ": " + c.nom);
            ecrire(entree, c.contenu);
            for (const sens s :
                 {utf8_vers_tex, latin1_vers_tex, latin1_vers_utf8, utf8_vers_latin1})
                ASSERT_EQ(convertir_le_fichier(entree, dossier, s, c.taille_bloc, n),
                          un_a_un(s, c.contenu));
        }
}

// Each chunk reserved just before it is written, for an output that grows
// past its input (the widener) and one that shrinks to half of it (the
// narrower): the output is whole, and no room stays reserved past its end.
TEST_F(BlocsSurFichier, AReservedOutputIsWholeAndKeepsNoRoomPastItsEnd)
{
    struct cas {
        sens s;
        std::string forme_lue;
        std::size_t repetitions;
        std::string forme_ecrite;
    };
    const cas table[] = {{latin1_vers_utf8, "\xE9", std::size_t{20} << 20, "\xC3\xA9"},
                         {utf8_vers_latin1, "\xC3\xA9", std::size_t{18} << 20, "\xE9"}};
    const fs::path image = dossier / "sortie";
    for (const cas& c : table) {
        std::string contenu;
        contenu.reserve(c.repetitions * c.forme_lue.size());
        for (std::size_t n = 0; n < c.repetitions; ++n)
            contenu += c.forme_lue;
        ecrire(entree, contenu);
        contenu.clear();
        for (const noyau n : noyaux_disponibles()) {
            SCOPED_TRACE(std::string(nom_du_noyau(n)) + ", writing " + c.forme_ecrite);
            convertir_vers(entree, image, c.s, taille_bloc_par_defaut, n);
            struct stat etat {};
            ASSERT_EQ(stat(image.c_str(), &etat), 0);
            EXPECT_EQ(static_cast<std::size_t>(etat.st_size),
                      c.repetitions * c.forme_ecrite.size());
            EXPECT_LE(static_cast<long long>(etat.st_blocks) * 512, etat.st_size + (1 << 20))
                << "room kept on the disk past the end";
            const std::string sortie = lire(image);
            EXPECT_EQ(sortie.find_first_not_of(c.forme_ecrite), std::string::npos);
            fs::remove(image);
        }
    }
}

// /proc's files say they are empty: they are read a block at a time all the
// same, not one byte per call.
TEST_F(BlocsSurFichier, AFileOfSizeZeroIsReadToItsEndInBlocks)
{
    const fs::path proc = "/proc/self/environ";  // the same for the whole test
    if (!fs::exists(proc))
        GTEST_SKIP() << "no /proc here";
    const auto appels_de_lecture = [] {
        std::ifstream io("/proc/self/io");
        std::string cle;
        long long valeur = 0;
        while (io >> cle >> valeur)
            if (cle == "syscr:")
                return valeur;
        return -1LL;
    };
    for (const noyau n : noyaux_disponibles()) {
        SCOPED_TRACE(nom_du_noyau(n));
        const std::string attendu = lire(proc);
        if (attendu.size() < 100)
            GTEST_SKIP() << "too small an environment to tell blocks from bytes";
        const long long avant = appels_de_lecture();
        const std::string converti =
            convertir_le_fichier(proc, dossier, latin1_vers_utf8, taille_bloc_par_defaut, n);
        const long long apres = appels_de_lecture();
        EXPECT_EQ(converti, un_a_un(latin1_vers_utf8, attendu));
        if (avant >= 0) {
            EXPECT_LT(apres - avant, 10) << "reads to convert " << attendu.size() << " bytes";
        }
    }
}

// Whatever the file holds when each block is read is converted: text added
// while the run reads is taken or not, text cut is not, and nothing is
// mixed. The text is ASCII, so that any prefix of it converts to itself.
TEST_F(BlocsSurFichier, AFileThatGrowsOrShrinksWhileItIsReadGivesAPrefixOfItsText)
{
    const std::string debut(std::size_t{1} << 20, 'a');
    for (const noyau n : noyaux_disponibles())
        for (const bool grandit : {true, false}) {
            SCOPED_TRACE(std::string(nom_du_noyau(n)) + (grandit ? ": grows" : ": shrinks"));
            ecrire(entree, debut + std::string(grandit ? 0 : debut.size(), 'b'));
            std::atomic<bool> fini{false};
            std::thread autre([&] {
                const int fd = open(entree.c_str(), O_WRONLY | O_APPEND);
                for (int n = 0; n < 64 && !fini; ++n) {
                    if (grandit)
                        static_cast<void>(write(fd, std::string(4096, 'c').data(), 4096));
                    else
                        static_cast<void>(ftruncate(fd, static_cast<off_t>((2 << 20) - n * 16384)));
                }
                close(fd);
            });
            const std::string converti =
                convertir_le_fichier(entree, dossier, latin1_vers_tex, 4096, n);
            fini = true;
            autre.join();
            const std::string tout =
                debut + (grandit ? std::string(64 * 4096, 'c') : std::string(debut.size(), 'b'));
            if (grandit) {
                EXPECT_GE(converti.size(), debut.size());
            }
            EXPECT_EQ(tout.compare(0, converti.size(), converti), 0);
        }
}

}  // namespace
