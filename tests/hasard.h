// Random inputs for the tests that compare two ways of converting.
#ifndef HASARD_H
#define HASARD_H

#include <iterator>
#include <random>
#include <string>

#include "lettres_tex.h"
#include "vocabulaire_tex.h"

// A piece of a form of the table of the letters: its accent alone, which
// the pieces after it may give a letter, or the whole form, its letter
// after nothing, a blank or a brace, or the letter's own word.
inline std::string piece_de_la_table(std::mt19937& hasard)
{
    std::uniform_int_distribution<std::size_t> ligne(0, std::size(lettres_tex) - 1);
    std::uniform_int_distribution<int> de(0, 4);
    const forme_lettre& l = lettres_tex[ligne(hasard)];
    if (l.accent.empty())
        return "\\" + std::string(l.lettre);
    const std::string accent = "\\" + std::string(l.accent);
    switch (de(hasard)) {
    case 0:
        return accent;
    case 1:
        return accent + std::string(l.lettre);
    case 2:
        return accent + " " + std::string(l.lettre);
    case 3:
        return accent + "{" + std::string(l.lettre) + "}";
    default:
        return "{" + accent + " " + std::string(l.lettre) + "}";
    }
}

// One of the names drawn.
template <typename Noms>
std::string_view un_de(std::mt19937& hasard, const Noms& noms)
{
    std::uniform_int_distribution<std::size_t> parmi(0, std::size(noms) - 1);
    return noms[parmi(hasard)];
}

// A name `nom` as written, or one byte away from it: its last byte left
// out, another added, or changed.
inline std::string a_un_octet_pres(std::mt19937& hasard, std::string_view nom)
{
    std::uniform_int_distribution<int> de(0, 6);
    std::string n(nom);
    switch (de(hasard)) {
    case 0:
        n.pop_back();
        break;
    case 1:
        n += 'x';
        break;
    case 2:
        n.back() = static_cast<char>(n.back() ^ 1);
        break;
    default:
        break;
    }
    return n;
}

// The name of an environment that the decoder's rules read (vocabulaire_tex.h),
// or one byte away from it: of math, of tabbing, or verbatim, as named or
// as made of the parts its rule looks for; starred or not.
inline std::string environnement_au_hasard(std::mt19937& hasard)
{
    std::uniform_int_distribution<int> de(0, 5);
    static const char* const avant[] = {"", "sp", "B", "lst", "tcb", "x"};
    std::string nom;
    switch (de(hasard)) {
    case 0:
        nom = un_de(hasard, environnements_math);
        break;
    case 1:
        nom = nom_tabbing;
        break;
    case 2:
        nom = un_de(hasard, verbatim_nommes);
        break;
    case 3:
        nom = std::string(un_de(hasard, avant)) + std::string(un_de(hasard, dans_les_verbatim));
        break;
    case 4:
        nom = std::string(un_de(hasard, avant)) + std::string(fin_des_listings);
        break;
    default:
        nom = "center";
        break;
    }
    nom = a_un_octet_pres(hasard, nom);
    return de(hasard) == 0 ? nom + "*" : nom;
}

// A command of vocabulaire_tex, or one byte away from it, and what may
// follow it: an argument, a verbatim text, options, an environment, or a
// form.
inline std::string piece_du_vocabulaire(std::mt19937& hasard)
{
    std::uniform_int_distribution<std::size_t> ligne(0, vocabulaire_tex.size() - 1);
    const std::string_view nom = vocabulaire_tex[ligne(hasard)].nom;
    const bool mot = est_lettre_ascii(static_cast<unsigned char>(nom[0]));
    const std::string commande = "\\" + (mot ? a_un_octet_pres(hasard, nom) : std::string(nom));
    static const char* const suites[] = {
        "{\\'e}",       "|\\'e|",       "*|\\'e|",    "[a]|\\'e|", "{c}|\\'e|",
        "[x]{c}+\\'e+", "{\\'e}{\\'e}", "\\o{}\\'e",  " \\'e",     "'e",
        "*{\\'e}",      "x\\)\\]\\'e",  "\n\n{\\'e}", "\\|\\'e"};
    std::uniform_int_distribution<int> de(0, 4);
    if (de(hasard) == 0)
        return commande + "{" + environnement_au_hasard(hasard) + "}\\'e";
    return commande + std::string(un_de(hasard, suites));
}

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

// TeX dense in what changes how the decoder reads: line ends of each kind,
// comments, \verb and its kin with several delimiters and stars, the begin
// and end of each kind of environment (and blanks and line ends before the
// name), math of each kind, \detokenize, the code lines of .dtx files,
// brackets, runs of blanks across a block's end or a command's reach, and
// every command of vocabulaire_tex and environment of its rules, or one
// byte away from it.
inline std::string tex_dense(std::mt19937& hasard, std::size_t longueur)
{
    // clang-format off
    static const char* const pieces[] = {
        "\\'", "\\`", "\\^", "\\\"", "\\c", "\\c ", "\\i", "\\pounds", "\\S", "\\oe", "\\OE",
        "\\a", "\\\\", "\\", "\\%", "\\$", "\\{", "\\}", "\\verb", "\\Verb", "\\lstinline",
        "\\url", "\\path", "\\mintinline", "\\mintinline{tex}", "[fontsize=\\small]", "{tex}",
        "\\detokenize", "*", "|", "+", "!", "\\begin", "\\end", "{verbatim}", "{Verbatim*}",
        "{lstlisting}", "{tcblisting}", "{comment}", "{equation}", "{align*}", "{tabbing}",
        "{macrocode}", "{center}", "\\begin{verbatim}", "\\end{verbatim}", "\\begin{equation}",
        "\\end{equation}", "\\begin{tabbing}", "\\end{tabbing}", "\n%    \\begin{macrocode}\n",
        "\n%    \\end{macrocode}\n", "%    ", "\\(", "\\)", "\\[", "\\]", "$", "$$", "\\textbf",
        "\\fB", "\\foo", "\\-", "\\;", "\\&", "\\ ", "\\x", "e", "E", "c", "i", "a", "u", "'", "`",
        "{", "}", "{}", "[", "]", "#1", " ", "\t", "\n", "\r", "\r\n", "%", "\xC3\xA9", "\xE9", "5",
        "\\verb*", "\\Verb*", "\\\n", "\\\r", "%\\\n", "%\\\r", "\\begin\n{verbatim}",
        "\\begin \r\n{Verbatim}", "\\foo[a]", "[b]", "{\\'e}", "\\verb|\\'e\r\\'e|", "\\'e"};
    // clang-format on
    std::uniform_int_distribution<std::size_t> parmi(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> de(0, 30);
    std::string texte;
    while (texte.size() < longueur) {
        const int tirage = de(hasard);
        if (tirage == 0) {
            texte.append(static_cast<std::size_t>(100 + de(hasard)), ' ');
        } else if (tirage == 1) {
            texte.append(static_cast<std::size_t>(de(hasard) * 7), 'x');
        } else if (tirage == 2) {
            // A command that stays, and what it takes along past blanks
            // that may reach past the end of a block.
            texte += "\\fB";
            texte.append(static_cast<std::size_t>(110 + de(hasard) / 2), ' ');
            texte += "*{\\'e}";
        } else if (tirage == 4) {
            texte += piece_de_la_table(hasard);
        } else if (tirage == 5) {
            texte += piece_du_vocabulaire(hasard);
        } else if (tirage == 3) {
            // An optional argument, and a group after it.
            texte += "[";
            texte += pieces[parmi(hasard)];
            texte += "]{\\'e}";
        } else {
            texte += pieces[parmi(hasard)];
        }
    }
    return texte;
}

#endif
