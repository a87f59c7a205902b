// A second reader of TeX accent commands, for the tests: plain and slow,
// written from the rules that README.md and the unescapers' manual pages
// state, and sharing nothing with the decoder (sources/tex/*_tex.cpp and
// sources/tex/*_tex.h). It holds the whole input in memory and reads it
// once, from the first byte to the last, looking at whatever byte it needs:
// no window, no mask, no bytes held back.
#ifndef LECTURE_SIMPLE_H
#define LECTURE_SIMPLE_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "lettres_tex.h"

namespace lecture_simple {

// A command is read over at most this many bytes from its first one.
constexpr std::size_t portee = 128;

// What is found past the input, and past the reach of a command.
constexpr int rien = -1;
constexpr int loin = -2;

constexpr bool lettre(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr bool blanc(int c)
{
    return c == ' ' || c == '\t';
}

constexpr bool fin_de_ligne(int c)
{
    return c == '\n' || c == '\r';
}

// The character that the accent named `accent` (\' or v) sets on the
// letter `sur` (a letter, \i or \j), as the table of the letters says; on
// i and j as on \i and \j where it has no row of its own. 0 for none, and
// for a character past Latin-1 where Latin-1 is written.
inline char32_t accentue(std::string_view accent, std::string_view sur, bool latin1)
{
    char32_t trouve = 0;
    for (const forme_lettre& l : lettres_tex)
        if (!accent.empty() && l.accent == accent && l.lettre == sur)
            trouve = l.code;
    if (trouve == 0 && (sur == "i" || sur == "j"))
        return accentue(accent, sur == "i" ? "\\i" : "\\j", latin1);
    return latin1 && trouve > 0xFF ? 0 : trouve;
}

// Whether the table has an accent of this name.
inline bool est_un_accent(std::string_view nom)
{
    for (const forme_lettre& l : lettres_tex)
        if (l.accent == nom)
            return true;
    return false;
}

// The character of the control word `nom` in the table, or 0.
inline char32_t lettre_seule(std::string_view nom, bool latin1)
{
    for (const forme_lettre& l : lettres_tex)
        if (l.accent.empty() && l.lettre == nom)
            return latin1 && l.code > 0xFF ? 0 : l.code;
    return 0;
}

// The environments read as they stand, and those of math, starred or not.
inline std::string_view sans_etoile(std::string_view nom)
{
    if (!nom.empty() && nom.back() == '*')
        nom.remove_suffix(1);
    return nom;
}

inline bool verbatim(std::string_view nom)
{
    nom = sans_etoile(nom);
    const bool listing = nom.size() >= 7 && nom.compare(nom.size() - 7, 7, "listing") == 0;
    return listing || nom.find("verbatim") != nom.npos || nom.find("Verbatim") != nom.npos
           || nom == "minted" || nom == "comment" || nom == "filecontents";
}

// The commands whose first argument in braces names the command they
// define, which stays a command.
inline bool definit_une_commande(std::string_view nom)
{
    if (nom == "DeclareRobustCommand")
        return true;
    for (std::string_view debut : {"new", "renew", "provide"})
        if (nom.size() == debut.size() + 7 && nom.substr(0, debut.size()) == debut
            && nom.substr(debut.size()) == "command")
            return true;
    for (std::string_view debut : {"New", "Renew", "Provide", "Declare"})
        if (nom.size() == debut.size() + 15 && nom.substr(0, debut.size()) == debut
            && nom.substr(debut.size()) == "DocumentCommand")
            return true;
    for (std::string_view autre :
         {"MakeRobust", "robustify", "CheckCommand", "SpecialUsageIndex", "DescribeMacro"})
        if (nom == autre)
            return true;
    for (std::string_view suite : {"Command", "CommandDefault", "Symbol", "Composite"})
        if (nom.size() == 11 + suite.size() && nom.substr(0, 11) == "DeclareText"
            && nom.substr(11) == suite)
            return true;
    return false;
}

inline bool math(std::string_view nom)
{
    nom = sans_etoile(nom);
    return nom == "equation" || nom == "align" || nom == "gather" || nom == "multline"
           || nom == "flalign" || nom == "alignat" || nom == "xalignat" || nom == "xxalignat"
           || nom == "eqnarray" || nom == "math" || nom == "displaymath";
}

// The words after which TeX or a package may read a group as an argument:
// TeX's units (after `true` too), and the words of TikZ's and pgfplots'
// paths. Their case does not count.
inline bool mot_qui_prend(std::string mot)
{
    for (char& c : mot)
        c = static_cast<char>(c | 0x20);
    static const char* const unites[] = {"pt", "pc", "in", "bp", "cm", "mm", "dd", "cc",
                                         "sp", "ex", "em", "mu", "px", "nd", "nc"};
    static const char* const chemins[] = {
        "node",        "child",      "edge",    "pic",      "plot",     "coordinate",
        "coordinates", "table",      "file",    "function", "graph",    "decorate",
        "matrix",      "expression", "gnuplot", "shell",    "graphics", "foreach"};
    const std::string unite =
        mot.size() == 6 && mot.compare(0, 4, "true") == 0 ? mot.substr(4) : mot;
    for (const char* u : unites)
        if (unite == u)
            return true;
    for (const char* c : chemins)
        if (mot == c)
            return true;
    return false;
}

class lecteur {
  public:
    lecteur(std::string_view entree, bool latin1)
        : t_(entree)
        , latin1_(latin1)
    {
    }

    std::string lire()
    {
        std::size_t i = 0;
        while (i < t_.size())
            i = pas(i);
        return sortie_;
    }

  private:
    enum class ou { texte, commentaire, verbatim, code, verb, math, detokenize, arguments };

    // What has been read in text, as far as it says what a group may be:
    // the bytes of plain text, the characters that forms wrote, and what
    // TeX started (a command that stays and the end of verbatim text, of
    // math by a control symbol or of \detokenize, which may take the group
    // as an argument; a brace that opens and stays; a dollar sign).
    enum class lu { texte, caractere, preneur, accolade, autre };
    struct trace {
        lu sorte;
        int octet;
    };

    // What a group of one form does where it is.
    enum class sort { garde, perd, perd_devant_une_lettre, seul };

    // The bytes of a command that starts at debut, as far as its reach.
    struct regard {
        std::string_view t;
        std::size_t debut;
        bool trop_loin = false;

        int operator()(std::size_t i)
        {
            if (i - debut >= portee) {
                trop_loin = true;
                return loin;
            }
            return i < t.size() ? static_cast<unsigned char>(t[i]) : rien;
        }

        std::size_t blancs(std::size_t i)
        {
            while (blanc((*this)(i)))
                ++i;
            return i;
        }

        std::size_t espaces(std::size_t i)
        {
            while (blanc((*this)(i)) || fin_de_ligne((*this)(i)))
                ++i;
            return i;
        }

        // The name in braces of an environment, after blanks and line ends
        // at i, with *apres past it; or none.
        bool environnement(std::size_t i, std::string_view* nom, std::size_t* apres)
        {
            const std::size_t k = espaces(i);
            if ((*this)(k) != '{')
                return false;
            std::size_t m = k + 1;
            while (lettre((*this)(m)) || (*this)(m) == '*')
                ++m;
            if ((*this)(m) != '}')
                return false;
            *nom = t.substr(k + 1, m - k - 1);
            *apres = m + 1;
            return true;
        }
    };

    // Past the options that open at i, up to the `]` that no brace holds,
    // on the line; or 0.
    static std::size_t fin_des_options(regard& r, std::size_t i)
    {
        int profondeur = 0;
        std::size_t k = i + 1;
        while (r(k) >= 0 && !fin_de_ligne(r(k))) {
            const int c = r(k);
            if (c == ']' && profondeur == 0)
                return k + 1;
            if (c == '{')
                ++profondeur;
            if (c == '}' && --profondeur < 0)
                return 0;
            k += c == '\\' ? 2 : 1;
        }
        return 0;
    }

    int octet(std::size_t i) const
    {
        return i < t_.size() ? static_cast<unsigned char>(t_[i]) : rien;
    }

    void copier(std::size_t i, std::size_t j) { sortie_.append(t_.substr(i, j - i)); }

    void ecrire(char32_t code)
    {
        if (latin1_) {
            sortie_ += static_cast<char>(code);
            return;
        }
        if (code < 0x800) {
            sortie_ += static_cast<char>(0xC0 | code >> 6);
        } else {
            sortie_ += static_cast<char>(0xE0 | code >> 12);
            sortie_ += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        }
        sortie_ += static_cast<char>(0x80 | (code & 0x3F));
    }

    std::size_t pas(std::size_t i)
    {
        switch (ou_) {
        case ou::texte:
        case ou::commentaire:
            return dans_le_texte(i);
        case ou::verbatim:
        case ou::code:
            return dans_le_verbatim(i);
        case ou::verb: {
            const int c = octet(i);
            copier(i, i + 1);
            if (c == delimiteur_ || fin_de_ligne(c))
                sortir(true);
            return i + 1;
        }
        case ou::math:
            return dans_les_maths(i);
        case ou::detokenize:
            return dans_detokenize(i);
        case ou::arguments:
            return entre_arguments(i);
        }
        return i + 1;
    }

    void sortir(bool garder)
    {
        ou_ = ou::texte;
        noter(garder ? lu::preneur : lu::autre);
    }

    void noter(lu sorte, int octet = 0)
    {
        traces_.push_back({sorte, octet});
        if (sorte != lu::texte && sorte != lu::caractere)
            tex_ = true;
    }

    // A comment is left out of what a group follows, once it ends. In
    // math or an argument read as it stands, it starts as after math.
    void commenter(std::size_t i)
    {
        copier(i, i + 1);
        retour_ = ou_;
        avant_commentaire_ = traces_.size();
        if (ou_ != ou::texte && ou_ != ou::arguments)
            noter(lu::autre);
        ou_ = ou::commentaire;
    }

    static bool espace(const trace& t)
    {
        return t.sorte == lu::texte && (blanc(t.octet) || fin_de_ligne(t.octet));
    }

    static bool de_mot(const trace& t)
    {
        return t.sorte == lu::caractere
               || (t.sorte == lu::texte && (lettre(t.octet) || t.octet >= 0x80));
    }

    static bool chiffre(const trace& t)
    {
        return t.sorte == lu::texte && t.octet >= '0' && t.octet <= '9';
    }

    static bool preneur(const trace& t)
    {
        if (t.sorte == lu::preneur)
            return true;
        constexpr std::string_view signes = "}])>#";
        return t.sorte == lu::texte && signes.find(static_cast<char>(t.octet)) != signes.npos;
    }

    // Whether the n first traces end in letters and signs of which one at
    // least is `@`, `_` or `:`, the rest of a name, and blanks then a taker
    // before them.
    bool apres_un_nom(std::size_t n) const
    {
        constexpr std::string_view signes = "@_:";
        bool nom = false;
        while (n > 0) {
            const trace& t = traces_[n - 1];
            const bool signe =
                t.sorte == lu::texte && signes.find(static_cast<char>(t.octet)) != signes.npos;
            if (!signe && !de_mot(t))
                break;
            nom = nom || signe;
            --n;
        }
        while (n > 0 && espace(traces_[n - 1]))
            --n;
        return nom && n > 0 && preneur(traces_[n - 1]);
    }

    // What the bytes before a group, read backwards, make of it: a taker
    // before it, or before the word or number before it, keeps it; so does
    // a word of mot_qui_prend; a word that touches it, or punctuation, a
    // number, a word or the start before it where a letter follows it,
    // drops its braces.
    sort classer() const
    {
        std::size_t n = traces_.size();
        bool blancs = false;
        while (n > 0 && espace(traces_[n - 1])) {
            --n;
            blancs = true;
        }
        if (n == 0)
            return sort::perd_devant_une_lettre;
        if (apres_un_nom(n))
            return sort::garde;
        const trace& t = traces_[n - 1];
        if (t.sorte == lu::accolade)
            return blancs ? sort::garde : sort::seul;
        if (preneur(t) || t.sorte == lu::autre)
            return sort::garde;
        const bool mot = de_mot(t);
        if (!mot && !chiffre(t)) {
            constexpr std::string_view ponctuation = ".,;:?'`(-~";
            return ponctuation.find(static_cast<char>(t.octet)) != ponctuation.npos
                       ? sort::perd_devant_une_lettre
                       : sort::garde;
        }
        std::size_t m = n;
        while (m > 0 && (mot ? de_mot(traces_[m - 1]) : chiffre(traces_[m - 1])))
            --m;
        std::size_t b = m;
        while (b > 0 && espace(traces_[b - 1]))
            --b;
        if (b > 0 && preneur(traces_[b - 1]))
            return sort::garde;
        if (!mot)
            return sort::perd_devant_une_lettre;
        std::string lettres;
        for (std::size_t k = m; k < n; ++k)
            lettres +=
                traces_[k].sorte == lu::caractere ? '\x80' : static_cast<char>(traces_[k].octet);
        if (mot_qui_prend(lettres))
            return sort::garde;
        if (lettres == "O" || lettres == "G")
            return sort::perd_devant_une_lettre;
        return blancs ? sort::perd_devant_une_lettre : sort::perd;
    }

    // Text, or a comment, which decodes as text does but opens nothing.
    std::size_t dans_le_texte(std::size_t i)
    {
        const int c = octet(i);
        if (ou_ == ou::commentaire && fin_de_ligne(c)) {
            copier(i, i + 1);
            ou_ = retour_;
            traces_.resize(avant_commentaire_);
            return i + 1;
        }
        if (ou_ == ou::texte) {
            if (c == '%')
                return pourcent(i);
            if (c == '$') {
                const std::size_t n = octet(i + 1) == '$' ? 2 : 1;
                copier(i, i + n);
                fin_.assign(n, '$');
                ou_ = ou::math;
                noter(lu::autre);
                return i + n;
            }
        }
        if (c == '{')
            return groupe(i);
        if (c == '\\')
            return commande(i);
        copier(i, i + 1);
        noter(lu::texte, c);
        return i + 1;
    }

    // At the start of a line, the line that opens the code of a .dtx file.
    std::size_t pourcent(std::size_t i)
    {
        const bool debut_de_ligne = i == 0 || fin_de_ligne(octet(i - 1));
        for (std::string_view nom : {"macrocode", "macrocode*"}) {
            const std::string ligne = "%    \\begin{" + std::string(nom) + "}";
            if (debut_de_ligne && t_.compare(i, ligne.size(), ligne) == 0) {
                copier(i, i + ligne.size());
                fin_ = "%    \\end{" + std::string(nom) + "}";
                ou_ = ou::code;
                noter(lu::preneur);
                return i + ligne.size();
            }
        }
        commenter(i);
        return i + 1;
    }

    // A group of one form: its braces go, or it is left as written where
    // it is the whole of a group; else the brace stays.
    std::size_t groupe(std::size_t i)
    {
        regard r{t_, i};
        char32_t code = 0;
        const std::size_t f = forme(r, i + 1, &code);
        if (f != 0 && r(f) == '}') {
            const int apres = r(f + 1);
            const sort s = classer();
            const bool perd = s == sort::perd
                              || (s == sort::perd_devant_une_lettre && lettre(apres))
                              || (!tex_ && (code == U'£' || code == U'§'));
            if (!r.trop_loin && s == sort::seul && apres == '}') {
                copier(i, f + 1);
                noter(lu::preneur);
                return f + 1;
            }
            if (!r.trop_loin && s != sort::seul && perd) {
                ecrire(code);
                noter(lu::caractere);
                return f + 1;
            }
        }
        copier(i, i + 1);
        noter(lu::accolade);
        return i + 1;
    }

    std::size_t commande(std::size_t i)
    {
        regard r{t_, i};
        const int s = r(i + 1);
        if (s == rien || (ou_ == ou::commentaire && fin_de_ligne(s))) {
            copier(i, i + 1);
            noter(lu::preneur);
            return i + 1;
        }
        if (i != apres_mot_) {
            char32_t code = 0;
            const std::size_t f = forme(r, i, &code);
            if (f != 0 && !r.trop_loin) {
                ecrire(code);
                noter(lu::caractere);
                return f;
            }
            r.trop_loin = false;
        }
        const bool mot = lettre(s);
        std::size_t n = i + 2;
        if (mot) {
            n = i + 1;
            while (lettre(r(n)))
                ++n;
        }
        if (ou_ == ou::texte) {
            const std::size_t ouverte = ouvrir(r, t_.substr(i + 1, n - i - 1), n);
            if (ouverte != 0) {
                copier(i, ouverte);
                noter(lu::preneur);
                return ouverte;
            }
        }
        // What a command takes along: blanks and a star, the parameters of
        // a definition.
        std::size_t f = n;
        const std::size_t j = r.blancs(n);
        if (r(j) == '*')
            f = j + 1;
        while (r(f) == '#' && r(f + 1) >= '1' && r(f + 1) <= '9')
            f += 2;
        copier(i, f);
        noter(lu::preneur);
        if (mot && f == n)
            apres_mot_ = f;
        return f;
    }

    // The command that r reads, named nom and ending at n, in text: where
    // it opens a verbatim text, math, \detokenize or tabbing, the end of
    // what it takes; else 0.
    std::size_t ouvrir(regard& r, std::string_view nom, std::size_t n)
    {
        if (nom == "(" || nom == "[") {
            fin_ = nom == "(" ? "\\)" : "\\]";
            ou_ = ou::math;
            return n;
        }
        std::string_view environnement;
        std::size_t apres = 0;
        if ((nom == "begin" || nom == "end") && r.environnement(n, &environnement, &apres)) {
            if (environnement == "tabbing") {
                tabbing_ = nom == "begin";
                return apres;
            }
            if (nom == "begin" && (verbatim(environnement) || math(environnement))) {
                fin_ = "\\end{" + std::string(environnement) + "}";
                ou_ = verbatim(environnement) ? ou::verbatim : ou::math;
                return apres;
            }
            return 0;
        }
        // \detokenize, and what defines a character or sorts an index
        // entry: their arguments stay as written.
        std::size_t arguments = 0;
        if (nom == "detokenize" || nom == "index" || definit_une_commande(nom))
            arguments = 1;
        else if (nom == "DeclareUnicodeCharacter" || nom == "DeclareInputText"
                 || nom == "newunicodechar")
            arguments = 2;
        if (arguments != 0) {
            const bool litteral = nom != "detokenize";
            std::size_t j = r.espaces(n);
            if (litteral && r(j) == '*')
                j = r.espaces(j + 1);
            // A name unbraced, \DescribeMacro\ae, stays too.
            if (litteral && arguments == 1 && r(j) == '\\' && r(j + 1) >= 0
                && !fin_de_ligne(r(j + 1))) {
                std::size_t k = j + 2;
                if (lettre(r(j + 1)))
                    while (lettre(r(k)))
                        ++k;
                return k;
            }
            if (r(j) != '{')
                return 0;
            ou_ = ou::detokenize;
            profondeur_ = 1;
            restants_ = arguments - 1;
            litteral_ = litteral;
            blanche_ = false;
            return j + 1;
        }
        std::size_t j = n;
        if (nom == "verb") {
            if (r(j) == '*')
                ++j;
        } else if (nom == "mintinline") {
            j = r.blancs(j);
            for (const char* paire : {"[]", "{}"}) {
                if (r(j) != paire[0]) {
                    if (paire[0] == '{')
                        return 0;
                    continue;
                }
                ++j;
                while (r(j) >= 0 && r(j) != paire[1] && !fin_de_ligne(r(j)))
                    ++j;
                if (r(j) != paire[1])
                    return 0;
                ++j;
            }
        } else if (nom == "lstinline" || nom == "Verb") {
            if (nom == "Verb" && r(j) == '*')
                ++j;
            const std::size_t k = r.blancs(j);
            if (r(k) == '[') {
                j = fin_des_options(r, k);
                if (j == 0)
                    return 0;
            }
        } else if (nom != "url" && nom != "path") {
            return 0;
        }
        const int d = r(j);
        if (d < 0 || fin_de_ligne(d))
            return 0;
        delimiteur_ = d == '{' ? '}' : d;
        ou_ = ou::verb;
        return j + 1;
    }

    // The form at i, a backslash, as far as r reaches: the end of it, with
    // *code its character; or 0.
    std::size_t forme(regard& r, std::size_t i, char32_t* code) const
    {
        if (r(i) != '\\')
            return 0;
        const int c = r(i + 1);
        if (c >= 0 && !lettre(c)) {
            const std::string accent(1, static_cast<char>(c));
            if (!est_un_accent(accent) || (tabbing_ && (c == '\'' || c == '`' || c == '=')))
                return 0;
            return argument(r, i + 2, accent, code);
        }
        if (!lettre(c))
            return 0;
        std::size_t j = i + 1;
        while (lettre(r(j)))
            ++j;
        const std::string_view nom = t_.substr(i + 1, j - i - 1);
        if (est_un_accent(nom))
            return argument(r, j, nom, code);
        if (nom == "a") {
            const std::size_t k = r.blancs(j);
            const int a = r(k);
            const std::string accent(1, static_cast<char>(a));
            const bool taquet = a == '\'' || a == '`' || a == '=';
            return tabbing_ && taquet ? argument(r, k + 1, accent, code) : 0;
        }
        char32_t caractere = lettre_seule(nom, latin1_);
        if (nom == "pounds")
            caractere = U'£';
        else if (nom == "S")
            caractere = U'§';
        const std::size_t f = caractere != 0 ? fin_de_mot(r, j) : 0;
        if (f != 0)
            *code = caractere;
        return f;
    }

    // Past a word that ends a form at j: an empty group, or the blanks after
    // it but for a line end after them; 0 before a letter, `@`, `_` or `:`
    // (letters in a package's code) or a byte past ASCII.
    static std::size_t fin_de_mot(regard& r, std::size_t j)
    {
        if (r(j) == '{' && r(j + 1) == '}')
            return j + 2;
        if (lettre(r(j)) || r(j) >= 0x80 || r(j) == '@' || r(j) == '_' || r(j) == ':')
            return 0;
        const std::size_t k = r.blancs(j);
        return fin_de_ligne(r(k)) ? 0 : k;
    }

    // The letter that an accent takes at i, after blanks: alone or in
    // braces, or \i or \j, alone or in braces.
    std::size_t argument(regard& r, std::size_t i, std::string_view accent, char32_t* code) const
    {
        const std::size_t j = r.blancs(i);
        std::string sur;
        std::size_t f = 0;
        const bool sans_point = r(j + 2) == 'i' || r(j + 2) == 'j';
        if (lettre(r(j))) {
            sur = std::string(1, static_cast<char>(r(j)));
            f = j + 1;
        } else if (r(j) == '{' && lettre(r(j + 1)) && r(j + 2) == '}') {
            sur = std::string(1, static_cast<char>(r(j + 1)));
            f = j + 3;
        } else if (r(j) == '{' && r(j + 1) == '\\' && sans_point) {
            const std::size_t k = r.blancs(j + 3);
            if (r(k) == '}') {
                sur = t_.substr(j + 1, 2);
                f = k + 1;
            }
        } else if (r(j) == '\\' && (r(j + 1) == 'i' || r(j + 1) == 'j')) {
            f = fin_de_mot(r, j + 2);
            if (f != 0)
                sur = t_.substr(j, 2);
        }
        const char32_t c = !sur.empty() ? accentue(accent, sur, latin1_) : 0;
        if (c == 0)
            return 0;
        *code = c;
        return f;
    }

    std::size_t dans_le_verbatim(std::size_t i)
    {
        const bool en_tete = ou_ == ou::verbatim || fin_de_ligne(octet(i - 1));
        if (en_tete && t_.compare(i, fin_.size(), fin_) == 0) {
            copier(i, i + fin_.size());
            sortir(true);
            return i + fin_.size();
        }
        copier(i, i + 1);
        return i + 1;
    }

    std::size_t dans_les_maths(std::size_t i)
    {
        const int c = octet(i);
        if (c == '%') {
            commenter(i);
            return i + 1;
        }
        if (c == '$') {
            const std::size_t n = fin_ == "$$" && octet(i + 1) == '$' ? 2 : 1;
            copier(i, i + n);
            if (fin_ == std::string(n, '$'))
                sortir(false);
            return i + n;
        }
        if (c != '\\') {
            copier(i, i + 1);
            return i + 1;
        }
        regard r{t_, i};
        const int s = r(i + 1);
        if (s == rien) {
            copier(i, i + 1);
            return i + 1;
        }
        if (!lettre(s)) {
            copier(i, i + 2);
            if ((s == ')' && fin_ == "\\)") || (s == ']' && fin_ == "\\]"))
                sortir(true);
            return i + 2;
        }
        std::size_t n = i + 1;
        while (lettre(r(n)))
            ++n;
        std::string_view environnement;
        std::size_t apres = 0;
        if (t_.substr(i + 1, n - i - 1) == "end" && r.environnement(n, &environnement, &apres)
            && fin_ == "\\end{" + std::string(environnement) + "}") {
            copier(i, apres);
            sortir(true);
            return apres;
        }
        copier(i, n);
        return n;
    }

    // The argument of \detokenize, or those left as written, where a %
    // stands for itself and the end of an empty line ends them all.
    std::size_t dans_detokenize(std::size_t i)
    {
        const int c = octet(i);
        if (litteral_ && fin_de_ligne(c)) {
            copier(i, i + 1);
            const bool suite_de_cr = c == '\n' && octet(i - 1) == '\r';
            if (!suite_de_cr && blanche_) {
                restants_ = 0;
                sortir(true);
            }
            blanche_ = blanche_ || !suite_de_cr;
            return i + 1;
        }
        if (c == '%' && !litteral_) {
            commenter(i);
            return i + 1;
        }
        if (!blanc(c))
            blanche_ = false;
        const std::size_t n = c == '\\' && i + 1 < t_.size() ? 2 : 1;
        copier(i, i + n);
        if (c == '{')
            ++profondeur_;
        if (c == '}' && --profondeur_ == 0) {
            sortir(true);
            if (restants_ > 0)
                ou_ = ou::arguments;
        }
        return i + n;
    }

    // Between arguments that stay as written, up to the next one's brace.
    std::size_t entre_arguments(std::size_t i)
    {
        const int c = octet(i);
        if (blanc(c) || fin_de_ligne(c)) {
            copier(i, i + 1);
            noter(lu::texte, c);
            return i + 1;
        }
        if (c == '%') {
            commenter(i);
            return i + 1;
        }
        if (c == '{') {
            copier(i, i + 1);
            --restants_;
            profondeur_ = 1;
            ou_ = ou::detokenize;
            return i + 1;
        }
        restants_ = 0;
        ou_ = ou::texte;
        return i;
    }

    std::string_view t_;
    bool latin1_;
    std::string sortie_;
    ou ou_ = ou::texte;
    ou retour_ = ou::texte;  // where a comment returns at its line end
    std::vector<trace> traces_;
    std::size_t avant_commentaire_ = 0;
    // TeX has started: a command that stays, a brace that stays, math.
    bool tex_ = false;
    bool tabbing_ = false;
    // Right past a control word that stays, a form is left as it is.
    std::size_t apres_mot_ = std::string_view::npos;
    std::string fin_;  // what ends the verbatim text, the code or the math
    int delimiteur_ = 0;
    std::size_t profondeur_ = 0;
    std::size_t restants_ = 0;  // arguments left as written after this one
    bool litteral_ = false;     // they are read, not \detokenize's
    bool blanche_ = false;      // in them, a line end and only blanks since
};

// unicode-unescaper's output (latin1 false) or latin-unescaper's.
inline std::string lire(std::string_view tex, bool latin1)
{
    return lecteur(tex, latin1).lire();
}

}  // namespace lecture_simple

#endif
