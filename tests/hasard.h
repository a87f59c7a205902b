// Random inputs for the tests that compare two ways of converting.
#ifndef HASARD_H
#define HASARD_H

#include <random>
#include <string>

// Bytes drawn mostly from those that steer the conversion: lead bytes,
// continuation bytes, repertoire bytes (î and ï among them), blanks, with
// runs of ASCII of up to `plus_longue_suite` bytes between them.
inline std::string octets_au_hasard(std::mt19937& hasard, std::size_t longueur,
                                    int plus_longue_suite = 40)
{
    using namespace std::string_literals;
    static const std::string choisis =
        "\xC2\xC3\xC3\xA9\xA7\xA3\xA0\x89\xBF\x80\xE9\xEF\xFC\n\0\xFF\xAE\xAF\xEE\t\r"
        "abc "s;
    std::string texte;
    std::uniform_int_distribution<int> de(0, 9);
    std::uniform_int_distribution<std::size_t> parmi(0, choisis.size() - 1);
    std::uniform_int_distribution<int> octet(0, 255);
    while (texte.size() < longueur) {
        const int tirage = de(hasard);
        if (tirage < 5)
            texte += choisis[parmi(hasard)];
        else if (tirage < 8)
            texte += static_cast<char>(octet(hasard));
        else
            texte.append(static_cast<std::size_t>(octet(hasard) % plus_longue_suite), 'x');
    }
    return texte;
}

#endif
