// The fifteen characters that the converters know, in their three forms.
#ifndef ACCENTS_H
#define ACCENTS_H

#include <cstddef>
#include <string_view>

struct accent {
    char32_t lettre;                // names the row; no tool reads it
    unsigned char octet_latin1;     // ISO 8859-1 code, equal to the code point
    unsigned char octets_utf8[2];   // lead byte (C2 or C3), then second byte
    std::string_view commande_tex;  // printable ASCII, written exactly as held
};

constexpr std::size_t nombre_accents = 15;
extern const accent table_accents[nombre_accents];

// The only bytes that begin the UTF-8 form of a row.
constexpr bool est_octet_de_tete(unsigned char octet)
{
    return octet == 0xC2 || octet == 0xC3;
}

// A UTF-8 continuation byte, 80 to BF.
constexpr bool est_octet_de_suite(unsigned char octet)
{
    return (octet & 0xC0) == 0x80;
}

// Each returns the row whose key equals the bytes given, or nullptr.
const accent* chercher_latin1(unsigned char octet);
const accent* chercher_utf8(unsigned char tete, unsigned char suite);

#endif
