// The block loop on real files, as the tools read and write them, on every
// kernel the processor runs: where a block ends, where a reservation of the
// output ends, a file whose size is 0 to stat (as /proc's are), a file that
// grows or shrinks while it is read, and reads that return less than asked
// or fail; then a write that fails, and the sizes of files too large for a
// 32-bit buffer size.

// This program replaces read(2) (below), which the C library's fortified
// headers would declare inline.
#undef _FORTIFY_SOURCE

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "hasard.h"
#include "lanceur.h"
#include "memoire.h"
#include "noyaux.h"
#include "reservation.h"
#include "tailles.h"

namespace {

// How read(2) answers on the descriptor that a test names, as some file
// systems answer: with fewer bytes than asked before the end of a file (a
// network or FUSE one), or with a failure that a retry may get through.
struct lectures_changees {
    bool actives = false;
    std::size_t au_plus = SIZE_MAX;               // bytes a call returns at most
    bool echouent = false;                        // every call fails, as on an I/O error
    std::function<void()> apres_le_premier = {};  // done once the first call has returned
    int fd = -1;
    int appels = 0;
};
lectures_changees lectures;

}  // namespace

// read(2) for this whole program: the block loop calls it by its name, and so
// reaches this one, while the streams' own reads go straight to the system.
// Every call is passed on, but those on lectures.fd are changed as it says.
extern "C" ssize_t read(int fd, void* tampon, std::size_t n)
{
    if (fd != lectures.fd)
        return syscall(SYS_read, fd, tampon, n);
    ++lectures.appels;
    if (lectures.echouent) {
        errno = EIO;
        return -1;
    }
    const auto lus =
        static_cast<ssize_t>(syscall(SYS_read, fd, tampon, std::min(n, lectures.au_plus)));
    if (lectures.appels == 1 && lectures.apres_le_premier)
        lectures.apres_le_premier();
    return lus;
}

namespace {

// Converts the file at `chemin` into `chemin_sortie` as the tools do, through
// unbuffered streams, with the input's reads changed as `changees` says.
// Returns the number of read(2) calls so changed.
int convertir_vers(const fs::path& chemin, const fs::path& chemin_sortie, sens s,
                   std::size_t taille_bloc, const noyau& n, lectures_changees changees = {})
{
    std::FILE* f = std::fopen(chemin.c_str(), "rb");
    std::FILE* g = std::fopen(chemin_sortie.c_str(), "wb");
    if (f == nullptr || g == nullptr)
        std::abort();
    std::setvbuf(f, nullptr, _IONBF, 0);
    std::setvbuf(g, nullptr, _IONBF, 0);
    if (changees.actives) {
        lectures = std::move(changees);
        lectures.fd = fileno(f);
    }
    convertir_par_blocs(f, g, s, taille_bloc, n);
    const int appels = lectures.appels;
    lectures = {};
    EXPECT_FALSE(std::ferror(f));
    EXPECT_FALSE(std::ferror(g));
    std::fclose(f);
    EXPECT_EQ(std::fclose(g), 0);
    return appels;
}

// What the file at `chemin` converts to, through a new file in `dossier`.
std::string convertir_le_fichier(const fs::path& chemin, const fs::path& dossier, sens s,
                                 std::size_t taille_bloc, const noyau& n)
{
    const fs::path chemin_sortie = dossier / "sortie";
    convertir_vers(chemin, chemin_sortie, s, taille_bloc, n);
    std::string sortie = lire(chemin_sortie);
    fs::remove(chemin_sortie);
    return sortie;
}

constexpr sens les_quatre_sens[] = {utf8_vers_tex, latin1_vers_tex, latin1_vers_utf8,
                                    utf8_vers_latin1};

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
    for (const noyau& n : noyaux_disponibles())
        for (const cas& c : table) {
            SCOPED_TRACE(std::string(n.nom) + ": " + c.nom);
            ecrire(entree, c.contenu);
            for (const sens s : les_quatre_sens)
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
    const fs::path chemin_sortie = dossier / "sortie";
    for (const cas& c : table) {
        std::string contenu;
        contenu.reserve(c.repetitions * c.forme_lue.size());
        for (std::size_t n = 0; n < c.repetitions; ++n)
            contenu += c.forme_lue;
        ecrire(entree, contenu);
        contenu.clear();
        for (const noyau& n : noyaux_disponibles()) {
            SCOPED_TRACE(std::string(n.nom) + ", writing " + c.forme_ecrite);
            convertir_vers(entree, chemin_sortie, c.s, taille_bloc_par_defaut, n);
            struct stat etat {};
            ASSERT_EQ(stat(chemin_sortie.c_str(), &etat), 0);
            EXPECT_EQ(static_cast<std::size_t>(etat.st_size),
                      c.repetitions * c.forme_ecrite.size());
            EXPECT_LE(static_cast<long long>(etat.st_blocks) * 512, etat.st_size + (1 << 20))
                << "room kept on the disk past the end";
            const std::string sortie = lire(chemin_sortie);
            EXPECT_EQ(sortie.find_first_not_of(c.forme_ecrite), std::string::npos);
            fs::remove(chemin_sortie);
        }
    }
}

// A chunk of nothing, as where a short read from a pipe ends inside a
// command that the decoder holds whole, is no refusal: the chunk after it is
// still reserved, past the end of a file that stays empty until it is
// written.
TEST_F(BlocsSurFichier, AnEmptyChunkLeavesTheNextReserved)
{
    const fs::path chemin_sortie = dossier / "sortie";
    std::FILE* g = std::fopen(chemin_sortie.c_str(), "wb");
    ASSERT_NE(g, nullptr);
#ifdef FALLOC_FL_KEEP_SIZE
    const bool prend = fallocate(fileno(g), FALLOC_FL_KEEP_SIZE, 0, 4096) == 0;
#else
    const bool prend = false;
#endif
    if (!prend) {
        std::fclose(g);
        GTEST_SKIP() << "the file system takes no reservation past a file's end";
    }
    ASSERT_EQ(ftruncate(fileno(g), 0), 0);  // what the probe reserved given back
    reservation place(g);
    place.avant_d_ecrire(0);
    place.avant_d_ecrire(std::size_t{1} << 20);
    struct stat etat {};
    ASSERT_EQ(fstat(fileno(g), &etat), 0);
    std::fclose(g);
    EXPECT_EQ(etat.st_size, 0);
    EXPECT_GE(static_cast<long long>(etat.st_blocks) * 512, 1 << 20) << "the chunk not reserved";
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
    for (const noyau& n : noyaux_disponibles()) {
        SCOPED_TRACE(n.nom);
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
    for (const noyau& n : noyaux_disponibles())
        for (const bool grandit : {true, false}) {
            SCOPED_TRACE(std::string(n.nom) + (grandit ? ": grows" : ": shrinks"));
            ecrire(entree, debut + std::string(grandit ? 0 : debut.size(), 'b'));
            // The file never gets shorter than what it holds at the end.
            std::atomic<std::size_t> taille_finale{grandit ? debut.size() : 2 * debut.size()};
            std::atomic<bool> fini{false};
            std::thread autre([&] {
                const int fd = open(entree.c_str(), O_WRONLY | O_APPEND);
                for (int n = 0; n < 64 && !fini; ++n) {
                    if (grandit) {
                        static_cast<void>(write(fd, std::string(4096, 'c').data(), 4096));
                    } else {
                        const std::size_t taille = (2 << 20) - n * 16384;
                        static_cast<void>(ftruncate(fd, static_cast<off_t>(taille)));
                        taille_finale = taille;
                    }
                }
                close(fd);
            });
            const std::string converti =
                convertir_le_fichier(entree, dossier, latin1_vers_tex, 4096, n);
            fini = true;
            autre.join();
            const std::string tout =
                debut + (grandit ? std::string(64 * 4096, 'c') : std::string(debut.size(), 'b'));
            EXPECT_GE(converti.size(), taille_finale);
            EXPECT_LE(converti.size(), tout.size());
            EXPECT_TRUE(converti == tout.substr(0, converti.size()))
                << "the output is not the text's first " << converti.size() << " bytes";
        }
}

// Where read(2) returns less than asked before the end of the file, or
// fails where the stream's retry gets through, the whole file is converted
// all the same; a file cut after its first block is converted to where it
// was cut, and no further.
TEST_F(BlocsSurFichier, ShortAndFailedReadsOfAFileOfKnownSize)
{
    std::mt19937 hasard(20261225);
    const std::string au_hasard = octets_au_hasard(hasard, 300000);
    constexpr std::size_t coupe = 100007;
    struct cas {
        const char* nom;
        std::size_t taille;
        std::size_t taille_bloc;
        lectures_changees changees;
        std::size_t lu;  // how much of the file is converted
    };
    const auto lectures_de = [](std::size_t au_plus) {
        lectures_changees l;
        l.actives = true;
        l.au_plus = au_plus;
        return l;
    };
    lectures_changees echecs;
    echecs.actives = true;
    echecs.echouent = true;
    lectures_changees coupees;
    coupees.actives = true;
    coupees.apres_le_premier = [this] { fs::resize_file(entree, coupe); };
    const cas table[] = {
        {"a small file read 1000 bytes at a time", 5000, taille_bloc_par_defaut, lectures_de(1000),
         5000},
        {"reads of 1000 bytes, blocks of 4096", 300000, 4096, lectures_de(1000), 300000},
        {"reads of one byte", 20000, 4096, lectures_de(1), 20000},
        {"reads of 4095 bytes, blocks of 64 KiB", 300000, taille_bloc_par_defaut, lectures_de(4095),
         300000},
        {"every read(2) failing", 300000, 4096, echecs, 300000},
        {"a file cut after its first block", 300000, 4096, coupees, coupe},
    };
    const fs::path chemin_sortie = dossier / "sortie";
    for (const cas& c : table)
        for (const sens s : les_quatre_sens) {
            SCOPED_TRACE(c.nom);
            ecrire(entree, au_hasard.substr(0, c.taille));
            const int appels = convertir_vers(entree, chemin_sortie, s, c.taille_bloc,
                                              noyau_des_tests(), c.changees);
            if (appels == 0)
                GTEST_SKIP() << "the block loop does not call read(2) by its name in this build";
            ASSERT_EQ(lire(chemin_sortie), un_a_un(s, au_hasard.substr(0, c.lu)));
        }
}

// A write that fails ends the run at once: nothing more is written, and no
// more of the input is read than the chunk that was being written.
TEST(BlocsEnMemoire, AFailedWriteEndsTheRunAtOnce)
{
    // A stream whose every write fails, as on a full disk, and counts the
    // writes it is asked for (a failure writes nothing, and returns 0).
    int tentatives = 0;
    cookie_io_functions_t refus{};
    refus.write = [](void* compte, const char*, std::size_t) -> ssize_t {
        ++*static_cast<int*>(compte);
        errno = ENOSPC;
        return 0;
    };
    std::FILE* g = fopencookie(&tentatives, "w", refus);
    std::string entree(std::size_t{4} << 20, 'a');
    std::FILE* f = fmemopen(entree.data(), entree.size(), "rb");
    ASSERT_TRUE(f != nullptr && g != nullptr);
    std::setvbuf(g, nullptr, _IONBF, 0);
    convertir_par_blocs(f, g, latin1_vers_tex, 4096, noyau_des_tests());
    EXPECT_EQ(tentatives, 1);
    EXPECT_TRUE(std::ferror(g));
    EXPECT_LE(std::ftell(f), static_cast<long>(taille_ecriture + 4096)) << "bytes read";
    std::fclose(f);
    std::fclose(g);
}

// Sizes where a buffer's size has 32 bits, as a file's has 64: a file of
// 4 GiB and 100 bytes is not taken for one of 100 bytes, for 32-bit and for
// this system's buffer sizes.
TEST(Tailles, AFileOver4GiBIsNotTakenForASmallOne)
{
    constexpr taille_entree grand = (taille_entree{1} << 32) + 100;
    EXPECT_EQ(bloc_pour<std::uint32_t>(grand, 65536), 65536u);
    EXPECT_EQ(bloc_pour<std::uint32_t>(100, 65536), 101u);
    EXPECT_EQ(bloc_pour<std::size_t>(grand, 65536), 65536u);
}

}  // namespace
