// The decoder reads TeX as TeX's own reader does, as far as a command
// reaches: a control word is a backslash and its letters, and the blanks
// after it are skipped; a control symbol is a backslash and any one byte; a
// `%` starts a comment to the line end; inside \verb, the verbatim
// environments and the code of a .dtx file nothing is a command; and in
// math, in the argument of \detokenize and in those of the commands that
// define a character or sort an index entry nothing is decoded. A form is decoded
// only where the character means exactly what the form meant; anywhere else
// the bytes stay.
//
// This file holds the decoder's tables, read from the repertoire, and its
// block loop: the fast path (parcours_tex.cpp) takes what it can, and the
// general reader (lecture_generale_tex.cpp) each byte that matters that it
// leaves.
#include "decodage_tex.h"

#include <cstring>

#include "accents.h"
#include "lecture_tex.h"
#include "lettres_tex.h"
#include "octets.h"

namespace {

// The row of table_accents whose TeX form is {\nom}, or nullptr.
const accent* entre_accolades(std::string_view nom)
{
    for (const accent& a : table_accents) {
        const std::string_view t = a.commande_tex;
        if (t.size() == nom.size() + 3 && t.substr(0, 2) == "{\\" && t.substr(2, nom.size()) == nom
            && t.back() == '}')
            return &a;
    }
    return nullptr;
}

// The place of the accent named `nom` among those the decoder sets.
unsigned place_accent(std::string_view nom)
{
    if (nom.size() == 1 && !est_lettre_ascii(nom[0]))
        return indice_accent(nom[0]);
    const commande_connue* c = mot_connu(nom);
    return c != nullptr && c->sorte == role::accent_mot ? c->code : nombre_accents_poses;
}

}  // namespace

decodeur_tex::decodeur_tex(codage ecrit, chercheur chercher, repereur reperer,
                           chercheur_math chercher_math)
    : ecrit_(ecrit)
    , chercher_(chercher)
    , reperer_(reperer)
    , chercher_math_(chercher_math)
{
    lire_accents();
    lire_caracteres();
}

// The accents on letters, read from the table of the letters: \'e and the
// like, \^\i (also read as \^i where no row has that form), \v c.
// Latin-1 has only some of them.
void decodeur_tex::lire_accents()
{
    for (const forme_lettre& l : lettres_tex)
        if (!l.accent.empty() && (ecrit_ == codage::utf8 || l.code < 0x100))
            poser_lettre(place_accent(l.accent), l.lettre, l.code);
    for (const forme_lettre& l : lettres_tex)
        if (!l.accent.empty() && l.lettre.size() == 2
            && (ecrit_ == codage::utf8 || l.code < 0x100)) {
            std::uint16_t& sans_barre =
                lettres_[place_accent(l.accent)][static_cast<unsigned char>(l.lettre[1])];
            if (sans_barre == 0)
                sans_barre = static_cast<std::uint16_t>(l.code);
        }
}

// The row of lettres_ of the letter `lettre`, a byte or \i and \j.
void decodeur_tex::poser_lettre(unsigned accent, std::string_view lettre, char32_t code)
{
    const unsigned char octet = lettre == "\\i" ? 0 : (lettre == "\\j" ? 1 : lettre[0]);
    lettres_[accent][octet] = static_cast<std::uint16_t>(code);
}

// The characters of control words: those of the table of the letters, which
// Latin-1 may lack, and {\pounds} and {\S}, read from the escapers' table.
void decodeur_tex::lire_caracteres()
{
    for (std::size_t k = 0; k < taille_vocabulaire; ++k) {
        const commande_connue& c = vocabulaire_tex[k];
        if (c.sorte != role::caractere)
            continue;
        const accent* a = c.code == 0 ? entre_accolades(c.nom) : nullptr;
        const std::uint16_t code = a != nullptr ? a->octet_latin1 : c.code;
        caracteres_[k] = ecrit_ == codage::utf8 || code < 0x100 ? code : 0;
    }
}

unsigned char* decodeur_tex::decoder(unsigned char* bloc, std::size_t lus, bool dernier,
                                     unsigned char* o)
{
    const unsigned char* p = bloc - nombre_retenus_;
    std::memcpy(bloc - nombre_retenus_, retenus_, nombre_retenus_);
    debut_ = p;
    nombre_retenus_ = 0;
    const unsigned char* const fin = bloc + lus;
    while (p < fin) {
        if (mode_ == mode::arguments) {
            p = entre_arguments(p, fin, o);
            continue;
        }
        if (reperer_ != nullptr)
            p = parcourir(p, fin, o);
        choisir_cibles();
        const unsigned char* q = prochaine_cible(p, fin, cibles_);
        // What a comment's text leaves goes with it at its line end, and
        // what text leaves before a command counts only where the command
        // is a form (ecrire_forme).
        const bool avant_commande =
            q != fin && *q == '\\' && (mode_ == mode::texte || mode_ == mode::commentaire);
        if (avant_commande && q != p) {
            o = copier_seulement(p, q, o);
            apres_mot_ = false;
            attente_ = {p, q};
        } else if (mode_ == mode::commentaire && q != fin && est_fin_de_ligne(*q)) {
            o = copier_seulement(p, q, o);
        } else {
            o = copier(p, q, o);
        }
        p = q;
        if (p == fin)
            break;
        const bool regarde_loin =
            mode_ != mode::verb && (*p == '\\' || *p == '{' || *p == '$' || *p == '%');
        if (!dernier && regarde_loin && static_cast<std::size_t>(fin - p) < portee_commande) {
            prendre_attente();
            nombre_retenus_ = static_cast<std::size_t>(fin - p);
            std::memcpy(retenus_, p, nombre_retenus_);
            break;
        }
        p = traiter(p, fin, o);
    }
    const unsigned char* const reprise = fin - nombre_retenus_;
    if (reprise > debut_)
        precedent_ = reprise[-1];
    return o;
}

// The bytes held start with a byte that matters; the general reader alone
// reads them, as the fast paths leave the last portee_commande bytes to it.
// The first run, on a copy of the decoder's state, finds where the first
// undecided command starts; the second, from the state as it was, decodes
// up to there.
unsigned char* decodeur_tex::decider(unsigned char* o)
{
    if (nombre_retenus_ == 0)
        return o;
    // With room past them for what the searches and copies read beyond.
    unsigned char tenus[portee_commande + marge_lecture];
    const std::size_t n = nombre_retenus_;
    std::memcpy(tenus, retenus_, n);
    std::memset(tenus + n, 0, marge_lecture);
    const unsigned char* const fin = tenus + n;
    debut_ = tenus;
    const decodeur_tex avant = *this;
    unsigned char* essai = o;
    const unsigned char* const arret = lire_ce_qui_est_la(tenus, fin, nullptr, essai);
    *this = avant;
    lire_ce_qui_est_la(tenus, fin, arret, o);
    nombre_retenus_ = static_cast<std::size_t>(fin - arret);
    std::memmove(retenus_, arret, nombre_retenus_);
    if (arret > tenus)
        precedent_ = arret[-1];
    debut_ = nullptr;
    return o;
}

// Decodes [p, fin) as if nothing followed, and stops at arret; or, where
// arret is null, at the first byte that matters whose reading looks past
// fin, which is returned.
const unsigned char* decodeur_tex::lire_ce_qui_est_la(const unsigned char* p,
                                                      const unsigned char* fin,
                                                      const unsigned char* arret, unsigned char*& o)
{
    while (p < fin && p != arret) {
        // Between the arguments left as written, a byte at a time as the
        // block loop reads them: a search there would copy as text the
        // byte that ends them and what it starts.
        if (mode_ == mode::arguments) {
            p = entre_arguments(p, fin, o);
            continue;
        }
        choisir_cibles();
        const unsigned char* const q = prochaine_cible(p, fin, cibles_);
        o = copier(p, q, o);
        p = q;
        if (p == fin || p == arret || (arret == nullptr && lirait_au_dela(p, fin)))
            break;
        bout_vu_ = false;
        const unsigned char* const suite = traiter(p, fin, o);
        if (arret == nullptr && bout_vu_)
            break;
        p = suite;
    }
    return p;
}

// Whether the reader, at the byte that matters p, looks at fin or past it
// by a test of its own rather than through a lecture, which says so.
bool decodeur_tex::lirait_au_dela(const unsigned char* p, const unsigned char* fin) const
{
    const auto reste = static_cast<std::size_t>(fin - p);
    switch (mode_) {
    case mode::texte:
        if (*p == '$')
            return reste < 2;
        if (*p == '%' && est_fin_de_ligne(avant(p)))
            for (const std::string_view tete :
                 {"%    \\begin{macrocode}", "%    \\begin{macrocode*}"})
                if (reste < tete.size() && octets(p, reste) == tete.substr(0, reste))
                    return true;
        return false;
    case mode::math:
        return *p == '$' && reste < 2;
    case mode::detokenize:
        return *p == '\\' && reste < 2;
    case mode::environnement: {
        const std::string_view f = fin_attendue();
        return reste < f.size() && octets(p, reste) == f.substr(0, reste);
    }
    default:
        return false;
    }
}

void decoder_octet_par_octet(std::FILE* f, std::FILE* g, codage ecrit)
{
    decodeur_tex d(ecrit, chercher_octet_par_octet);
    unsigned char entree[portee_commande + 1 + marge_decodage];
    unsigned char sortie[portee_commande + 1 + marge_decodage];
    for (;;) {
        const int octet = std::getc(f);
        entree[portee_commande] = static_cast<unsigned char>(octet);
        const unsigned char* const o =
            d.decoder(entree + portee_commande, octet == EOF ? 0 : 1, octet == EOF, sortie);
        for (const unsigned char* s = sortie; s < o; ++s)
            if (std::putc(*s, g) == EOF)
                return;
        if (octet == EOF)
            return;
    }
}
