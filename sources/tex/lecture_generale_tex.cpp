// The TeX decoder's general reader, which takes one byte that matters at a
// time, in every mode, as decodage_tex.cpp describes the reading. The fast
// path (parcours_tex.cpp) decides as it does where it can.
#include <algorithm>
#include <cstring>

#include "decodage_tex.h"
#include "lecture_tex.h"

effet effet_environnement(role sorte, std::string_view nom)
{
    if (nom == nom_tabbing)
        return effet::tabbing;
    if (sorte != role::debut)
        return effet::aucun;
    if (est_verbatim(nom))
        return effet::verbatim;
    return est_math(nom) ? effet::math : effet::aucun;
}

namespace {

// The punctuation of text, after which a group is no argument where a
// word starts right after it. Not `!`, which an array preamble's column
// reads before its argument: r!{\`a}l.
bool est_ponctuation(unsigned char c)
{
    constexpr std::string_view signes = ".,;:?'`(-~";
    return signes.find(static_cast<char>(c)) != std::string_view::npos;
}

bool est_chiffre(unsigned char c)
{
    return c >= '0' && c <= '9';
}

bool est_de_mot(unsigned char c)
{
    return est_lettre_ascii(c) || c >= 0x80;
}

// The letters whose dotless forms \i and \j take an accent.
bool sans_point(int c)
{
    return c == 'i' || c == 'j';
}

}  // namespace

// What the plain text [p, k) leaves before a group, k[-1] not blank and not
// `}`, and blanks after it if `blancs`: a sign; or a word or digits, and
// what stands before them, in the run or before it.
void decodeur_tex::lire_devant(const unsigned char* p, const unsigned char* k, bool blancs)
{
    if (suit_un_nom(p, k)) {
        poser(avant_groupe::pris);
        devant_.blancs = blancs;
        devant_.chiffres = false;
        return;
    }
    const unsigned char c = k[-1];
    const bool lettres = est_de_mot(c);
    if (!lettres && !est_chiffre(c)) {
        poser(prend_un_argument(c)
                  ? avant_groupe::preneur
                  : (est_ponctuation(c) ? avant_groupe::signe : avant_groupe::ouvrante));
        return;
    }
    const unsigned char* m = k;
    while (m > p && (lettres ? est_de_mot(m[-1]) : est_chiffre(m[-1])))
        --m;
    const unsigned char* b = m;
    while (b > p && (est_blanc(b[-1]) || est_fin_de_ligne(b[-1])))
        --b;
    const avant_groupe nouveau = lettres ? avant_groupe::mot : avant_groupe::signe;
    const avant_groupe avant_run = devant_.sorte;
    // The word or number that the run before left goes on here.
    const bool meme = lettres ? avant_run == avant_groupe::mot && !devant_.chiffres
                              : avant_run == avant_groupe::signe && devant_.chiffres;
    const bool suite = b == p && b == m && !devant_.blancs && (lettres != devant_.chiffres)
                       && (meme || avant_run == avant_groupe::pris);
    avant_groupe sorte = nouveau;
    if (b > p ? prend_un_argument(b[-1]) : avant_run == avant_groupe::preneur)
        sorte = avant_groupe::pris;
    else if (suite)
        sorte = avant_run;
    if (sorte != avant_groupe::mot) {
        poser(sorte);
        devant_.blancs = blancs;
        devant_.chiffres = !lettres;
        return;
    }
    // Most words are longer than any of the list, and need no copy; the
    // others are copied in one store, their bytes past ASCII left to the
    // comparison, which no word of the list matches.
    std::size_t longueur = (suite ? devant_.longueur : 0) + static_cast<std::size_t>(k - m);
    if (longueur > plus_long_mot_avant_argument) {
        longueur = aucun_mot_connu;
    } else {
        char* const ici = devant_.lettres + (suite ? devant_.longueur : 0);
        if (k - m <= 8)
            std::memcpy(ici, m, 8);
        else
            std::memcpy(ici, m, 16);
    }
    poser(avant_groupe::mot);
    devant_.blancs = blancs;
    devant_.longueur = static_cast<unsigned char>(longueur);
}

// Whether [p, k) ends in the rest of a command's name, letters and at
// least one of the signs that a package's names hold, after a taker: the
// group may be that command's argument (\def\fr@prep{\`a}).
bool decodeur_tex::suit_un_nom(const unsigned char* p, const unsigned char* k) const
{
    const unsigned char* m = k;
    bool nom = false;
    while (m > p && (est_de_mot(m[-1]) || est_de_nom(m[-1]))) {
        nom = nom || est_de_nom(m[-1]);
        --m;
    }
    if (!nom)
        return false;
    const unsigned char* const debut_du_nom = m;
    while (m > p && (est_blanc(m[-1]) || est_fin_de_ligne(m[-1])))
        --m;
    if (m > p)
        return prend_un_argument(m[-1]);
    // A character that the name holds, or a comment, cut it: it goes on.
    return devant_.sorte == avant_groupe::preneur
           || (debut_du_nom == p && devant_.sorte == avant_groupe::pris && !devant_.blancs
               && !devant_.chiffres);
}

unsigned char* decodeur_tex::ecrire_caractere(std::uint16_t code, unsigned char* o) const
{
    if (ecrit_ == codage::latin1) {
        *o++ = static_cast<unsigned char>(code);
        return o;
    }
    if (code < 0x800) {
        *o++ = static_cast<unsigned char>(0xC0 | code >> 6);
    } else {
        *o++ = static_cast<unsigned char>(0xE0 | code >> 12);
        *o++ = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
    }
    *o++ = static_cast<unsigned char>(0x80 | (code & 0x3F));
    return o;
}

std::string_view decodeur_tex::fin_attendue() const
{
    return {fin_, longueur_fin_};
}

// Reads on in mode m up to the bytes debut, nom and fin.
void decodeur_tex::attendre(std::string_view debut, std::string_view nom, std::string_view fin,
                            mode m)
{
    char* f = fin_;
    for (std::string_view morceau : {debut, nom, fin})
        f = std::copy(morceau.begin(), morceau.end(), f);
    longueur_fin_ = static_cast<std::size_t>(f - fin_);
    fin_en_debut_de_ligne_ = false;
    mode_ = m;
}

// One byte that matters, at p, and what it starts.
const unsigned char* decodeur_tex::traiter(const unsigned char* p, const unsigned char* fin,
                                           unsigned char*& o)
{
    const unsigned char octet = *p;
    if (octet != '\\')
        apres_mot_ = false;
    switch (mode_) {
    case mode::verb:
        return finir_verb(p, o);
    case mode::environnement:
        return traiter_verbatim(p, fin, o);
    case mode::math:
        return traiter_math(p, fin, o);
    case mode::detokenize:
        return traiter_detokenize(p, fin, o);
    case mode::arguments:
        return entre_arguments(p, fin, o);
    case mode::commentaire:
        if (est_fin_de_ligne(octet))
            return finir_commentaire(p, o);
        break;
    case mode::texte:
        if (octet == '%')
            return traiter_pourcent(p, fin, o);
        if (octet == '$')
            return ouvrir_math(p, fin, o);
        if (octet == '[' || octet == ']')
            return traiter_crochet(p, o);
        break;
    }
    lecture r{p, fin};
    const unsigned char* const suite =
        octet == '{' ? traiter_accolade(r, o) : traiter_commande(r, o);
    bout_vu_ = bout_vu_ || r.au_bout;
    return suite;
}

// In \verb and its kin, the delimiter, or a line end, which TeX refuses
// there: either ends the verbatim text.
const unsigned char* decodeur_tex::finir_verb(const unsigned char* p, unsigned char*& o)
{
    *o++ = *p;
    reprendre_le_texte();
    return p + 1;
}

// In a verbatim environment, the first byte of its end: its end, or not.
const unsigned char* decodeur_tex::traiter_verbatim(const unsigned char* p,
                                                    const unsigned char* fin, unsigned char*& o)
{
    const std::string_view f = fin_attendue();
    if ((fin_en_debut_de_ligne_ && !est_fin_de_ligne(avant(p)))
        || static_cast<std::size_t>(fin - p) < f.size() || octets(p, f.size()) != f) {
        *o++ = *p;
        return p + 1;
    }
    std::memcpy(o, p, f.size());
    o += f.size();
    reprendre_le_texte();
    return p + f.size();
}

// In the argument of \detokenize, or those left as written, its braces
// count, and a backslash takes the byte after it.
const unsigned char* decodeur_tex::traiter_detokenize(const unsigned char* p,
                                                      const unsigned char* fin, unsigned char*& o)
{
    const unsigned char octet = *p;
    if (litteral_ && est_fin_de_ligne(octet))
        return fin_de_ligne_litterale(p, o);
    // A `%` is no target in the arguments left as written, where it may
    // stand for itself (\index reads it so).
    if (octet == '%')
        return commencer_commentaire(p, mode_, o);
    ligne_vide_ = false;
    if (octet == '\\') {
        const std::size_t n = fin - p > 1 ? 2 : 1;
        std::memcpy(o, p, n);
        o += n;
        return p + n;
    }
    *o++ = octet;
    profondeur_ = octet == '{' ? profondeur_ + 1 : profondeur_ - 1;
    if (profondeur_ == 0) {
        mode_ = arguments_restants_ > 0 ? mode::arguments : mode::texte;
        poser_tex(avant_groupe::preneur);
    }
    return p + 1;
}

// A line end in the arguments left as written: the end of an empty line
// ends them (a CR and the LF after it are one line end).
const unsigned char* decodeur_tex::fin_de_ligne_litterale(const unsigned char* p, unsigned char*& o)
{
    *o++ = *p;
    if (*p == '\n' && avant(p) == '\r')
        return p + 1;
    if (ligne_vide_) {
        finir_les_arguments();
        reprendre_le_texte();
    }
    ligne_vide_ = true;
    return p + 1;
}

// Between the arguments that stay as written: blanks, line ends and
// comments, up to the next argument's brace; anything else ends them.
const unsigned char* decodeur_tex::entre_arguments(const unsigned char* p, const unsigned char* fin,
                                                   unsigned char*& o)
{
    while (p < fin && (est_blanc(*p) || est_fin_de_ligne(*p)))
        *o++ = *p++;
    if (p == fin)
        return p;
    if (*p == '%')
        return commencer_commentaire(p, mode::arguments, o);
    if (*p == '{') {
        *o++ = *p;
        --arguments_restants_;
        profondeur_ = 1;
        mode_ = mode::detokenize;
        return p + 1;
    }
    finir_les_arguments();
    return p;
}

// The `%` at p, which starts a comment.
const unsigned char* decodeur_tex::commencer_commentaire(const unsigned char* p, mode hors,
                                                         unsigned char*& o)
{
    *o++ = *p;
    commenter(hors);
    return p + 1;
}

// The line end of a comment.
const unsigned char* decodeur_tex::finir_commentaire(const unsigned char* p, unsigned char*& o)
{
    *o++ = *p;
    sortir_du_commentaire();
    return p + 1;
}

// A `$` in text: math, to the next `$`, or from `$$` to `$$`.
const unsigned char* decodeur_tex::ouvrir_math(const unsigned char* p, const unsigned char* fin,
                                               unsigned char*& o)
{
    const std::size_t n = fin - p > 1 && p[1] == '$' ? 2 : 1;
    std::memcpy(o, p, n);
    o += n;
    attendre(octets(p, n), {}, {}, mode::math);
    poser_tex(avant_groupe::ouvrante);
    return p + n;
}

// A `[` where an optional argument may open, or the `]` that closes it.
const unsigned char* decodeur_tex::traiter_crochet(const unsigned char* p, unsigned char*& o)
{
    *o++ = *p;
    passer_crochet(*p, devant_.sorte == avant_groupe::preneur);
    return p + 1;
}

// A brace that opens: a group that holds one form loses its braces where
// it cannot be an argument (sans_accolades), and is left as written where
// it is the whole of a group, as listings' literate replaces a character
// by {{\'e}}. What it is, with *n set past the group and *code to the
// form's character where it is more than the brace alone.
decodeur_tex::accolade_lue decodeur_tex::lire_accolade(lecture& r, std::size_t* n,
                                                       std::uint16_t* code) const
{
    const bool seul = devant_.sorte == avant_groupe::accolade && !devant_.blancs;
    const bool peut_perdre =
        texte_simple_ || devant_.sorte == avant_groupe::signe || devant_.sorte == avant_groupe::mot;
    const std::size_t f = seul || peut_perdre ? forme(r, 1, code) : 0;
    if (f != 0 && r[f] == '}') {
        const int apres = r[f + 1];
        *n = f + 1;
        if (!r.trop_loin && seul && apres == '}')
            return accolade_lue::gardee;
        if (!r.trop_loin && peut_perdre && sans_accolades(apres, *code))
            return accolade_lue::perdue;
    }
    *n = 1;
    return accolade_lue::seule;
}

const unsigned char* decodeur_tex::traiter_accolade(lecture& r, unsigned char*& o)
{
    std::size_t n = 0;
    std::uint16_t code = 0;
    switch (lire_accolade(r, &n, &code)) {
    case accolade_lue::gardee:
        std::memcpy(o, r.debut, n);
        o += n;
        garder_le_groupe();
        break;
    case accolade_lue::perdue:
        o = ecrire_caractere(code, o);
        poser_caractere(suit_un_preneur());
        break;
    case accolade_lue::seule:
        *o++ = '{';
        ouvrir_groupe();
        break;
    }
    return r.debut + n;
}

// A backslash: a form, or a command that stays, which may start a verbatim
// text, math or a tabbing environment.
const unsigned char* decodeur_tex::traiter_commande(lecture& r, unsigned char*& o)
{
    const int suivant = r[1];
    if (suivant == lecture::fin_entree || (mode_ == mode::commentaire && est_fin_de_ligne(suivant)))
        return copier_commande(r, 1, false, o);
    const bool mot = est_lettre_ascii(suivant);
    const std::size_t n = mot ? r.apres_lettres(2) : 2;
    const commande_connue* connue = mot ? mot_connu(octets(r.debut + 1, n - 1)) : nullptr;
    const role sorte =
        mot ? (connue != nullptr ? connue->sorte : role::aucun) : role_du_symbole(suivant);
    if (!apres_mot_ && peut_etre_une_forme(sorte)) {
        const unsigned char* const apres = ecrire_forme(r, o);
        if (apres != nullptr)
            return apres;
    }
    const std::size_t ouverte =
        mode_ == mode::texte && peut_changer_de_mode(sorte) ? ouvrir(r, connue, sorte, n) : 0;
    const std::size_t f = ouverte != 0
                              ? ouverte
                              : apres_etoile_et_parametres([&r](std::size_t i) { return r[i]; }, n);
    return copier_commande(r, f, mot && f == n, o);
}

// The form that r starts, written: the end of it; or nullptr where it is
// none.
const unsigned char* decodeur_tex::ecrire_forme(lecture& r, unsigned char*& o)
{
    std::uint16_t code = 0;
    const std::size_t longueur = forme(r, 0, &code);
    if (longueur == 0 || r.trop_loin) {
        r.trop_loin = false;
        return nullptr;
    }
    o = ecrire_caractere(code, o);
    prendre_attente();
    poser_caractere(suit_un_preneur());
    return r.debut + longueur;
}

// The command of role sorte that r starts and that ends at n, in text:
// where it changes how what follows is read, the end of what it takes
// along; else 0.
std::size_t decodeur_tex::ouvrir(lecture& r, const commande_connue* connue, role sorte,
                                 std::size_t n)
{
    switch (sorte) {
    case role::math:
        attendre(r[1] == '(' ? "\\)" : "\\]", {}, {}, mode::math);
        return n;
    case role::debut:
    case role::fin:
        return ouvrir_environnement(r, sorte, n);
    case role::verb:
    case role::verb_sans_etoile:
    case role::verb_options:
    case role::mintinline:
        return ouvrir_verb(r, sorte, n, sorte == role::verb || connue->code != 0);
    case role::detokenize:
        return ouvrir_detokenize(r, n, 1, false);
    case role::litteral:
        return ouvrir_detokenize(r, n, connue->code, true);
    default:
        return 0;
    }
}

// \begin or \end, and the environment named after it.
std::size_t decodeur_tex::ouvrir_environnement(lecture& r, role sorte, std::size_t n)
{
    std::size_t k = 0;
    const std::string_view environnement = r.environnement(n, &k);
    switch (effet_environnement(sorte, environnement)) {
    case effet::tabbing:
        tabbing_ = sorte == role::debut;
        return k;
    case effet::verbatim:
        attendre("\\end{", environnement, "}", mode::environnement);
        return k;
    case effet::math:
        attendre("\\end{", environnement, "}", mode::math);
        return k;
    case effet::aucun:
        break;
    }
    return 0;
}

// \verb and its kin, and the delimiter that ends their verbatim text.
std::size_t decodeur_tex::ouvrir_verb(lecture& r, role sorte, std::size_t n, bool etoile)
{
    std::size_t j = n;
    if (etoile && r[j] == '*')
        ++j;
    // \lstinline[options] and \Verb*[options], the options optional, then
    // the delimiter.
    if (sorte == role::verb_options) {
        const std::size_t k = r.apres_blancs(j);
        if (r[k] == '[')
            j = r.apres_options(k);
    }
    // \mintinline[options]{language}, the options optional, then the
    // delimiter.
    if (sorte == role::mintinline) {
        j = r.apres_blancs(j);
        if (r[j] == '[')
            j = r.apres_groupe(j, ']');
        j = r[j] == '{' ? r.apres_groupe(j, '}') : portee_commande;
    }
    const int delimiteur = r[j];
    if (delimiteur < 0 || est_fin_de_ligne(delimiteur))
        return 0;
    mode_ = mode::verb;
    delimiteur_ = static_cast<unsigned char>(delimiteur == '{' ? '}' : delimiteur);
    return j + 1;
}

// \detokenize, or a command whose first `arguments` arguments stay as
// written, and the brace that opens the first.
std::size_t decodeur_tex::ouvrir_detokenize(lecture& r, std::size_t n, std::size_t arguments,
                                            bool litteral)
{
    std::size_t j = r.apres_espaces(n);
    // \newcommand*{\o} names \o as much as \newcommand{\o} does.
    if (litteral && r[j] == '*')
        j = r.apres_espaces(j + 1);
    // \DescribeMacro\ae and \newcommand\o{}: the name, unbraced.
    if (litteral && arguments == 1 && r[j] == '\\' && r[j + 1] >= 0 && !est_fin_de_ligne(r[j + 1]))
        return est_lettre_ascii(r[j + 1]) ? r.apres_lettres(j + 1) : j + 2;
    if (r[j] != '{')
        return 0;
    litteral_ = litteral;
    ligne_vide_ = false;
    mode_ = mode::detokenize;
    profondeur_ = 1;
    arguments_restants_ = arguments - 1;
    return j + 1;
}

// The n bytes of a command that stays, copied; apres_mot says that they end
// with a control word.
const unsigned char* decodeur_tex::copier_commande(const lecture& r, std::size_t n, bool apres_mot,
                                                   unsigned char*& o)
{
    std::memcpy(o, r.debut, marge_decodage);  // most commands are short
    if (n > marge_decodage)
        std::memcpy(o, r.debut, n);
    o += n;
    attente_ = {};
    rester(apres_mot);
    return r.debut + n;
}

// A `%` in text: a comment, or, at the start of a line, the line
// `%    \begin{macrocode}` (or macrocode*) of a .dtx file, after which the
// lines are code up to the line that starts with `%    \end{macrocode}`.
const unsigned char* decodeur_tex::traiter_pourcent(const unsigned char* p,
                                                    const unsigned char* fin, unsigned char*& o)
{
    if (est_fin_de_ligne(avant(p)) && static_cast<std::size_t>(fin - p) > tete_de_code.size()
        && octets(p, tete_de_code.size()) == tete_de_code)
        for (std::string_view nom : {"macrocode", "macrocode*"}) {
            const std::size_t n = tete_de_code.size() + nom.size() + 1;
            if (static_cast<std::size_t>(fin - p) >= n
                && octets(p + tete_de_code.size(), nom.size()) == nom && p[n - 1] == '}') {
                std::memcpy(o, p, n);
                o += n;
                attendre("%    \\end{", nom, "}", mode::environnement);
                fin_en_debut_de_ligne_ = true;
                poser_tex(avant_groupe::preneur);
                return p + n;
            }
        }
    return commencer_commentaire(p, mode::texte, o);
}

// A byte that matters in math, where nothing is decoded and no brace
// dropped: a `$`, a comment, or a command (a control symbol such as \$ is
// skipped whole), any of which may end it.
const unsigned char* decodeur_tex::traiter_math(const unsigned char* p, const unsigned char* fin,
                                                unsigned char*& o)
{
    const std::string_view f = fin_attendue();
    const unsigned char octet = *p;
    if (octet == '%')
        return commencer_commentaire(p, mode::math, o);
    std::size_t n = 1;
    bool finie = false;
    if (octet == '$') {
        if (f == "$$") {
            n = fin - p > 1 && p[1] == '$' ? 2 : 1;
            finie = n == 2;
        } else {
            finie = f == "$";
        }
    } else {
        lecture r{p, fin};
        const int suivant = r[1];
        if (est_lettre_ascii(suivant)) {
            n = r.apres_lettres(2);
            std::size_t k = 0;
            if (octets(p + 1, n - 1) == nom_de_fin && f.substr(0, 5) == "\\end{"
                && r.environnement(n, &k) == f.substr(5, f.size() - 6)) {
                n = k;
                finie = true;
            }
        } else if (suivant != lecture::fin_entree) {
            n = 2;
            finie = (suivant == ')' && f == "\\)") || (suivant == ']' && f == "\\]");
        }
        bout_vu_ = bout_vu_ || r.au_bout;
    }
    std::memcpy(o, p, n);
    o += n;
    if (finie) {
        mode_ = mode::texte;
        poser(octet == '\\' ? avant_groupe::preneur : avant_groupe::ouvrante);
    }
    return p + n;
}

// The form at r[i], a backslash, that TeX reads as one character: its end,
// with *code set; or 0.
std::size_t decodeur_tex::forme(lecture& r, std::size_t i, std::uint16_t* code) const
{
    if (r[i] != '\\')
        return 0;
    const int c = r[i + 1];
    if (!est_lettre_ascii(c)) {
        const unsigned accent = indice_accent(c);
        // Inside tabbing, \' and \` set tabs.
        if (accent >= accents_symboles || (tabbing_ && marque_un_taquet(c)))
            return 0;
        return forme_accent(r, i + 2, accent, code);
    }
    const std::size_t n = r.apres_lettres(i + 2);
    const commande_connue* connue = mot_connu(octets(r.debut + i + 1, n - i - 1));
    if (connue == nullptr)
        return 0;
    switch (connue->sorte) {
    case role::accent_mot:
        return forme_accent(r, n, connue->code, code);
    case role::accent_tabbing:
        return tabbing_ ? forme_accent_tabbing(r, n, code) : 0;
    case role::caractere:
        return forme_mot(r, n, caracteres_[connue - vocabulaire_tex.data()], code);
    default:
        return 0;
    }
}

// Inside tabbing, \a' and \a` are the accents; the accent at i.
std::size_t decodeur_tex::forme_accent_tabbing(lecture& r, std::size_t i, std::uint16_t* code) const
{
    const std::size_t j = r.apres_blancs(i);
    const int a = r[j];
    return marque_un_taquet(a) ? forme_accent(r, j + 1, indice_accent(a), code) : 0;
}

// A control word that stands for `caractere` (0 for none), ending at i.
std::size_t decodeur_tex::forme_mot(lecture& r, std::size_t i, std::uint16_t caractere,
                                    std::uint16_t* code) const
{
    if (caractere == 0)
        return 0;
    const std::size_t fin = r.fin_de_mot(i);
    if (fin != 0)
        *code = caractere;
    return fin;
}

// The argument of an accent, at i: a letter, or a letter in braces, or \i
// or {\i} (or \j), after the blanks that TeX skips before an argument.
std::size_t decodeur_tex::forme_accent(lecture& r, std::size_t i, unsigned accent,
                                       std::uint16_t* code) const
{
    const std::size_t j = r.apres_blancs(i);
    const int c = r[j];
    int lettre = -1;
    std::size_t fin = 0;
    if (est_lettre_ascii(c)) {
        lettre = c;
        fin = j + 1;
    } else if (c == '{' && est_lettre_ascii(r[j + 1]) && r[j + 2] == '}') {
        lettre = r[j + 1];
        fin = j + 3;
    } else if (c == '{' && r[j + 1] == '\\' && sans_point(r[j + 2])) {
        const std::size_t k = r.apres_blancs(j + 3);
        if (r[k] == '}') {
            lettre = r[j + 2] - 'i';
            fin = k + 1;
        }
    } else if (c == '\\' && sans_point(r[j + 1])) {
        fin = r.fin_de_mot(j + 2);
        lettre = fin != 0 ? r[j + 1] - 'i' : -1;
    }
    if (lettre < 0 || lettres_[accent][lettre] == 0)
        return 0;
    *code = lettres_[accent][lettre];
    return fin;
}
