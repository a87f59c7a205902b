// What a run counts of what its output's encoding cannot hold, on every
// kernel the processor runs and in blocks of every size, held to the plain
// model of avertissement.h.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "avertissement.h"
#include "moteur.h"
#include "noyaux.h"
#include "releve.h"

using namespace std::string_literals;

namespace {

// Pieces that steer the count: ASCII, long and short, the fifteen in both
// encodings, other Latin-1 bytes, UTF-8 characters of every length and at
// the limits of their second byte, and what is not UTF-8: overlong forms,
// surrogates, bytes that lead nothing, cut characters, lone continuation
// bytes; and TeX commands, for the unescapers.
const std::vector<std::string> les_morceaux = {
    "a",
    " ",
    "Bonjour, le monde entier et tout ce qu'il contient.\n",
    std::string(70, 'x'),
    "\xC3\xA9"s,
    "\xC2\xA3"s,
    "\xC3\xAF"s,
    "\xE9"s,
    "\xA7"s,
    "\xAB"s,
    "\x85"s,
    "\xA0"s,
    "\xC2\xAB"s,
    "\xC3\x89"s,
    "\xDF\xBF"s,
    "\xE2\x80\x99"s,
    "\xE0\xA0\x80"s,
    "\xE0\x9F\xBF"s,
    "\xED\x9F\xBF"s,
    "\xED\xA0\x80"s,
    "\xEF\xBF\xBF"s,
    "\xF0\x9F\x98\x80"s,
    "\xF0\x8F\xBF\xBF"s,
    "\xF4\x8F\xBF\xBF"s,
    "\xF4\x90\x80\x80"s,
    "\xF1\x80\x80\x80"s,
    "\xC0\xAF"s,
    "\xC1\xBF"s,
    "\xF5\x80\x80\x80"s,
    "\xFF"s,
    "\xC3"s,
    "\xC2"s,
    "\x80"s,
    "\xBF"s,
    "\xE2\x80"s,
    "\xF0\x9F\x98"s,
    "\\'e",
    "\\^\\i ",
    "{\\pounds}",
};

std::string texte_au_hasard(std::mt19937& hasard, std::size_t taille, bool ascii_surtout)
{
    std::string t;
    while (t.size() < taille) {
        const std::size_t i = hasard() % les_morceaux.size();
        t += ascii_surtout && hasard() % 4 != 0 ? les_morceaux[2] : les_morceaux[i];
    }
    t.resize(taille);
    return t;
}

releve relever(const std::string& entree, sens s, std::size_t taille_bloc, const noyau& n)
{
    std::string copie = entree;
    std::FILE* f = fmemopen(copie.data(), copie.size(), "rb");
    if (copie.empty())
        f = std::fopen("/dev/null", "rb");
    std::FILE* g = std::tmpfile();
    if (f == nullptr || g == nullptr)
        std::abort();
    std::setvbuf(f, nullptr, _IONBF, 0);
    releve r(s);
    convertir_par_blocs(f, g, s, taille_bloc, n, &r);
    EXPECT_FALSE(std::ferror(f) || std::ferror(g));
    std::fclose(f);
    std::fclose(g);
    return r;
}

std::vector<std::string> echantillons_de(const releve& r)
{
    std::vector<std::string> vus;
    for (std::size_t i = 0; i < r.nombre_d_echantillons(); ++i)
        vus.emplace_back(reinterpret_cast<const char*>(r.echantillons()[i].octets),
                         r.echantillons()[i].longueur);
    return vus;
}

const sens les_sens[] = {utf8_vers_tex,    latin1_vers_tex, latin1_vers_utf8,
                         utf8_vers_latin1, tex_vers_utf8,   tex_vers_latin1};

TEST(Releve, EveryKernelCountsWhatThePlainModelCounts)
{
    std::mt19937 hasard(40);
    std::vector<std::string> entrees = {"", "\xC3", "\xE2\x80", "a\xF0\x9F\x98"};
    // Many blocks that hold the same two things, then others.
    std::string repetee;
    for (int i = 0; i < 40; ++i)
        repetee += "\xC2\xAB \xAB ";
    entrees.push_back(repetee + "\xC3\x89 \xE2\x80\x99 \xF0\x9F\x98\x80 \xC9 \xFF \x85 \xC5\x93");
    for (int i = 0; i < 12; ++i)
        entrees.push_back(texte_au_hasard(hasard, 1 + hasard() % 20000, i % 2 == 0));
    for (const noyau& n : noyaux_disponibles()) {
        for (const sens s : les_sens) {
            for (const std::size_t bloc : {1, 2, 3, 5, 16, 63, 4096, 65536}) {
                for (const std::string& entree : entrees) {
                    SCOPED_TRACE(n.nom + " in blocks of "s + std::to_string(bloc) + ", "
                                 + std::to_string(entree.size()) + " bytes");
                    const avertissement::decompte attendu = avertissement::relever(s, entree);
                    const releve r = relever(entree, s, bloc, n);
                    ASSERT_EQ(r.nombre(), attendu.nombre)
                        << static_cast<int>(s.lu) << " -> " << static_cast<int>(s.ecrit);
                    // An input this short is looked through to its end, in
                    // blocks of any size, as a pipe written a byte at a
                    // time is read: the first five met.
                    const std::size_t gardes = std::min<std::size_t>(5, attendu.vus.size());
                    EXPECT_EQ(echantillons_de(r),
                              std::vector<std::string>(attendu.vus.begin(),
                                                       attendu.vus.begin() + gardes));
                    EXPECT_EQ(r.d_autres(), attendu.vus.size() > 5);
                }
            }
        }
    }
}

// Past the first blocks that hold any, the examples are no longer looked
// for, but the count goes on to the end.
TEST(Releve, ALongInputIsCountedToItsEnd)
{
    std::string entree;
    for (int i = 0; i < 40; ++i)
        entree += std::string(4000, 'a') + "\xAB" + static_cast<char>(0xB0 + i % 16);
    for (const noyau& n : noyaux_disponibles()) {
        SCOPED_TRACE(n.nom);
        const releve r = relever(entree, latin1_vers_utf8, 4096, n);
        EXPECT_EQ(r.nombre(), 80u);
        EXPECT_EQ(r.nombre_d_echantillons(), 5u);
        EXPECT_TRUE(r.d_autres());
    }
}

}  // namespace

namespace {

// A path of the count: its code for any processor, or vector code.
struct chemin {
    const char* nom;
    bool avx2;
    bool avx512;
};

// Those that this processor runs.
std::vector<chemin> les_chemins()
{
    std::vector<chemin> chemins = {{"portable", false, false}};
#ifdef CONVERTISSEURS_X86_64
    if (avx2_disponible())
        chemins.push_back({"AVX2", true, false});
#endif
#ifdef CONVERTISSEURS_AVX512
    if (avx512_disponible())
        chemins.push_back({"AVX-512", true, true});
#endif
    return chemins;
}

// A count past its examples: six distinct things of each kind met first,
// so that what follows is counted by the vector pass alone.
releve releve_sans_exemples(sens s, const chemin& c)
{
    const std::string premiers =
        "\x80\x81\x82\x83\x84\x85\xC2\xAB\xC2\xBB\xC2\xB0\xC2\xA0\xC3\x89\xC3\x88"s;
    releve r(s);
    r.choisir(c.avx2, c.avx512);
    const auto* p = reinterpret_cast<const unsigned char*>(premiers.data());
    r.compter(p, p + premiers.size(), 0, false);
    EXPECT_TRUE(r.d_autres());
    return r;
}

// What may complete or break a character; and a window with no byte 80 to
// FF after it.
const std::string les_suites[] = {"", "\x80", "\xBF\x80", "\x90\x41", std::string(130, 'y')};

// Every byte 80 to FF, followed by every byte, then by what may complete
// or break a character, at each place where a window of 64 bytes or a
// register of 32 cuts it, on each path of the count that this processor
// runs, held to the plain model.
TEST(Releve, TheCheckOfUtf8HoldsForEveryPairAtEveryPlace)
{
    for (const chemin& c : les_chemins()) {
        for (const sens s : {tex_vers_utf8, tex_vers_latin1}) {
            for (unsigned a = 0x80; a <= 0xFF; ++a) {
                for (unsigned b = 0; b <= 0xFF; ++b) {
                    for (const std::string& apres : les_suites) {
                        for (const std::size_t avant : {0, 29, 31, 62, 63, 64}) {
                            const std::string cas = std::string(avant, 'x') + static_cast<char>(a)
                                                    + static_cast<char>(b) + apres;
                            releve r = releve_sans_exemples(s, c);
                            const std::size_t premiers = r.nombre();
                            const auto* p = reinterpret_cast<const unsigned char*>(cas.data());
                            r.compter(p, p + cas.size(), 0, true);
                            ASSERT_EQ(r.nombre() - premiers, avertissement::relever(s, cas).nombre)
                                << c.nom << ", " << std::hex << a << ' ' << b << ' ' << avant
                                << " bytes before";
                        }
                    }
                }
            }
        }
    }
}

// A block of Latin-1 text that holds UTF-8 characters too is checked again
// in pieces: a character, or a run of continuation bytes, at every place
// around the end of a piece is counted as in the whole.
TEST(Releve, AMixedBlockIsCountedInPiecesAsAWhole)
{
    for (const chemin& c : les_chemins()) {
        for (const sens s : {tex_vers_utf8, tex_vers_latin1}) {
            for (const std::string& milieu : {"\xC3\xA9"s, "\xE2\x80\x99"s, "\xF0\x9F\x98\x80"s,
                                              "\x80\x80\x80\x80\x80"s, "\xE9\xBB\xAB"s}) {
                for (std::size_t place = 1018; place < 1030; ++place) {
                    std::string cas;
                    while (cas.size() < 4096)
                        cas += "l'\xE9t\xE9 \xAB ";
                    cas.replace(place, milieu.size(), milieu);
                    releve r = releve_sans_exemples(s, c);
                    const std::size_t premiers = r.nombre();
                    const auto* p = reinterpret_cast<const unsigned char*>(cas.data());
                    r.compter(p, p + cas.size(), 0, true);
                    ASSERT_EQ(r.nombre() - premiers, avertissement::relever(s, cas).nombre)
                        << c.nom << ", " << place;
                }
            }
        }
    }
}

}  // namespace
