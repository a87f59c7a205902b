// Properties that hold for any input: the block loop agrees with the plain
// loop over many pages and where a block ends on a lead byte, and the tools
// agree with each other and with iconv on French text.
#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <random>
#include <string>

#include "accents.h"
#include "hasard.h"
#include "memoire.h"

using namespace std::string_literals;

namespace {

const sens les_quatre[] = {utf8_vers_tex, latin1_vers_tex, latin1_vers_utf8, utf8_vers_latin1};

TEST(BlockLoop, AgreesWithThePlainLoopOnInputsOfManyPages)
{
    std::mt19937 hasard(4);
    const std::string entree = octets_au_hasard(hasard, 50000);
    for (std::size_t taille : {4095, 4096, 4097, 10000, 65536})
        for (sens s : les_quatre)
            ASSERT_EQ(par_blocs(s, entree, taille), un_a_un(s, entree)) << "block size " << taille;
}

TEST(BlockLoop, KeepsWhatEndsABlockForTheNext)
{
    // Every split point of pairs, lone lead bytes and a final lead byte; of
    // î and ï before a blank and before a letter, and at the end.
    const std::string utf8 = "xx\xC3\xA9yy\xC3\nz\xC2\xA7\xC3\xC3\xA9\xC2";
    const std::string tex = "a\xC3\xAF b\xC3\xAE\xC3\xAF\nc\xC3\xAF"
                            "d\xC3\xAE";
    const std::string latin1 = "a\xEF b\xEE\xEF\nc\xEF"
                               "d\xEE";
    const struct {
        sens s;
        const std::string& entree;
    } cas[] = {{utf8_vers_tex, utf8},
               {utf8_vers_latin1, utf8},
               {utf8_vers_tex, tex},
               {latin1_vers_tex, latin1}};
    for (const auto& c : cas)
        for (std::size_t taille = 1; taille <= c.entree.size() + 1; ++taille)
            EXPECT_EQ(par_blocs(c.s, c.entree, taille), un_a_un(c.s, c.entree)) << taille;
    EXPECT_EQ(par_blocs(utf8_vers_latin1, utf8, 3), "xx\xE9yy\xC3\nz\xA7\xC3\xE9\xC2");
    EXPECT_EQ(par_blocs(utf8_vers_tex, tex, 3), "a\\\"\\i{} b\\^\\i \\\"\\i{}\nc\\\"\\i d\\^\\i{}");
}

// A random French-like text made of ASCII and the fifteen characters, as
// code points below 100.
std::u32string texte_francais(std::mt19937& hasard)
{
    std::u32string texte;
    std::uniform_int_distribution<std::size_t> longueur(0, 2000);
    std::uniform_int_distribution<int> de(0, 6);
    std::uniform_int_distribution<int> ascii(0x20, 0x7E);
    std::uniform_int_distribution<std::size_t> lettre(0, nombre_accents - 1);
    for (std::size_t n = longueur(hasard); n > 0; --n) {
        const int tirage = de(hasard);
        texte += tirage == 0   ? table_accents[lettre(hasard)].lettre
                 : tirage == 1 ? U'\n'
                               : static_cast<char32_t>(ascii(hasard));
    }
    return texte;
}

std::string en_latin1(const std::u32string& texte)
{
    std::string octets;
    for (char32_t c : texte)
        octets += static_cast<char>(c);
    return octets;
}

// Code points below 100 (hexadecimal) in UTF-8.
std::string en_utf8(const std::u32string& texte)
{
    std::string octets;
    for (char32_t c : texte) {
        if (c < 0x80) {
            octets += static_cast<char>(c);
        } else {
            octets += static_cast<char>(0xC0 | (c >> 6));
            octets += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return octets;
}

// What iconv writes, or nothing where the C library has no such conversion
// (a cross-built one run under an emulator, say).
std::optional<std::string> iconv_de(const char* depuis, const char* vers, const std::string& entree)
{
    iconv_t conversion = iconv_open(vers, depuis);
    if (conversion == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string copie = entree;
    std::string sortie(entree.size() * 2 + 1, '\0');
    char* p = copie.data();
    std::size_t reste = copie.size();
    char* o = sortie.data();
    std::size_t place = sortie.size();
    EXPECT_NE(iconv(conversion, &p, &reste, &o, &place), static_cast<std::size_t>(-1));
    iconv_close(conversion);
    sortie.resize(sortie.size() - place);
    return sortie;
}

TEST(FrenchText, BothEscapersWriteTheSameTeX)
{
    std::mt19937 hasard(1);
    for (int essai = 0; essai < 100; ++essai) {
        const std::u32string texte = texte_francais(hasard);
        const std::string tex = par_blocs(latin1_vers_tex, en_latin1(texte));
        ASSERT_EQ(par_blocs(utf8_vers_tex, en_utf8(texte)), tex);
        for (char c : tex)
            ASSERT_TRUE(static_cast<unsigned char>(c) < 0x80);
    }
}

TEST(FrenchText, WidenerAndNarrowerWriteWhatIconvWrites)
{
    if (!iconv_de("ISO-8859-1", "UTF-8", "") || !iconv_de("UTF-8", "ISO-8859-1", ""))
        GTEST_SKIP() << "this C library's iconv cannot convert between ISO-8859-1 and UTF-8";
    std::mt19937 hasard(2);
    for (int essai = 0; essai < 100; ++essai) {
        const std::string latin1 = en_latin1(texte_francais(hasard));
        const std::string utf8 = *iconv_de("ISO-8859-1", "UTF-8", latin1);
        ASSERT_EQ(par_blocs(latin1_vers_utf8, latin1), utf8);
        ASSERT_EQ(par_blocs(utf8_vers_latin1, utf8), *iconv_de("UTF-8", "ISO-8859-1", utf8));
    }
}

TEST(FrenchText, NarrowerUndoesWidenerOnLatin1WithoutC2OrC3)
{
    std::mt19937 hasard(3);
    std::uniform_int_distribution<int> octet(0, 255);
    for (int essai = 0; essai < 200; ++essai) {
        std::string latin1;
        for (int n = octet(hasard); n > 0; --n) {
            const auto c = static_cast<unsigned char>(octet(hasard));
            if (c != 0xC2 && c != 0xC3)
                latin1 += static_cast<char>(c);
        }
        ASSERT_EQ(par_blocs(utf8_vers_latin1, par_blocs(latin1_vers_utf8, latin1)), latin1);
    }
}

}  // namespace
