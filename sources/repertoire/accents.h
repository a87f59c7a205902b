// The fifteen characters that the converters know, in their three forms, and
// the one rule by which the TeX form of a letter depends on what follows it.
#ifndef ACCENTS_H
#define ACCENTS_H

#include <cstddef>
#include <string_view>

struct accent {
    // The character itself. The tools read its forms only; the tests check
    // the two byte forms against it.
    char32_t lettre;
    unsigned char octet_latin1;     // ISO 8859-1 code, equal to the code point
    unsigned char octets_utf8[2];   // lead byte (C2 or C3), then second byte
    std::string_view commande_tex;  // printable ASCII, written exactly as held
    // Where not empty, the form written instead where the letter stands
    // before a blank or at the end of the input (see suivi_d_un_blanc).
    std::string_view commande_tex_fermee;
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

// What follows a letter where the input ends after it.
constexpr int aucun_suivant = -1;

// Whether the byte after a letter (or aucun_suivant) is one that TeX skips
// after a control word: a space, a tab, a line end (LF or CR). The forms of
// î and ï end with the control word \i and its space, which would swallow
// it, and the words would run together; the same holds at the end of the
// input, where what TeX reads next is glued on. There those forms are
// closed by braces instead: `\^\i{}`, `\"\i{}`.
constexpr bool suivi_d_un_blanc(int suivant)
{
    return suivant == ' ' || suivant == '\t' || suivant == '\n' || suivant == '\r'
           || suivant == aucun_suivant;
}

// The TeX form of row a before the byte `suivant` (or aucun_suivant).
constexpr std::string_view commande_tex_devant(const accent& a, int suivant)
{
    return !a.commande_tex_fermee.empty() && suivi_d_un_blanc(suivant) ? a.commande_tex_fermee
                                                                       : a.commande_tex;
}

// Each returns the row whose key equals the bytes given, or nullptr.
const accent* chercher_latin1(unsigned char octet);
const accent* chercher_utf8(unsigned char tete, unsigned char suite);

#endif
