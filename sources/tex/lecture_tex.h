// What the TeX decoder's general reader (lecture_generale_tex.cpp) and its
// fast path (parcours_tex.cpp) share: the bytes TeX skips, what an
// environment changes, the look ahead over a command, and what both do at
// every byte that matters, the copy of plain text that the block loop
// (decodage_tex.cpp) also makes.
#ifndef LECTURE_TEX_H
#define LECTURE_TEX_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "decodage_tex.h"
#include "octets.h"
#include "vocabulaire_tex.h"

constexpr bool est_blanc(int c)
{
    return c == ' ' || c == '\t';
}

constexpr bool est_fin_de_ligne(int c)
{
    return c == '\n' || c == '\r';
}

// The bytes of text after which a group, or the word or digits before it,
// may be an argument: what ends an argument or a parameter.
constexpr bool prend_un_argument(int c)
{
    return c == '}' || c == ']' || c == ')' || c == '>' || c == '#';
}

// The signs that packages write inside the names of their commands, where
// they make them letters: \fr@prep, \l_mon_tl, \use:n.
constexpr bool est_de_nom(int c)
{
    return c == '@' || c == '_' || c == ':';
}

// £ and §, the characters that the escapers write as a group, {\pounds}
// and {\S}.
constexpr std::uint16_t code_livre = 0xA3;
constexpr std::uint16_t code_paragraphe = 0xA7;

// Inside tabbing, \' \` and \= set tabs, and \a' \a` and \a= are the
// accents.
constexpr bool marque_un_taquet(int c)
{
    return c == '\'' || c == '`' || c == '=';
}

// What counts in a comment: a backslash, a brace that opens, and the line
// end that ends it.
constexpr cibles cibles_du_commentaire = {{'\\', '{', '\n', '\r', '\r'}};

// The head of the line that starts the code of a .dtx file, which the name
// of a macrocode environment and its brace follow.
constexpr std::string_view tete_de_code = "%    \\begin{";

// What \begin or \end (sorte) of the environment `nom` changes in how the
// decoder reads: verbatim text or math opens after \begin, and tabbing,
// where \' and \` set tabs, opens and closes, the one environment that \end
// changes anything for.
enum class effet { aucun, tabbing, verbatim, math };
effet effet_environnement(role sorte, std::string_view nom);

// The bytes from a backslash or a brace on. The decoder holds a command
// back until it has portee_commande bytes of it or the input has ended, so
// that what is decided never depends on where a block ends.
struct decodeur_tex::lecture {
    // What the look ahead finds past the bytes it has: the end of the
    // input, or a byte further than a command is looked at.
    static constexpr int fin_entree = -1;
    static constexpr int hors_portee = -2;

    const unsigned char* debut;
    const unsigned char* fin;
    bool trop_loin = false;
    // A byte at or past fin was asked for: where more input may follow,
    // what was decided may change (decodeur_tex::decider).
    bool au_bout = false;

    int operator[](std::size_t i)
    {
        if (i >= portee_commande) {
            trop_loin = true;
            return hors_portee;
        }
        if (debut + i < fin)
            return debut[i];
        au_bout = true;
        return fin_entree;
    }

    std::size_t apres_blancs(std::size_t i)
    {
        while (est_blanc((*this)[i]))
            ++i;
        return i;
    }

    std::size_t apres_espaces(std::size_t i)
    {
        while (est_blanc((*this)[i]) || est_fin_de_ligne((*this)[i]))
            ++i;
        return i;
    }

    // Past the bytes from i to the first `fermante` on the line; past the
    // reach where there is none.
    std::size_t apres_groupe(std::size_t i, int fermante)
    {
        std::size_t k = i + 1;
        while ((*this)[k] >= 0 && (*this)[k] != fermante && !est_fin_de_ligne((*this)[k]))
            ++k;
        return (*this)[k] == fermante ? k + 1 : portee_commande;
    }

    // Past the options in brackets at i, which end at the first `]` outside
    // braces, as LaTeX reads an optional argument ([language={[LaTeX]TeX}]);
    // a control symbol such as \} is no brace. On one line, or
    // portee_commande.
    std::size_t apres_options(std::size_t i)
    {
        int profondeur = 0;
        for (std::size_t k = i + 1;; ++k) {
            const int c = (*this)[k];
            if (c < 0 || est_fin_de_ligne(c))
                return portee_commande;
            if (c == ']' && profondeur == 0)
                return k + 1;
            if (c == '{')
                ++profondeur;
            if (c == '}' && --profondeur < 0)
                return portee_commande;
            if (c == '\\')
                ++k;
        }
    }

    // Past the letters from i on.
    std::size_t apres_lettres(std::size_t i)
    {
        while (est_lettre_ascii((*this)[i]))
            ++i;
        return i;
    }

    // The name of an environment, letters and stars in braces after the
    // blanks and line ends at i, as after \begin and \end: empty where there
    // is none, else with *apres set past its closing brace.
    std::string_view environnement(std::size_t i, std::size_t* apres)
    {
        const std::size_t j = apres_espaces(i);
        if ((*this)[j] != '{')
            return {};
        std::size_t k = j + 1;
        while (est_lettre_ascii((*this)[k]) || (*this)[k] == '*')
            ++k;
        if ((*this)[k] != '}')
            return {};
        *apres = k + 1;
        return octets(debut + j + 1, k - j - 1);
    }

    // Past a control word that ends a form at i: an empty group that ends
    // it, or the blanks that TeX skips after it, but not before a line end
    // (the line would have to be joined) and not where a letter follows
    // (the word would be another), the signs of a package's names among
    // them (\l@french, \l_mon_tl). 0 where the form must stay.
    std::size_t fin_de_mot(std::size_t i)
    {
        const int c = (*this)[i];
        if (c == '{' && (*this)[i + 1] == '}')
            return i + 2;
        if (est_lettre_ascii(c) || c >= 0x80 || est_de_nom(c))
            return 0;
        const std::size_t j = apres_blancs(i);
        return est_fin_de_ligne((*this)[j]) ? 0 : j;
    }
};

// Past what a command that stays and ends at n takes along, so that what
// follows it is still its argument: a star, after blanks, and the
// parameters #1 to #9 of a definition. octet(i) is the command's byte at i,
// or a negative value past what may be looked at.
template <typename Lecteur>
std::size_t apres_etoile_et_parametres(Lecteur octet, std::size_t n)
{
    std::size_t j = n;
    while (est_blanc(octet(j)))
        ++j;
    std::size_t f = octet(j) == '*' ? j + 1 : n;
    while (octet(f) == '#' && octet(f + 1) >= '1' && octet(f + 1) <= '9')
        f += 2;
    return f;
}

// What both paths do at every byte that matters, inlined in each.

inline void decodeur_tex::poser(avant_groupe a)
{
    devant_.sorte = a;
    devant_.blancs = false;
    devant_.chiffres = false;
}

// What TeX itself starts, a command that stays, a brace or math: the input
// is no longer the escapers' plain text.
inline void decodeur_tex::poser_tex(avant_groupe a)
{
    poser(a);
    texte_simple_ = false;
}

// Whether a character written here would be part of the word that follows
// a taker: right after it, or glued to that word.
inline bool decodeur_tex::suit_un_preneur() const
{
    return devant_.sorte == avant_groupe::preneur
           || (devant_.sorte == avant_groupe::pris && !devant_.blancs && !devant_.chiffres);
}

// A character was written: it is part of the word that follows a taker
// (pris), or of a word that is none of mots_avant_argument; and no control
// word ends right before what follows.
inline void decodeur_tex::poser_caractere(bool pris)
{
    if (pris) {
        poser(avant_groupe::pris);
    } else {
        poser(avant_groupe::mot);
        devant_.longueur = aucun_mot_connu;
    }
    apres_mot_ = false;
}

// What a run of plain text [p, q), not empty, leaves before a group: most
// runs end in `}` or in blanks, told at once; the others are read by
// lire_devant.
inline void decodeur_tex::passer(const unsigned char* p, const unsigned char* q)
{
    apres_mot_ = false;
    const unsigned char* k = q;
    while (k > p && (est_blanc(k[-1]) || est_fin_de_ligne(k[-1])))
        --k;
    if (k == p) {
        devant_.blancs = true;
        return;
    }
    ligne_vide_ = false;
    // In verbatim text, math and the arguments read as they stand, what
    // the text leaves is set again where they end.
    if (mode_ > mode::commentaire)
        return;
    if (k[-1] == '}')
        poser(avant_groupe::preneur);
    else
        lire_devant(p, k, k < q);
}

// The text before a command, read where what it leaves counts.
inline void decodeur_tex::prendre_attente()
{
    if (attente_.fin != nullptr) {
        passer(attente_.debut, attente_.fin);
        attente_ = {};
    }
}

// Whether the group of one form, of the character `code`, that ends right
// before the byte `apres` cannot be an argument, and loses its braces: it
// stands inside a word or starts one, and no command, sign or word before
// it may take it. The escapers' {\pounds} and {\S} lose theirs anywhere
// in the escapers' plain text, for the way back.
inline bool decodeur_tex::sans_accolades(int apres, std::uint16_t code) const
{
    if (texte_simple_ && (code == code_livre || code == code_paragraphe))
        return true;
    switch (devant_.sorte) {
    case avant_groupe::mot:
        if (devant_.longueur <= plus_long_mot_avant_argument
            && est_mot_avant_argument(std::string_view(devant_.lettres, devant_.longueur)))
            return false;
        // xparse's O{default} and G{default}, which no letter follows in
        // the list of a command's arguments ({O{\`a} m}).
        if (devant_.longueur == 1 && (devant_.lettres[0] == 'O' || devant_.lettres[0] == 'G'))
            return est_lettre_ascii(apres);
        return !devant_.blancs || est_lettre_ascii(apres);
    case avant_groupe::signe:
        return est_lettre_ascii(apres);
    default:
        return false;
    }
}

// The bytes between two that matter are copied.
inline unsigned char* decodeur_tex::copier_seulement(const unsigned char* p, const unsigned char* q,
                                                     unsigned char* o)
{
    // A short run, as most are between commands, is copied as one fixed
    // block, which the room past the input and the output allows.
    if (q - p <= static_cast<std::ptrdiff_t>(marge_decodage))
        std::memcpy(o, p, marge_decodage);
    else
        std::memcpy(o, p, static_cast<std::size_t>(q - p));
    return o + (q - p);
}

// The same; they end what came before.
inline unsigned char* decodeur_tex::copier(const unsigned char* p, const unsigned char* q,
                                           unsigned char* o)
{
    if (p == q)
        return o;
    passer(p, q);
    return copier_seulement(p, q, o);
}

// The first byte of [p, fin) that is one of c, or fin: the byte at p
// itself, where the fast paths often stop and many a comment ends, found
// without the kernel's search.
inline const unsigned char* decodeur_tex::prochaine_cible(const unsigned char* p,
                                                          const unsigned char* fin,
                                                          const cibles& c) const
{
    return p < fin && est_parmi(*p, c) ? p : chercher_(p, fin, c);
}

// The byte of the input before p.
inline unsigned char decodeur_tex::avant(const unsigned char* p) const
{
    return p > debut_ ? p[-1] : precedent_;
}

// A comment starts, which returns at its line end to the mode `hors`: to
// text as the comment found it, or to math, \detokenize or the blanks
// between arguments left as written, with no argument to follow.
inline void decodeur_tex::commenter(mode hors)
{
    if (hors == mode::texte || hors == mode::arguments)
        devant_hors_commentaire_ = devant_;
    else
        poser(avant_groupe::ouvrante);
    hors_commentaire_ = hors;
    mode_ = mode::commentaire;
    apres_mot_ = false;
}

// The line end of a comment: back to what the comment found.
inline void decodeur_tex::sortir_du_commentaire()
{
    mode_ = hors_commentaire_;
    devant_ = devant_hors_commentaire_;
    apres_mot_ = false;
}

// A command that stays was read, and what it takes along: what follows may
// be its argument; `mot` says that it ends with the letters of a control
// word, which a character written next would join.
inline void decodeur_tex::rester(bool mot)
{
    poser_tex(avant_groupe::preneur);
    apres_mot_ = mot;
}

// A brace that opens and stays.
inline void decodeur_tex::ouvrir_groupe()
{
    poser_tex(avant_groupe::accolade);
    apres_mot_ = false;
}

// A `[`, which opens an optional argument where a taker stands before it
// (apres_preneur), or the `]` that closes it, which may take what follows
// as an argument.
inline void decodeur_tex::passer_crochet(unsigned char octet, bool apres_preneur)
{
    crochet_ = octet == '[' && apres_preneur;
    poser(octet == ']' ? avant_groupe::preneur : avant_groupe::ouvrante);
    apres_mot_ = false;
}

// A group of one form left as written, whole: what follows it may be its
// argument's, as after a `}`.
inline void decodeur_tex::garder_le_groupe()
{
    poser_tex(avant_groupe::preneur);
    apres_mot_ = false;
}

// The end of verbatim text or of the arguments left as written: text
// again, which what ended them may take as a command that stays does.
inline void decodeur_tex::reprendre_le_texte()
{
    mode_ = mode::texte;
    poser_tex(avant_groupe::preneur);
}

// The arguments left as written end before what follows them, which is
// read as text.
inline void decodeur_tex::finir_les_arguments()
{
    arguments_restants_ = 0;
    litteral_ = false;
    mode_ = mode::texte;
}

// The bytes that the search stops at in the mode the decoder is in; inlined,
// as it runs at every byte that matters.
[[gnu::always_inline]] inline void decodeur_tex::choisir_cibles()
{
    switch (mode_) {
    case mode::texte:
        cibles_ = {{'\\', '{', '%', static_cast<unsigned char>(crochet_ ? ']' : '['), '$'}};
        break;
    case mode::commentaire:
        cibles_ = cibles_du_commentaire;
        break;
    case mode::environnement: {
        const auto c = static_cast<unsigned char>(fin_[0]);
        cibles_ = {{c, c, c, c, c}};
        break;
    }
    case mode::verb:
        cibles_ = {{delimiteur_, '\n', '\r', '\r', '\r'}};
        break;
    case mode::math:
        cibles_ = {{'$', '\\', '%', '%', '%'}};
        break;
    case mode::detokenize:
        cibles_ =
            litteral_ ? cibles{{'{', '}', '\\', '\n', '\r'}} : cibles{{'{', '}', '\\', '%', '%'}};
        break;
    case mode::arguments:  // read a byte at a time (entre_arguments)
        cibles_ = {{'{', '%', '%', '%', '%'}};
        break;
    }
}

#endif
