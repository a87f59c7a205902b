#include "accents.h"

// The keys of each column are pairwise distinct, so no input matches two
// rows and the order of the rows never changes what is written. Only î and
// ï, whose forms end with a control word, have a closed form.
// clang-format off
const accent table_accents[nombre_accents] = {
    {U'\u00E9', 0xE9, {0xC3, 0xA9}, "\\'e", ""},
    {U'\u00E8', 0xE8, {0xC3, 0xA8}, "\\`e", ""},
    {U'\u00EA', 0xEA, {0xC3, 0xAA}, "\\^e", ""},
    {U'\u00EE', 0xEE, {0xC3, 0xAE}, "\\^\\i ", "\\^\\i{}"},
    {U'\u00E0', 0xE0, {0xC3, 0xA0}, "\\`a", ""},
    {U'\u00E2', 0xE2, {0xC3, 0xA2}, "\\^a", ""},
    {U'\u00F4', 0xF4, {0xC3, 0xB4}, "\\^o", ""},
    {U'\u00F9', 0xF9, {0xC3, 0xB9}, "\\`u", ""},
    {U'\u00FB', 0xFB, {0xC3, 0xBB}, "\\^u", ""},
    {U'\u00E7', 0xE7, {0xC3, 0xA7}, "\\c c", ""},
    {U'\u00EB', 0xEB, {0xC3, 0xAB}, "\\\"e", ""},
    {U'\u00FC', 0xFC, {0xC3, 0xBC}, "\\\"u", ""},
    {U'\u00EF', 0xEF, {0xC3, 0xAF}, "\\\"\\i ", "\\\"\\i{}"},
    {U'\u00A3', 0xA3, {0xC2, 0xA3}, "{\\pounds}", ""},
    {U'\u00A7', 0xA7, {0xC2, 0xA7}, "{\\S}", ""},
};
// clang-format on

const accent* chercher_latin1(unsigned char octet)
{
    for (const accent& a : table_accents)
        if (a.octet_latin1 == octet)
            return &a;
    return nullptr;
}

const accent* chercher_utf8(unsigned char tete, unsigned char suite)
{
    for (const accent& a : table_accents)
        if (a.octets_utf8[0] == tete && a.octets_utf8[1] == suite)
            return &a;
    return nullptr;
}
