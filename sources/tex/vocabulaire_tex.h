// The control sequences that the TeX decoder knows, each with the role it
// plays there: one list, from which the decoder's tables and the rules of
// the kernels' masks are derived. Every command that is not in it stays as
// it stands, whatever follows it. And the environments that change how it
// reads, in lists that its rules read.
#ifndef VOCABULAIRE_TEX_H
#define VOCABULAIRE_TEX_H

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

#include "lettres_tex.h"

constexpr bool est_lettre_ascii(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

enum class role : unsigned char {
    aucun,             // not in the list: the command stays
    accent,            // \' \` \^ \" \~ \= \.: an accent on the letter that follows
    accent_mot,        // \c, \v and their kin: the same, a control word
    accent_tabbing,    // \a: inside tabbing, \a' and \a` are the accents
    caractere,         // a character, `code`, or the one that {\name} is in table_accents
    math,              // \( and \[: math, up to \) and \]
    debut,             // \begin: may open verbatim text, math or tabbing
    fin,               // \end: may close tabbing
    verb,              // verbatim text up to a delimiter, after a star if any
    verb_sans_etoile,  // verbatim text up to a delimiter
    verb_options,      // the same, after a star if `code`, and options in brackets if any
    mintinline,        // the same, after options in brackets and a language
    detokenize,        // nothing is decoded in its argument
    litteral,          // nothing is decoded in its first `code` arguments in braces
};

struct commande_connue {
    std::string_view nom;  // without its backslash
    role sorte;
    // A character's code point; an accent_mot's place among the accents
    // (nombre_accents_poses); the arguments that a litteral leaves; whether
    // verbatim text after options may follow a star.
    std::uint16_t code;
};

// The commands other than the letters' and their accents, which the table
// of the letters adds (faire_vocabulaire).
constexpr commande_connue commandes_tex[] = {
    {"a", role::accent_tabbing, 0},
    {"pounds", role::caractere, 0},
    {"S", role::caractere, 0},
    {"(", role::math, 0},
    {"[", role::math, 0},
    {"begin", role::debut, 0},
    {"end", role::fin, 0},
    {"verb", role::verb, 0},
    {"Verb", role::verb_options, 1},
    {"lstinline", role::verb_options, 0},
    {"url", role::verb_sans_etoile, 0},
    {"path", role::verb_sans_etoile, 0},
    {"mintinline", role::mintinline, 0},
    {"detokenize", role::detokenize, 0},
    // What defines a character or sorts an index entry is left as written:
    // decoded, the definition would define the character by itself, and
    // the entry would sort by its bytes.
    {"DeclareUnicodeCharacter", role::litteral, 2},
    {"DeclareInputText", role::litteral, 2},
    {"newunicodechar", role::litteral, 2},
    {"index", role::litteral, 1},
    // What names the command it defines: decoded, {\o} or {\ss} would be a
    // character, which LaTeX cannot define so.
    {"newcommand", role::litteral, 1},
    {"renewcommand", role::litteral, 1},
    {"providecommand", role::litteral, 1},
    {"DeclareRobustCommand", role::litteral, 1},
    {"NewDocumentCommand", role::litteral, 1},
    {"RenewDocumentCommand", role::litteral, 1},
    {"ProvideDocumentCommand", role::litteral, 1},
    {"DeclareDocumentCommand", role::litteral, 1},
    {"DeclareTextCommand", role::litteral, 1},
    {"DeclareTextCommandDefault", role::litteral, 1},
    {"DeclareTextSymbol", role::litteral, 1},
    {"DeclareTextComposite", role::litteral, 1},
    // What makes robust, checks or describes the command it names (etoolbox,
    // the doc package's .dtx files): decoded, it would name another.
    {"MakeRobust", role::litteral, 1},
    {"robustify", role::litteral, 1},
    {"CheckCommand", role::litteral, 1},
    {"SpecialUsageIndex", role::litteral, 1},
    {"DescribeMacro", role::litteral, 1},
};

namespace vocabulaire {

// The name that row k of the table of the letters adds: its accent, or its
// control word.
constexpr std::string_view nom_de_lettre(std::size_t k)
{
    return lettres_tex[k].accent.empty() ? lettres_tex[k].lettre : lettres_tex[k].accent;
}

// Whether row k adds a name that no row before it added.
constexpr bool nom_nouveau(std::size_t k)
{
    for (std::size_t j = 0; j < k; ++j)
        if (nom_de_lettre(j) == nom_de_lettre(k))
            return false;
    return true;
}

constexpr std::size_t faire_taille()
{
    std::size_t n = std::size(commandes_tex);
    for (std::size_t k = 0; k < std::size(lettres_tex); ++k)
        n += nom_nouveau(k) ? 1 : 0;
    return n;
}

}  // namespace vocabulaire

constexpr std::size_t taille_vocabulaire = vocabulaire::faire_taille();

namespace vocabulaire {

// The accents of the table, the symbols first, as each first comes, then
// the words, each with its place among them; then the letters' control
// words, with their characters; then the other commands.
constexpr std::array<commande_connue, taille_vocabulaire> faire_vocabulaire()
{
    std::array<commande_connue, taille_vocabulaire> v{};
    std::size_t n = 0;
    std::uint16_t place = 0;
    for (const bool mot : {false, true})
        for (std::size_t k = 0; k < std::size(lettres_tex); ++k) {
            const std::string_view a = lettres_tex[k].accent;
            if (nom_nouveau(k) && !a.empty() && est_lettre_ascii(a[0]) == mot) {
                v[n++] = {a, mot ? role::accent_mot : role::accent, mot ? place : std::uint16_t{0}};
                ++place;
            }
        }
    for (std::size_t k = 0; k < std::size(lettres_tex); ++k)
        if (nom_nouveau(k) && lettres_tex[k].accent.empty())
            v[n++] = {lettres_tex[k].lettre, role::caractere,
                      static_cast<std::uint16_t>(lettres_tex[k].code)};
    for (const commande_connue& c : commandes_tex)
        v[n++] = c;
    return v;
}

}  // namespace vocabulaire

// One object for the whole program (inline): the decoder tells a command by
// its place in it, from the pointer that mot_connu returns.
inline constexpr std::array<commande_connue, taille_vocabulaire> vocabulaire_tex =
    vocabulaire::faire_vocabulaire();

// The words of text after which TeX or a package reads a group as an
// argument: TeX's units, which end the size of a box before its group
// (\hbox to 3cm{...}, also after `true`), and the words of TikZ's and
// pgfplots' paths that a group follows (node {...}, child {...},
// \foreach \x in {...}, plot coordinates {...}). A group after one of
// them, right after it or after blanks, keeps its braces. They are
// compared whatever their case, as TeX compares its keywords.
constexpr std::string_view mots_avant_argument[] = {
    "pt",          "pc",      "in",    "bp",       "cm",     "mm",       "dd",
    "cc",          "sp",      "ex",    "em",       "mu",     "px",       "nd",
    "nc",          "node",    "child", "edge",     "pic",    "plot",     "coordinate",
    "coordinates", "table",   "file",  "function", "graph",  "decorate", "matrix",
    "expression",  "gnuplot", "shell", "graphics", "foreach"};

constexpr std::string_view prefixe_true = "true";

constexpr std::size_t faire_plus_long_mot_avant_argument()
{
    std::size_t n = 0;
    for (std::string_view m : mots_avant_argument)
        n = std::max(n, m.size());
    return n;
}

constexpr std::size_t plus_long_mot_avant_argument = faire_plus_long_mot_avant_argument();

constexpr bool meme_mot_sans_casse(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if ((a[i] | 0x20) != (b[i] | 0x20))
            return false;
    return true;
}

// Whether the ASCII letters `mot` are one of mots_avant_argument, or
// `true` and a unit.
constexpr bool est_mot_avant_argument(std::string_view mot)
{
    if (mot.size() > prefixe_true.size() && meme_mot_sans_casse(mot.substr(0, 4), prefixe_true)) {
        const std::string_view unite = mot.substr(prefixe_true.size());
        return unite.size() == 2 && est_mot_avant_argument(unite);
    }
    for (std::string_view m : mots_avant_argument)
        if (meme_mot_sans_casse(mot, m))
            return true;
    return false;
}
static_assert(est_mot_avant_argument("Node") && est_mot_avant_argument("truecm")
              && !est_mot_avant_argument("nod") && !est_mot_avant_argument("truenode"));

// A command that may write a character.
constexpr bool peut_etre_une_forme(role r)
{
    return r >= role::accent && r <= role::caractere;
}

// A command that may change how what follows it is read.
constexpr bool peut_changer_de_mode(role r)
{
    return r >= role::math;
}

constexpr unsigned nombre_de_role(role r)
{
    unsigned n = 0;
    for (const commande_connue& c : vocabulaire_tex)
        n += c.sorte == r ? 1 : 0;
    return n;
}

// The accents that the decoder sets on a letter, by their place: those of
// the control symbols of the list, in its order, then those of its words.
constexpr unsigned accents_symboles = nombre_de_role(role::accent);
constexpr unsigned nombre_accents_poses = accents_symboles + nombre_de_role(role::accent_mot);

// The commands that a backslash in text starts and that stay whatever comes
// before them, as the kernels' masks find them (reperage.cpp): a control
// symbol of a blank, `&` or one of `)` to `?` but the accents `.` and `=`, and a control word whose
// first two bytes start no word of the list (a word of one letter is
// started by its letter and any byte that is not a letter). The symbols
// are written out as the kernels test them, the words read from the list;
// the checks below tie both to it: none of its commands is among these.
// What such a command leaves to what follows depends on it alone, so the
// decoder passes over all of them up to the next other byte and looks only
// at the last.
constexpr bool symbole_qui_reste(unsigned char c)
{
    return c == ' ' || c == '&' || (c >= ')' && c <= '?' && c != '.' && c != '=');
}

namespace vocabulaire {

// For each ASCII letter, by its six low bits (which tell the 52 apart), the
// set of the bytes that may follow it in a word of the list: the second
// letters of those it starts, and every byte that is not a letter where it
// is a word of its own.
struct table_secondes {
    std::uint64_t apres[64][4];
};

constexpr table_secondes faire_secondes()
{
    table_secondes t{};
    for (const commande_connue& c : vocabulaire_tex) {
        const auto premiere = static_cast<unsigned char>(c.nom[0]);
        if (!est_lettre_ascii(premiere))
            continue;
        std::uint64_t(&apres)[4] = t.apres[premiere & 0x3F];
        for (unsigned s = 0; s < 256; ++s) {
            const bool suit = c.nom.size() > 1 ? s == static_cast<unsigned char>(c.nom[1])
                                               : !est_lettre_ascii(static_cast<int>(s));
            if (suit)
                apres[s / 64] |= std::uint64_t{1} << (s % 64);
        }
    }
    return t;
}

constexpr table_secondes secondes = faire_secondes();

}  // namespace vocabulaire

// A letter that starts no word of the list: a control word that starts
// with it stays whatever follows.
constexpr bool premiere_qui_reste(unsigned char c)
{
    if (!est_lettre_ascii(c))
        return false;
    const std::uint64_t(&apres)[4] = vocabulaire::secondes.apres[c & 0x3F];
    return (apres[0] | apres[1] | apres[2] | apres[3]) == 0;
}

// Whether a word of the list starts with the letter `premiere` and then
// `seconde`.
constexpr bool commence_un_mot(unsigned char premiere, unsigned char seconde)
{
    const std::uint64_t suivants = vocabulaire::secondes.apres[premiere & 0x3F][seconde / 64];
    return ((suivants >> (seconde % 64)) & 1) != 0;
}

constexpr bool mot_qui_reste(unsigned char premiere, unsigned char seconde)
{
    return est_lettre_ascii(premiere) && !commence_un_mot(premiere, seconde);
}

// A brace that opens and that a backslash does not follow: it can hold no
// form right after it, so it only ends what came before, whatever that
// was, and the masks pass over it as over a command that stays.
constexpr bool accolade_qui_reste(unsigned char suivant)
{
    return suivant != '\\';
}

namespace vocabulaire {

// Whether the masks pass over the command c of the list.
constexpr bool passee_par_les_masques(const commande_connue& c)
{
    const auto premiere = static_cast<unsigned char>(c.nom[0]);
    if (!est_lettre_ascii(premiere))
        return symbole_qui_reste(premiere);
    // A word of one letter ends before any byte that is not one.
    const auto seconde = static_cast<unsigned char>(c.nom.size() > 1 ? c.nom[1] : '{');
    return mot_qui_reste(premiere, seconde);
}

// No command of the list is one that the masks pass over, and no control
// symbol that stays is a letter.
constexpr bool aucune_connue_ne_reste()
{
    for (const commande_connue& c : vocabulaire_tex)
        if (passee_par_les_masques(c))
            return false;
    for (unsigned c = 0; c < 256; ++c)
        if (symbole_qui_reste(static_cast<unsigned char>(c))
            && est_lettre_ascii(static_cast<int>(c)))
            return false;
    return true;
}
static_assert(aucune_connue_ne_reste());

}  // namespace vocabulaire

// ---- The decoder's tables, derived from the list ---------------------------

namespace vocabulaire {

// The name of the first command of role r in the list.
constexpr std::string_view nom_de(role r)
{
    for (const commande_connue& c : vocabulaire_tex)
        if (c.sorte == r)
            return c.nom;
    return {};
}

// For each ASCII byte, the role of the control symbol it makes after a
// backslash, and, for an accent, its place (nombre_accents_poses for none).
struct table_symboles {
    role sorte[128];
    unsigned char accent[128];
};

constexpr table_symboles faire_symboles()
{
    table_symboles t{};
    for (unsigned char& a : t.accent)
        a = nombre_accents_poses;
    unsigned place = 0;
    for (const commande_connue& c : vocabulaire_tex)
        if (c.nom.size() == 1 && !est_lettre_ascii(c.nom[0])) {
            const auto octet = static_cast<unsigned char>(c.nom[0]);
            t.sorte[octet] = c.sorte;
            if (c.sorte == role::accent)
                t.accent[octet] = static_cast<unsigned char>(place++);
        }
    return t;
}

constexpr table_symboles symboles = faire_symboles();

// For each first letter of a control word and each length (1 to 31, and
// 32 for longer), the words of the list that may be it, at most two (\ae
// and \aa), by their place plus one, 0 for none: most control words are
// none of them, which this sets aside.
constexpr std::size_t rangs_de_longueur = 32;
constexpr std::size_t candidats_par_rang = 2;

struct table_mots {
    unsigned char candidats[128][rangs_de_longueur][candidats_par_rang];
};

constexpr std::size_t rang_de_longueur(std::size_t lettres)
{
    return std::min<std::size_t>(lettres - 1, rangs_de_longueur - 1);
}

constexpr table_mots faire_mots()
{
    table_mots t{};
    for (std::size_t k = 0; k < taille_vocabulaire; ++k) {
        const commande_connue& c = vocabulaire_tex[k];
        const auto premiere = static_cast<unsigned char>(c.nom[0]);
        if (est_lettre_ascii(premiere)) {
            unsigned char(&rang)[candidats_par_rang] =
                t.candidats[premiere][rang_de_longueur(c.nom.size())];
            rang[rang[0] == 0 ? 0 : 1] = static_cast<unsigned char>(k + 1);
        }
    }
    return t;
}

constexpr table_mots mots = faire_mots();

// No three words of the list share their first letter and length, so that
// each is among the candidates of its own.
constexpr bool deux_candidats_au_plus()
{
    for (std::size_t k = 0; k < taille_vocabulaire; ++k) {
        const commande_connue& c = vocabulaire_tex[k];
        const auto premiere = static_cast<unsigned char>(c.nom[0]);
        if (!est_lettre_ascii(premiere))
            continue;
        const unsigned char(&rang)[candidats_par_rang] =
            mots.candidats[premiere][rang_de_longueur(c.nom.size())];
        if (rang[0] != k + 1 && rang[1] != k + 1)
            return false;
    }
    return taille_vocabulaire < 255;
}
static_assert(deux_candidats_au_plus());

// The first 8 bytes of each word of the list, 0 past its end, as one load
// of 8 bytes from memory reads them; and which of those bytes the first n
// are.
struct table_tetes {
    std::uint64_t tetes[taille_vocabulaire];
};

constexpr std::uint64_t octet_en_place(unsigned char c, std::size_t i)
{
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return std::uint64_t{c} << (56 - 8 * i);
#else
    return std::uint64_t{c} << (8 * i);
#endif
}

constexpr table_tetes faire_tetes()
{
    table_tetes t{};
    for (std::size_t k = 0; k < taille_vocabulaire; ++k) {
        const std::string_view nom = vocabulaire_tex[k].nom;
        for (std::size_t i = 0; i < nom.size() && i < 8; ++i)
            t.tetes[k] |= octet_en_place(static_cast<unsigned char>(nom[i]), i);
    }
    return t;
}

constexpr table_tetes tetes = faire_tetes();

// For n from 1 to 8.
constexpr std::uint64_t premiers_octets(std::size_t n)
{
    const std::uint64_t tous = ~std::uint64_t{0};
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return tous << (64 - 8 * n);
#else
    return tous >> (64 - 8 * n);
#endif
}

constexpr bool premiers_exacts()
{
    for (std::size_t n = 1; n <= 8; ++n) {
        std::uint64_t garde = 0;
        for (std::size_t i = 0; i < n; ++i)
            garde |= octet_en_place(0xFF, i);
        if (garde != premiers_octets(n))
            return false;
    }
    return true;
}
static_assert(premiers_exacts());

}  // namespace vocabulaire

// The place of the accent that the control symbol of c sets, or
// nombre_accents_poses; c may be any byte or a negative value.
constexpr unsigned indice_accent(int c)
{
    return c >= 0 && c < 128 ? vocabulaire::symboles.accent[c] : nombre_accents_poses;
}

constexpr role role_du_symbole(int c)
{
    return c >= 0 && c < 128 ? vocabulaire::symboles.sorte[c] : role::aucun;
}

// The control word that ends an environment.
constexpr std::string_view nom_de_fin = vocabulaire::nom_de(role::fin);

// The words of the list that the control word `nom` may be, by its first
// letter and length: their places plus one, 0 for none.
inline const unsigned char (&candidats_de(std::string_view nom))[vocabulaire::candidats_par_rang]
{
    return vocabulaire::mots.candidats[static_cast<unsigned char>(nom[0]) & 0x7F]
                                      [vocabulaire::rang_de_longueur(nom.size())];
}

// Whether `nom` is the word of the list at place k.
inline bool est_le_mot(std::string_view nom, unsigned k)
{
    // The names are short: compared a byte at a time, with no call.
    const commande_connue& c = vocabulaire_tex[k];
    if (c.nom.size() != nom.size())
        return false;
    for (std::size_t i = 0; i < nom.size(); ++i)
        if (c.nom[i] != nom[i])
            return false;
    return true;
}

// The control word `nom` in the list, or nullptr: one of the words of its
// first letter and length, if it is that word.
inline const commande_connue* mot_connu(std::string_view nom)
{
    for (const unsigned candidat : candidats_de(nom))
        if (candidat != 0 && est_le_mot(nom, candidat - 1))
            return &vocabulaire_tex[candidat - 1];
    return nullptr;
}

// The same, where the 8 bytes at the start of `nom` may be read whatever its
// length: those of most words of the list compared in one load.
inline const commande_connue* mot_connu_en_memoire(std::string_view nom)
{
    const unsigned char(&candidats)[vocabulaire::candidats_par_rang] = candidats_de(nom);
    if (candidats[0] == 0)
        return nullptr;
    if (nom.size() > 8)
        return mot_connu(nom);
    std::uint64_t tete;
    std::memcpy(&tete, nom.data(), 8);
    for (const unsigned candidat : candidats) {
        if (candidat == 0)
            break;
        const std::uint64_t differents = (tete ^ vocabulaire::tetes.tetes[candidat - 1])
                                         & vocabulaire::premiers_octets(nom.size());
        if (differents == 0)
            return &vocabulaire_tex[candidat - 1];
    }
    return nullptr;
}

// ---- The environments ------------------------------------------------------

// The environments whose text TeX reads as it stands, starred or not, as
// packages name them (fancyvrb, moreverb, listings, tcolorbox and others):
// every one whose name holds one of dans_les_verbatim, or ends in
// fin_des_listings, and those of verbatim_nommes.
constexpr std::string_view dans_les_verbatim[] = {"verbatim", "Verbatim"};
constexpr std::string_view fin_des_listings = "listing";
constexpr std::string_view verbatim_nommes[] = {"minted", "comment", "filecontents"};

// The environments of math, starred or not.
constexpr std::string_view environnements_math[] = {
    "math",     "align",    "gather",   "flalign",   "alignat",    "equation",
    "multline", "xalignat", "eqnarray", "xxalignat", "displaymath"};

// The environment inside which \' \` and \= set tabs, and \a' \a` and \a=
// are the accents: the one that \end changes anything for.
constexpr std::string_view nom_tabbing = "tabbing";

// An environment's name without the star that may end it.
constexpr std::string_view sans_etoile(std::string_view nom)
{
    return !nom.empty() && nom.back() == '*' ? nom.substr(0, nom.size() - 1) : nom;
}

// Whether nom holds one of dans_les_verbatim: they differ only by the case
// of their first letter, which one pass compares.
constexpr bool tient_verbatim(std::string_view nom)
{
    const std::string_view suite = dans_les_verbatim[0].substr(1);
    for (std::size_t i = 0; i + suite.size() < nom.size(); ++i)
        if ((nom[i] | 0x20) == dans_les_verbatim[0][0] && nom.substr(i + 1, suite.size()) == suite)
            return true;
    return false;
}
static_assert(std::size(dans_les_verbatim) == 2
              && dans_les_verbatim[0].substr(1) == dans_les_verbatim[1].substr(1)
              && (dans_les_verbatim[1][0] | 0x20) == dans_les_verbatim[0][0]);

constexpr bool est_verbatim(std::string_view nom)
{
    nom = sans_etoile(nom);
    const bool finit_en_listing =
        nom.size() >= fin_des_listings.size()
        && nom.substr(nom.size() - fin_des_listings.size()) == fin_des_listings;
    if (tient_verbatim(nom) || finit_en_listing)
        return true;
    for (std::string_view n : verbatim_nommes)
        if (nom == n)
            return true;
    return false;
}

// Each name compared only where its length is the name's.
constexpr bool est_math(std::string_view nom)
{
    nom = sans_etoile(nom);
    for (std::string_view n : environnements_math)
        if (n.size() == nom.size() && n == nom)
            return true;
    return false;
}

#endif
