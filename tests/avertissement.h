// A plain model, written apart from the tools, of what a run leaves in its
// output that the output's encoding cannot hold as it is, and of the line
// that a run that succeeded writes about it on standard error.
#ifndef AVERTISSEMENT_H
#define AVERTISSEMENT_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "sens.h"

namespace avertissement {

// Models the warning line by scanning an input once and turning what was counted into text. A
// nested pair of encodings, the one read and the one written, decides what counts: single bytes in
// some directions, whole UTF-8 characters in others. The scan gathers a total and the distinct
// items, then the line is built from both, with each item made printable on its own. An empty
// result means that nothing was counted and no line is expected.
struct decompte {
    std::size_t nombre = 0;
    std::vector<std::string> vus;  // the distinct things counted, in the order first met
};

// The length of a well-formed UTF-8 character of 2 to 4 bytes at i, or 0.
inline std::size_t caractere_a(const std::string& t, std::size_t i)
{
    const auto o = [&](std::size_t j) { return static_cast<unsigned char>(t[j]); };
    const unsigned char c = o(i);
    std::size_t n = 0;
    unsigned bas = 0x80;
    unsigned haut = 0xBF;
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF)
        n = 3;
    else if (c >= 0xF0 && c <= 0xF4)
        n = 4;
    // Checked before any later byte is read, so a sequence cut off by the end of the text gives 0.
    if (n == 0 || i + n > t.size())
        return 0;
    // These four lead bytes narrow the second byte's range: E0 and F0 to refuse overlong forms, ED
    // to refuse surrogates, F4 to stay within U+10FFFF.
    if (c == 0xE0)
        bas = 0xA0;
    if (c == 0xED)
        haut = 0x9F;
    if (c == 0xF0)
        bas = 0x90;
    if (c == 0xF4)
        haut = 0x8F;
    if (o(i + 1) < bas || o(i + 1) > haut)
        return 0;
    for (std::size_t j = i + 2; j < i + n; ++j)
        if (o(j) < 0x80 || o(j) > 0xBF)
            return 0;
    return n;
}

// The fifteen, as Latin-1 bytes.
inline bool des_quinze(unsigned char octet)
{
    return std::string("\xE9\xE8\xEA\xEE\xE0\xE2\xF4\xF9\xFB\xE7\xEB\xFC\xEF\xA3\xA7")
               .find(static_cast<char>(octet))
           != std::string::npos;
}

inline void compter(decompte& d, const std::string& chose)
{
    // Repeats raise the total but are not listed again, so nombre is never below vus.size().
    ++d.nombre;
    for (const std::string& v : d.vus)
        if (v == chose)
            return;
    d.vus.push_back(chose);
}

inline decompte relever(sens s, const std::string& entree)
{
    decompte d;
    if (s.ecrit == codage::tex)
        return d;
    for (std::size_t i = 0; i < entree.size();) {
        const auto octet = static_cast<unsigned char>(entree[i]);
        if (octet < 0x80) {
            ++i;
            continue;
        }
        // Latin-1 input is judged byte by byte, even where two neighbours would form a UTF-8
        // character.
        if (s.lu == codage::latin1) {
            if (!des_quinze(octet))
                compter(d, entree.substr(i, 1));
            ++i;
            continue;
        }
        const std::size_t n = caractere_a(entree, i);
        // Rebuilds the Latin-1 byte from the pair: C3 A9 gives 3 << 6 | 0x29, which is E9. Testing
        // n == 2 first ensures that entree[i + 1] exists.
        const bool des_quinze_en_utf8 =
            n == 2 && (octet == 0xC2 || octet == 0xC3)
            && des_quinze(static_cast<unsigned char>((octet & 3) << 6 | (entree[i + 1] & 0x3F)));
        if (n == 0 && s.ecrit == codage::utf8)
            compter(d, entree.substr(i, 1));
        // The fifteen are exempt only when UTF-8 is read, since they are then narrowed. Read from
        // TeX, an é already in UTF-8 stays as it is and counts.
        if (n != 0 && s.ecrit == codage::latin1 && !(s.lu == codage::utf8 && des_quinze_en_utf8))
            compter(d, entree.substr(i, n));
        // A malformed byte advances the scan by one, so a truncated E2 80 counts as two bytes when
        // UTF-8 is written.
        i += n != 0 ? n : 1;
    }
    return d;
}

inline std::string hexa(unsigned char octet)
{
    char texte[5];
    std::snprintf(texte, sizeof texte, "\\x%02X", octet);
    return texte;
}

// How the line shows a thing counted.
inline std::string montrer(sens s, const std::string& chose)
{
    std::string utf8 = chose;
    if (s.lu == codage::latin1) {
        const auto octet = static_cast<unsigned char>(chose[0]);
        // Widens the byte for display: C9 becomes C3 89.
        utf8 = {static_cast<char>(0xC0 | octet >> 6), static_cast<char>(0x80 | (octet & 0x3F))};
    } else if (s.ecrit == codage::utf8) {
        return hexa(static_cast<unsigned char>(chose[0]));
    }
    const auto o = [&](std::size_t j) { return static_cast<unsigned char>(utf8[j]); };
    // The mask keeps the lead byte's payload: 1F for two bytes, 0F for three, 07 for four.
    char32_t c = o(0) & (0x7F >> utf8.size());
    for (std::size_t j = 1; j < utf8.size(); ++j)
        c = c << 6 | (o(j) & 0x3F);
    // Control characters are shown as the input's own bytes: \x85 from Latin-1, \xC2\x85 from
    // UTF-8.
    if (c < 0xA0) {
        std::string h;
        for (const char octet : chose)
            h += hexa(static_cast<unsigned char>(octet));
        return h;
    }
    // The spaces, the format characters, the combining marks' blocks and
    // the variation selectors.
    const bool blanc =
        c == 0xA0 || c == 0xAD || (c >= 0x300 && c <= 0x36F) || c == 0x61C || c == 0x1680
        || c == 0x180E || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF)
        || (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F)
        || (c >= 0x205F && c <= 0x206F) || (c >= 0x20D0 && c <= 0x20FF) || c == 0x3000
        || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) || c == 0xFEFF
        || (c >= 0xFFF9 && c <= 0xFFFB) || (c >= 0x1D173 && c <= 0x1D17A) || c >= 0xE0000;
    if (blanc) {
        char texte[12];
        // The width is a minimum, so U+10FFFD keeps its six digits and still fits the buffer.
        std::snprintf(texte, sizeof texte, c > 0xFFFF ? "U+%05X" : "U+%04X",
                      static_cast<unsigned>(c));
        return texte;
    }
    return utf8;
}

// The line that `outil` writes after converting `entree`, read from
// `chemin`, in English or in French; empty where nothing is left.
inline std::string ligne(const std::string& outil, const std::string& chemin, sens s,
                         const std::string& entree, bool francais = false)
{
    const decompte d = relever(s, entree);
    if (d.nombre == 0)
        return "";
    const std::string sep = francais ? " : " : ": ";
    const bool un = d.nombre == 1;
    std::string quoi;
    std::string suite;
    // A nonzero count already rules out TeX output here, because relever returns early for it.
    if (s.lu == codage::latin1) {
        quoi = francais ? (un ? " octet laissé en Latin-1" : " octets laissés en Latin-1")
                        : (un ? " byte left in Latin-1" : " bytes left in Latin-1");
        suite = francais ? "la sortie n'est pas en UTF-8" : "the output is not UTF-8";
    } else if (s.ecrit == codage::latin1) {
        quoi = francais ? (un ? " caractère laissé en UTF-8" : " caractères laissés en UTF-8")
                        : (un ? " character left in UTF-8" : " characters left in UTF-8");
        suite = francais ? "la sortie n'est pas en Latin-1" : "the output is not Latin-1";
    } else {
        quoi = francais ? (un ? " octet hors UTF-8" : " octets hors UTF-8")
                        : (un ? " byte that is not UTF-8" : " bytes that are not UTF-8");
        suite = francais ? "la sortie mêle deux codages" : "the output mixes two encodings";
    }
    std::string exemples;
    for (std::size_t i = 0; i < d.vus.size() && i < 5; ++i)
        exemples += (i > 0 ? " " : "") + montrer(s, d.vus[i]);
    // Depends on distinct items, not the total: seven bytes with six distinct values show five and
    // the ellipsis.
    if (d.vus.size() > 5)
        exemples += " …";
    return outil + sep + chemin + sep + std::to_string(d.nombre) + quoi + " (" + exemples + ")"
           + sep + suite + "\n";
}

}  // namespace avertissement

#endif
