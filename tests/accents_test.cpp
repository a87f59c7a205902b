/*
 * Checks the accent table and its two lookups by exhaustion. The table's rows are compared with a
 * UTF-8 encoding computed here, then the Latin-1 lookup is run on all 256 bytes and the pair
 * lookup on all 65,536 pairs. Each lookup's hits are fed back to the other, so the two must agree
 * on the same row.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "accents.h"
#include "noyaux.h"

namespace {

// The UTF-8 encoding of a code point below 800, computed independently of
// the table.
std::string utf8_de(char32_t point)
{
    // For 0xE9, the top bits give 0xC0 | 3 = 0xC3 and the low six give 0x80 | 0x29 = 0xA9. Below
    // 0x80 the result would be an overlong form.
    return {static_cast<char>(0xC0 | (point >> 6)), static_cast<char>(0x80 | (point & 0x3F))};
}

TEST(Repertoire, EachRowHoldsTheThreeFormsOfItsLetter)
{
    // Shared by all rows, so a form repeated in another row fails, as does a closed form equal to
    // its open one.
    std::set<std::string_view> formes;
    for (const accent& a : table_accents) {
        EXPECT_EQ(a.octet_latin1, a.lettre);
        const std::string paire(reinterpret_cast<const char*>(a.octets_utf8), 2);
        EXPECT_EQ(paire, utf8_de(a.lettre));
        ASSERT_GE(a.commande_tex.size(), 3u);
        for (const std::string_view forme : {a.commande_tex, a.commande_tex_fermee}) {
            // The kernels' tables copy every form whole, in a fixed size.
            ASSERT_LE(forme.size(), sizeof(sortie_fixe::octets));
            for (char c : forme)
                EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << forme;
            EXPECT_TRUE(forme.empty() || formes.insert(forme).second) << forme;
        }
    }
}

TEST(Repertoire, LatinLookupFindsExactlyTheFifteen)
{
    const std::string attendus = "\xA3\xA7\xE0\xE2\xE7\xE8\xE9\xEA\xEB\xEE\xEF\xF4\xF9\xFB\xFC";
    int trouves = 0;
    for (unsigned v = 0; v < 256; ++v) {
        const accent* a = chercher_latin1(static_cast<unsigned char>(v));
        const bool attendu = attendus.find(static_cast<char>(v)) != std::string::npos;
        EXPECT_EQ(a != nullptr, attendu) << std::hex << v;
        if (a != nullptr) {
            EXPECT_EQ(a->octet_latin1, v);
            // Compares pointers: both lookups must reach the same row, not merely equal contents.
            EXPECT_EQ(chercher_utf8(a->octets_utf8[0], a->octets_utf8[1]), a);
            ++trouves;
        }
    }
    EXPECT_EQ(trouves, 15);
}

TEST(Repertoire, PairLookupComparesBothBytes)
{
    int trouves = 0;
    for (unsigned tete = 0; tete < 256; ++tete)
        for (unsigned suite = 0; suite < 256; ++suite)
            if (const accent* a = chercher_utf8(static_cast<unsigned char>(tete),
                                                static_cast<unsigned char>(suite))) {
                EXPECT_TRUE(est_octet_de_tete(static_cast<unsigned char>(tete)));
                EXPECT_TRUE(est_octet_de_suite(static_cast<unsigned char>(suite)));
                EXPECT_EQ(chercher_latin1(a->octet_latin1), a);
                ++trouves;
            }
    // A lookup that ignored the lead byte could return the right row for many pairs and pass the
    // checks above; the count would exceed 15.
    EXPECT_EQ(trouves, 15);
    // This pair and the next share the second byte 0xA7, so the lead byte alone decides between
    // them.
    EXPECT_EQ(chercher_utf8(0xC3, 0xA7)->commande_tex, "\\c c");
    EXPECT_EQ(chercher_utf8(0xC2, 0xA7)->commande_tex, "{\\S}");
    EXPECT_EQ(chercher_utf8(0xC3, 0xA3), nullptr);  // a tilde
    EXPECT_EQ(chercher_utf8(0xC2, 0xA9), nullptr);  // copyright sign
    EXPECT_EQ(chercher_utf8(0xC3, 0x89), nullptr);  // capital E acute
    EXPECT_EQ(chercher_utf8(0xC3, 0xBF), nullptr);  // y diaeresis
}

TEST(Repertoire, LeadBytesAreTheFirstBytesOfThePairs)
{
    for (unsigned v = 0; v < 256; ++v) {
        bool commence_une_paire = false;
        for (const accent& a : table_accents)
            commence_une_paire |= a.octets_utf8[0] == v;
        // Equality tests both directions: a lead byte missed and a byte wrongly accepted both
        // fail.
        EXPECT_EQ(est_octet_de_tete(static_cast<unsigned char>(v)), commence_une_paire) << v;
    }
}

}  // namespace
