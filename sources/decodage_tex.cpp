// The decoder reads TeX as TeX's own reader does, as far as a command
// reaches: a control word is a backslash and its letters, and the blanks
// after it are skipped; a control symbol is a backslash and any one byte; a
// `%` starts a comment to the line end; inside \verb, the verbatim
// environments and the code of a .dtx file nothing is a command; and in math
// and in the argument of \detokenize nothing is decoded. A form is decoded
// only where the character means exactly what the form meant; anywhere else
// the bytes stay.
#include "decodage_tex.h"

#include <algorithm>
#include <cstring>

#include "accents.h"

namespace {

// What the look ahead finds past the bytes it has: the end of the input, or
// a byte further than a command is looked at.
constexpr int fin_entree = -1;
constexpr int hors_portee = -2;

constexpr bool est_lettre(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr bool est_blanc(int c)
{
    return c == ' ' || c == '\t';
}

constexpr bool est_fin_de_ligne(int c)
{
    return c == '\n' || c == '\r';
}

// The accents that a control symbol sets, then the cedilla; 5 for none.
constexpr unsigned cedille = 4;
constexpr unsigned indice_accent(int c)
{
    switch (c) {
    case '\'':
        return 0;
    case '`':
        return 1;
    case '^':
        return 2;
    case '"':
        return 3;
    default:
        return 5;
    }
}

std::string_view texte_de(const unsigned char* p, std::size_t n)
{
    return {reinterpret_cast<const char*>(p), n};
}

// An environment's name without the star that may end it.
std::string_view sans_etoile(std::string_view nom)
{
    return !nom.empty() && nom.back() == '*' ? nom.substr(0, nom.size() - 1) : nom;
}

// The environments whose text TeX reads as it stands, starred or not: every
// one whose name holds verbatim or Verbatim or ends in listing, as packages
// name them (fancyvrb, moreverb, listings, tcolorbox and others), and
// minted, comment and filecontents.
bool est_verbatim(std::string_view nom)
{
    nom = sans_etoile(nom);
    constexpr std::string_view listing = "listing";
    const bool finit_en_listing =
        nom.size() >= listing.size() && nom.substr(nom.size() - listing.size()) == listing;
    return nom.find("verbatim") != std::string_view::npos
           || nom.find("Verbatim") != std::string_view::npos || finit_en_listing || nom == "minted"
           || nom == "comment" || nom == "filecontents";
}

// The environments of math, starred or not.
bool est_math(std::string_view nom)
{
    nom = sans_etoile(nom);
    for (std::string_view m : {"equation", "align", "gather", "multline", "flalign", "alignat",
                               "xalignat", "xxalignat", "eqnarray", "math", "displaymath"})
        if (nom == m)
            return true;
    return false;
}

// Most control words are none of those the decoder knows: a look at the
// first letter and the length sets them aside.
constexpr bool peut_etre_une_forme(std::string_view nom)
{
    switch (nom.size()) {
    case 1:
        return nom[0] == 'c' || nom[0] == 'a' || nom[0] == 'S';
    case 2:
        return nom[1] == 'e' || nom[1] == 'E';
    case 6:
        return nom[0] == 'p';
    default:
        return false;
    }
}

// begin, end, verb, Verb, lstinline, url, path, detokenize, mintinline.
constexpr bool peut_changer_de_mode(std::string_view nom)
{
    switch (nom[0]) {
    case 'b':
    case 'e':
    case 'l':
    case 'p':
    case 'u':
    case 'v':
    case 'V':
        return nom.size() >= 3;
    case 'd':
        return nom.size() == 10 && nom[1] == 'e';
    case 'm':
        return nom.size() == 10;
    default:
        return false;
    }
}

// For each first letter of a control word, a bit for each length (1 to 7,
// and 8 for longer) at which peut_etre_une_forme or peut_changer_de_mode may
// hold, but for the words of two letters, which depend on the second: the
// fast path asks them only there.
struct table_mots {
    unsigned char bits[128];
};

constexpr table_mots faire_mots_a_voir()
{
    table_mots t{};
    for (unsigned c = 'A'; c <= 'z'; ++c)
        if (est_lettre(static_cast<int>(c))) {
            if (c == 'c' || c == 'a' || c == 'S')
                t.bits[c] |= 1u << 0;
            if (c == 'p')
                t.bits[c] |= 1u << 5;
            if (c == 'b' || c == 'e' || c == 'l' || c == 'p' || c == 'u' || c == 'v' || c == 'V')
                t.bits[c] |= 0xFC;
            if (c == 'd' || c == 'm')
                t.bits[c] |= 1u << 7;
        }
    return t;
}

constexpr table_mots table_mots_a_voir = faire_mots_a_voir();
constexpr const unsigned char (&mots_a_voir)[128] = table_mots_a_voir.bits;

// The commands that the kernels' masks find to stay (reperage.h) are those
// that commande_courante keeps with no further look: no control symbol that
// is an accent or opens math, and no control word, of any first two bytes
// and any length, that may be a form or change the mode. Checked for the
// first bytes from `premiere` to `derniere`, a few at a time, as a compiler
// evaluates only so many steps at once.
constexpr bool restent_comme_le_decodeur_le_dit(unsigned premiere, unsigned derniere)
{
    for (unsigned c = premiere; c <= derniere; ++c) {
        const auto octet = static_cast<unsigned char>(c);
        if (symbole_qui_reste(octet)
            && (est_lettre(octet) || indice_accent(octet) < cedille || c == '(' || c == '['))
            return false;
        if (!est_lettre(octet))
            continue;
        // The second byte: a letter, or anything else, which ends the word.
        for (unsigned d = 'A'; d <= '{'; ++d) {
            const auto seconde = static_cast<unsigned char>(d);
            if ((!est_lettre(seconde) && d != '{') || !mot_qui_reste(octet, seconde))
                continue;
            const char nom[12] = {static_cast<char>(octet), static_cast<char>(seconde)};
            for (std::size_t n = est_lettre(seconde) ? 2 : 1;
                 n <= (est_lettre(seconde) ? sizeof nom : 1); ++n)
                if (peut_etre_une_forme({nom, n}) || peut_changer_de_mode({nom, n}))
                    return false;
        }
    }
    return true;
}
static_assert(restent_comme_le_decodeur_le_dit(0, 'Z'));
static_assert(restent_comme_le_decodeur_le_dit('[', 'm'));
static_assert(restent_comme_le_decodeur_le_dit('n', 255));

}  // namespace

// The bytes from a backslash or a brace on. The decoder holds a command
// back until it has portee_commande bytes of it or the input has ended, so
// that what is decided never depends on where a block ends.
struct decodeur_tex::lecture {
    const unsigned char* debut;
    const unsigned char* fin;
    bool trop_loin = false;

    int operator[](std::size_t i)
    {
        if (i >= portee_commande) {
            trop_loin = true;
            return hors_portee;
        }
        return debut + i < fin ? debut[i] : fin_entree;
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

    // The name of an environment, letters and stars in braces after the
    // blanks and line ends at i, as after \begin and \end: empty where there
    // is none, else with *apres set past its closing brace.
    std::string_view environnement(std::size_t i, std::size_t* apres)
    {
        const std::size_t j = apres_espaces(i);
        if ((*this)[j] != '{')
            return {};
        std::size_t k = j + 1;
        while (est_lettre((*this)[k]) || (*this)[k] == '*')
            ++k;
        if ((*this)[k] != '}')
            return {};
        *apres = k + 1;
        return texte_de(debut + j + 1, k - j - 1);
    }

    // Past a control word that ends a form at i: an empty group that ends
    // it, or the blanks that TeX skips after it, but not before a line end
    // (the line would have to be joined) and not where a letter follows
    // (the word would be another). 0 where the form must stay.
    std::size_t fin_de_mot(std::size_t i)
    {
        const int c = (*this)[i];
        if (c == '{' && (*this)[i + 1] == '}')
            return i + 2;
        if (est_lettre(c) || c >= 0x80)
            return 0;
        const std::size_t j = apres_blancs(i);
        return est_fin_de_ligne((*this)[j]) ? 0 : j;
    }
};

decodeur_tex::decodeur_tex(codage ecrit, chercheur chercher, masqueur masquer)
    : ecrit_(ecrit)
    , chercher_(chercher)
    , masquer_(masquer)
{
    // The forms of the fifteen, read from the table: \'e and the like, \^\i
    // and \"\i (also read as \^i and \"i), \c c, and {\pounds} and {\S}. Each
    // capital's Latin-1 code lies 20 below its small letter's.
    for (const accent& a : table_accents) {
        const std::string_view t = a.commande_tex;
        const std::uint16_t code = a.octet_latin1;
        const auto majuscule = [](char c) { return static_cast<unsigned char>(c - 'a' + 'A'); };
        if (t.size() >= 3 && t[0] == '\\' && indice_accent(t[1]) < cedille) {
            const bool sans_point = t.substr(2, 2) == "\\i";
            const char lettre = sans_point ? 'i' : t[2];
            std::uint16_t* l = lettres_[indice_accent(t[1])];
            l[static_cast<unsigned char>(lettre)] = code;
            l[majuscule(lettre)] = static_cast<std::uint16_t>(code - 0x20);
            if (sans_point)
                l[0] = code;
        } else if (t.size() == 4 && t.substr(0, 3) == "\\c ") {
            lettres_[cedille][static_cast<unsigned char>(t[3])] = code;
            lettres_[cedille][majuscule(t[3])] = static_cast<std::uint16_t>(code - 0x20);
        } else if (t.size() > 3 && t.front() == '{' && t[1] == '\\' && t.back() == '}') {
            mots_[nombre_mots_++] = {t.substr(2, t.size() - 3), code};
        }
    }
    for (unsigned a = 0; a < 5; ++a)
        for (unsigned lettre = 'A'; lettre <= 'z'; ++lettre)
            if (est_lettre(static_cast<int>(lettre)) && lettres_[a][lettre] != 0) {
                sortie_courte& e = accentues_[a][lettre];
                unsigned char* fin = ecrire_caractere(lettres_[a][lettre], e.octets);
                e.longueur = static_cast<unsigned char>(fin - e.octets);
            }
    // Latin-1 has no oe ligature.
    if (ecrit == codage::utf8) {
        mots_[nombre_mots_++] = {"oe", 0x153};
        mots_[nombre_mots_++] = {"OE", 0x152};
    }
}

unsigned char* decodeur_tex::ecrire_caractere(std::uint16_t code, unsigned char* o) const
{
    if (ecrit_ == codage::latin1) {
        *o++ = static_cast<unsigned char>(code);
        return o;
    }
    *o++ = static_cast<unsigned char>(0xC0 | code >> 6);
    *o++ = static_cast<unsigned char>(0x80 | (code & 0x3F));
    return o;
}

// The bytes between two that matter are copied; they end what came before.
unsigned char* decodeur_tex::copier(const unsigned char* p, const unsigned char* q,
                                    unsigned char* o)
{
    if (p == q)
        return o;
    // A short run, as most are between commands, is copied as one fixed
    // block, which the room past the input and the output allows.
    if (q - p <= static_cast<std::ptrdiff_t>(marge_decodage))
        std::memcpy(o, p, marge_decodage);
    else
        std::memcpy(o, p, static_cast<std::size_t>(q - p));
    passer(p, q);
    return o + (q - p);
}

// What a run of plain text [p, q), not empty, leaves: a `}` as its last
// non-blank byte may end an argument, and another argument may follow.
void decodeur_tex::passer(const unsigned char* p, const unsigned char* q)
{
    apres_mot_ = false;
    const unsigned char* k = q;
    while (k > p && (est_blanc(k[-1]) || est_fin_de_ligne(k[-1])))
        --k;
    if (k > p)
        garder_ = k[-1] == '}';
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

// Inlined: it runs at every byte that matters.
[[gnu::always_inline]] inline void decodeur_tex::choisir_cibles()
{
    switch (mode_) {
    case mode::texte:
        cibles_ = {{'\\', '{', '%', static_cast<unsigned char>(crochet_ ? ']' : '['), '$'}};
        break;
    case mode::commentaire:
        cibles_ = {{'\\', '{', '\n', '\r', '\r'}};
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
        cibles_ = {{'{', '}', '\\', '%', '%'}};
        break;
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
        if (masquer_ != nullptr && mode_ == mode::texte)
            p = parcourir(p, fin, o);
        choisir_cibles();
        if (masquer_ != nullptr && mode_ == mode::math)
            p = parcourir_math(p, fin, o);
        if (masquer_ != nullptr && mode_ == mode::environnement)
            p = parcourir_verbatim(p, fin, o);
        const unsigned char* q = chercher_(p, fin, cibles_);
        o = copier(p, q, o);
        p = q;
        if (p == fin)
            break;
        const bool regarde_loin =
            mode_ != mode::verb && (*p == '\\' || *p == '{' || *p == '$' || *p == '%');
        if (!dernier && regarde_loin && static_cast<std::size_t>(fin - p) < portee_commande) {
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

namespace {

// The place of the lowest bit set in m, which is not 0.
inline unsigned premier_bit(std::uint64_t m)
{
#ifdef __GNUC__
    return static_cast<unsigned>(__builtin_ctzll(m));
#else
    unsigned i = 0;
    while ((m >> i & 1) == 0)
        ++i;
    return i;
#endif
}

// The place of the highest bit set in m, which is not 0.
inline unsigned dernier_bit(std::uint64_t m)
{
#ifdef __GNUC__
    return 63 - static_cast<unsigned>(__builtin_clzll(m));
#else
    unsigned i = 63;
    while ((m >> i & 1) == 0)
        --i;
    return i;
#endif
}

// Copies [*copie, q) to o in stores of 64 bytes, which the margins allow.
inline void rattraper(const unsigned char*& copie, const unsigned char* q, unsigned char*& o)
{
    while (q - copie > static_cast<std::ptrdiff_t>(marge_decodage)) {
        std::memcpy(o, copie, marge_decodage);
        o += marge_decodage;
        copie += marge_decodage;
    }
    std::memcpy(o, copie, marge_decodage);
    o += q - copie;
    copie = q;
}

// Past a command that stays, at q and n bytes long: the star, after blanks,
// and the parameters of a definition that it takes along, as the general
// path reads them within portee_commande. Most commands are followed by
// none of these.
inline std::size_t apres_commande(const unsigned char* q, std::size_t n)
{
    if (!est_blanc(q[n]) && q[n] != '*' && q[n] != '#')
        return n;
    std::size_t j = n;
    while (j < portee_commande && est_blanc(q[j]))
        ++j;
    std::size_t f = n;
    if (j < portee_commande && q[j] == '*')
        f = j + 1;
    while (f + 1 < portee_commande && q[f] == '#' && q[f + 1] >= '1' && q[f + 1] <= '9')
        f += 2;
    return f;
}

// The number of ASCII letters that start the 8 bytes at p, 8 where all are.
inline std::size_t lettres_en_tete(const unsigned char* p)
{
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    constexpr std::uint64_t uns = 0x0101010101010101u;
    std::uint64_t mot;
    std::memcpy(&mot, p, 8);
    // A byte and its capital alike, then a-z found by two sums that no
    // byte's carry leaves: the byte is at least a and not past z.
    const std::uint64_t x = (mot | uns * 0x20) & uns * 0x7F;
    const std::uint64_t lettres = (x + uns * 0x1F) & ~(x + uns * 0x05) & ~mot & uns * 0x80;
    const std::uint64_t autres = ~lettres & uns * 0x80;
    return autres == 0 ? 8 : static_cast<std::size_t>(__builtin_ctzll(autres)) / 8;
#else
    std::size_t n = 0;
    while (n < 8 && est_lettre(p[n]))
        ++n;
    return n;
#endif
}

// The length of the control word at q, its backslash included, up to
// portee_commande.
inline std::size_t longueur_mot(const unsigned char* q)
{
    std::size_t n = 1 + lettres_en_tete(q + 1);
    if (n == 9)
        while (n < portee_commande && est_lettre(q[n]))
            ++n;
    return n;
}

// The masks of the window at fenetre, where no command that stays is passed
// over at limite or past it: the general path takes those.
inline masques masques_de(masqueur masquer, const unsigned char* fenetre,
                          const unsigned char* limite)
{
    masques w = masquer(fenetre);
    const auto avant_limite = static_cast<std::size_t>(limite - fenetre);
    if (avant_limite < 64)
        w.restent &= (std::uint64_t{1} << avant_limite) - 1;
    return w;
}

}  // namespace

// Text a window at a time, as long as each byte that matters is a backslash
// that commande_courante knows, at least portee_commande bytes from fin: what
// lies between the forms is copied as it stands, in whole stores, and the
// commands that stay are part of it. Those that the kernel's mask finds to
// stay (masques::restent) are passed over together: only the last before
// another byte counts, and only where that byte is told by what it follows.
// Stops before anything else, which the general path takes, and returns
// where it stopped, with every byte before it written. Everything it calls
// is inlined (flatten): on the benchmark's corpus, a twelfth faster.
[[gnu::flatten]] const unsigned char*
decodeur_tex::parcourir(const unsigned char* p, const unsigned char* fin, unsigned char*& o)
{
    if (fin - p < static_cast<std::ptrdiff_t>(portee_commande + marge_decodage))
        return p;
    const unsigned char* const limite = fin - portee_commande;
    // What is written stops at copie, which never lags 64 bytes behind the
    // window: a form is written after one store of what precedes it.
    const unsigned char* copie = p;
    const unsigned char* fenetre = p;
    // The last command passed over since p, if any: p is past the commands
    // taken one by one, and this one follows them.
    const unsigned char* passee = nullptr;
    // Inside a comment, the line end that ends it, which the masks do not
    // mark: its bit is set by hand in the window that holds it.
    const unsigned char* fin_commentaire = nullptr;
    // The text before q, taken as it stands: the command passed over last,
    // then the run of plain text up to q.
    const auto jusqu_a = [&](const unsigned char* q) {
        if (passee != nullptr) {
            p = laisser(passee);
            passee = nullptr;
        }
        if (q > p)
            passer(p, q);
    };
    const auto marquer_fin = [&](std::uint64_t bits) {
        if (fin_commentaire == nullptr || fin_commentaire < fenetre)
            return bits;
        const auto ecart = static_cast<std::size_t>(fin_commentaire - fenetre);
        return ecart < 64 ? bits | std::uint64_t{1} << ecart : bits;
    };
    masques w = masques_de(masquer_, fenetre, limite);
    std::uint64_t m = w.octets;
    for (;;) {
        const std::uint64_t autres = m & ~w.restent;
        if (autres == 0) {
            if (m != 0)
                passee = fenetre + dernier_bit(m);
            fenetre += 64;
            if (fenetre >= limite)
                break;
            rattraper(copie, fenetre, o);
            w = masques_de(masquer_, fenetre, limite);
            m = marquer_fin(w.octets);
            continue;
        }
        // The bits up to the next other byte, q, and the commands that stay
        // among them.
        const std::uint64_t jusqua = autres ^ (autres - 1);
        const std::uint64_t restent = m & jusqua & w.restent;
        if (restent != 0)
            passee = fenetre + dernier_bit(restent);
        const unsigned char* const q = fenetre + premier_bit(autres);
        if (q >= limite)
            break;
        m &= ~jusqua;
        if (fin_commentaire != nullptr) {
            // In a comment, only a backslash and a brace count, up to the
            // line end, which returns to the text as the comment found it.
            if (q == fin_commentaire) {
                jusqu_a(q);
                mode_ = hors_commentaire_;
                garder_ = garder_hors_commentaire_;
                apres_mot_ = false;
                fin_commentaire = nullptr;
                p = q + 1;
                continue;
            }
            if (*q != '\\' && *q != '{')
                continue;
            // A backslash at the line end is the general path's.
            if (*q == '\\' && q + 1 == fin_commentaire)
                break;
        } else if (*q == '[' || *q == ']') {
            // An optional argument opens where a command or a `}` may take
            // one; inside, only its `]` counts, outside only `[`.
            if ((*q == '[') == crochet_)
                continue;
            jusqu_a(q);
            crochet_ = *q == '[' && garder_;
            garder_ = *q == ']';
            apres_mot_ = false;
            p = q + 1;
            continue;
        } else if (*q == '%') {
            // A comment, when it is not the line that starts .dtx code and
            // its line end lies before limite: it is read as text, but for
            // its line end and the bytes that count only in text.
            const unsigned char avant = q > debut_ ? q[-1] : precedent_;
            constexpr std::string_view tete = "%    \\begin{";
            if (est_fin_de_ligne(avant) && texte_de(q, tete.size()) == tete)
                break;
            const auto reste = static_cast<std::size_t>(limite - q);
            const void* const n = std::memchr(q, '\n', reste);
            const auto* l = n != nullptr ? static_cast<const unsigned char*>(n) : limite;
            const void* const r = std::memchr(q, '\r', static_cast<std::size_t>(l - q));
            l = r != nullptr ? static_cast<const unsigned char*>(r) : l;
            if (l == limite)
                break;
            jusqu_a(q);
            garder_hors_commentaire_ = garder_;
            hors_commentaire_ = mode::texte;
            mode_ = mode::commentaire;
            apres_mot_ = false;
            fin_commentaire = l;
            m = marquer_fin(m);
            p = q + 1;
            continue;
        }
        if (*q == '{') {
            // A brace that opens, the commonest byte after the backslash in
            // real TeX: what it follows says whether it may lose its
            // braces, as the general path reads it.
            jusqu_a(q);
            p = q;
            if (!garder_ && q[1] == '\\')
                break;
            garder_ = false;
            apres_mot_ = false;
            p = q + 1;
            continue;
        }
        if (*q != '\\')
            break;
        // Only a command that ends in a letter right before q leaves
        // anything to it (apres_mot_).
        if (passee != nullptr && est_lettre(q[-1])) {
            p = laisser(passee);
            passee = nullptr;
        }
        const bool apres = apres_mot_;
        if (q > p || passee != nullptr)
            apres_mot_ = false;
        const sortie_courte* forme = &aucune_;
        const std::size_t n = commande_courante(q, &forme);
        if (n == 0) {
            apres_mot_ = apres;
            break;
        }
        passee = nullptr;
        // Stored whether or not there is a form: past o, the bytes are free.
        std::memcpy(o, copie, marge_decodage);
        unsigned char* const ici = o + (q - copie);
        std::memcpy(ici, forme->octets, sizeof forme->octets);
        const bool ecrite = forme->longueur != 0;
        o = ecrite ? ici + forme->longueur : o;
        copie = ecrite ? q + n : copie;
        p = q + n;
        const auto decalage = static_cast<std::size_t>(p - fenetre);
        if (decalage >= 64) {
            fenetre = p;
            rattraper(copie, fenetre, o);
            w = masques_de(masquer_, fenetre, limite);
            m = marquer_fin(w.octets);
        } else {
            m &= ~std::uint64_t{0} << decalage;
        }
    }
    if (passee != nullptr)
        p = laisser(passee);
    // The plain text written past the last command counts as passed.
    if (copie > p) {
        passer(p, copie);
        return copie;
    }
    rattraper(copie, p, o);
    return p;
}

// Math a command at a time, as long as none of them may end it, at least
// portee_commande bytes from fin: what it passes over is copied whole.
// Stops before a `$`, a `%`, \end, \) or \], which traiter_math takes, and
// returns where it stopped, with every byte before it written.
const unsigned char* decodeur_tex::parcourir_math(const unsigned char* p, const unsigned char* fin,
                                                  unsigned char*& o)
{
    if (fin - p <= static_cast<std::ptrdiff_t>(portee_commande))
        return p;
    const unsigned char* const limite = fin - portee_commande;
    const unsigned char* q = p;
    while (q < limite) {
        q = chercher_(q, limite, cibles_);
        if (q == limite || *q != '\\')
            break;
        std::size_t n = 2;
        if (est_lettre(q[1])) {
            n = longueur_mot(q);
            if (n == 4 && q[1] == 'e' && q[2] == 'n' && q[3] == 'd')
                break;
        } else if (q[1] == ')' || q[1] == ']') {
            break;
        }
        q += n;
    }
    o = copier(p, q, o);
    return q;
}

// Verbatim text up to the first byte of its end that may be its end, at
// least portee_commande bytes from fin, copied whole; returns where it
// stopped, with every byte before it written.
const unsigned char* decodeur_tex::parcourir_verbatim(const unsigned char* p,
                                                      const unsigned char* fin, unsigned char*& o)
{
    if (fin - p <= static_cast<std::ptrdiff_t>(portee_commande))
        return p;
    const unsigned char* const limite = fin - portee_commande;
    const std::string_view f = fin_attendue();
    const unsigned char* q = p;
    while (q < limite) {
        q = chercher_(q, limite, cibles_);
        if (q == limite)
            break;
        const unsigned char avant = q > debut_ ? q[-1] : precedent_;
        if (texte_de(q, f.size()) == f && (!fin_en_debut_de_ligne_ || est_fin_de_ligne(avant)))
            break;
        ++q;
    }
    o = copier(p, q, o);
    return q;
}

// What the command that stays at c, the last passed over, leaves, as
// commande_courante decides; the end of it.
const unsigned char* decodeur_tex::laisser(const unsigned char* c)
{
    const bool mot = est_lettre(c[1]);
    const std::size_t n = mot ? longueur_mot(c) : 2;
    const std::size_t f = apres_commande(c, n);
    garder_ = true;
    apres_mot_ = mot && f == n;
    return c + f;
}

// The backslash at q, in text, with portee_commande bytes after it: an
// accent on a letter, \c and a blank before a letter, or a command that
// cannot be a form and changes no mode. Its length, with *forme set to what
// it writes where it is a form, as the general path decides; or 0 for
// anything else.
std::size_t decodeur_tex::commande_courante(const unsigned char* q, const sortie_courte** forme)
{
    const unsigned char suivant = q[1];
    if (est_lettre(suivant)) {
        const std::size_t n = longueur_mot(q);
        if ((mots_a_voir[suivant] >> std::min<std::size_t>(n - 2, 7) & 1) != 0
            || (n == 3 && (q[2] | 0x20) == 'e')) {
            const std::string_view nom = texte_de(q + 1, n - 1);
            if (nom.size() == 1 && suivant == 'c' && !apres_mot_ && q[2] == ' '
                && accentues_[cedille][q[3]].longueur != 0) {
                *forme = &accentues_[cedille][q[3]];
                garder_ = false;
                return 4;
            }
            if (peut_etre_une_forme(nom) || (peut_changer_de_mode(nom) && change_de_mode(q, nom)))
                return 0;
        }
        const std::size_t f = apres_commande(q, n);
        garder_ = true;
        apres_mot_ = f == n;
        return f;
    }
    const unsigned accent = indice_accent(suivant);
    if (accent < cedille) {
        if (tabbing_ && (suivant == '\'' || suivant == '`'))
            return 0;
        // The letter after the blanks that TeX skips before an argument;
        // a brace or a backslash there is the general path's.
        std::size_t j = 2;
        while (j < portee_commande && est_blanc(q[j]))
            ++j;
        if (j == portee_commande || q[j] == '{' || q[j] == '\\')
            return 0;
        const sortie_courte& e = accentues_[accent][q[j]];
        const bool ecrite = !apres_mot_ && e.longueur != 0;
        *forme = ecrite ? &e : *forme;
        garder_ = !ecrite;
        apres_mot_ = false;
        return ecrite ? j + 1 : apres_commande(q, 2);
    }
    if (suivant == '(' || suivant == '[')  // math
        return 0;
    const std::size_t f = apres_commande(q, 2);
    garder_ = true;
    apres_mot_ = false;
    return f;
}

// Whether the control word `nom` at q, in text, with portee_commande bytes
// after it, may start verbatim text, math or a tabbing environment, as
// traiter_commande reads it. Most words of the first letters and lengths
// that peut_changer_de_mode lets through (\emph, \label, \end{itemize})
// do not, and stay on the fast path.
bool decodeur_tex::change_de_mode(const unsigned char* q, std::string_view nom)
{
    if (nom == "begin" || nom == "end") {
        lecture r{q, q + portee_commande};
        std::size_t k = 0;
        const std::string_view environnement = r.environnement(nom.size() + 1, &k);
        return environnement == "tabbing"
               || (nom == "begin" && (est_verbatim(environnement) || est_math(environnement)));
    }
    for (std::string_view m :
         {"verb", "Verb", "lstinline", "url", "path", "mintinline", "detokenize"})
        if (nom == m)
            return true;
    return false;
}

// One byte that matters, at p, and what it starts.
const unsigned char* decodeur_tex::traiter(const unsigned char* p, const unsigned char* fin,
                                           unsigned char*& o)
{
    const unsigned char octet = *p;
    if (octet != '\\')
        apres_mot_ = false;
    switch (mode_) {
    case mode::verb:  // its delimiter, or a line end, which TeX refuses there
        *o++ = octet;
        mode_ = mode::texte;
        garder_ = true;
        return p + 1;
    case mode::environnement: {  // the first byte of its end: its end, or not
        const std::string_view f = fin_attendue();
        const unsigned char avant = p > debut_ ? p[-1] : precedent_;
        if ((fin_en_debut_de_ligne_ && !est_fin_de_ligne(avant))
            || static_cast<std::size_t>(fin - p) < f.size() || texte_de(p, f.size()) != f) {
            *o++ = octet;
            return p + 1;
        }
        std::memcpy(o, p, f.size());
        o += f.size();
        mode_ = mode::texte;
        garder_ = true;
        return p + f.size();
    }
    case mode::math:
        return traiter_math(p, fin, o);
    case mode::detokenize:  // its braces count, a backslash takes the byte after it
        if (octet == '%') {
            *o++ = octet;
            hors_commentaire_ = mode_;
            mode_ = mode::commentaire;
            garder_ = false;
            return p + 1;
        }
        if (octet == '\\') {
            const std::size_t n = fin - p > 1 ? 2 : 1;
            std::memcpy(o, p, n);
            o += n;
            return p + n;
        }
        *o++ = octet;
        profondeur_ = octet == '{' ? profondeur_ + 1 : profondeur_ - 1;
        if (profondeur_ == 0) {
            mode_ = mode::texte;
            garder_ = true;
        }
        return p + 1;
    case mode::commentaire:
        if (est_fin_de_ligne(octet)) {
            *o++ = octet;
            mode_ = hors_commentaire_;
            garder_ = garder_hors_commentaire_;
            return p + 1;
        }
        break;
    case mode::texte:
        if (octet == '%')
            return traiter_pourcent(p, fin, o);
        if (octet == '$') {  // math, to the next `$`, or from `$$` to `$$`
            const std::size_t n = fin - p > 1 && p[1] == '$' ? 2 : 1;
            std::memcpy(o, p, n);
            o += n;
            attendre(texte_de(p, n), {}, {}, mode::math);
            garder_ = false;
            return p + n;
        }
        if (octet == '[' || octet == ']') {
            *o++ = octet;
            crochet_ = octet == '[' && garder_;
            garder_ = octet == ']';
            return p + 1;
        }
        break;
    }
    lecture r{p, fin};
    if (octet == '{') {
        // A group that holds one decoded character and only delimits it
        // loses its braces.
        std::uint16_t code = 0;
        const std::size_t n = garder_ ? 0 : forme(r, 1, &code);
        if (n != 0 && r[n] == '}' && !r.trop_loin) {
            o = ecrire_caractere(code, o);
            garder_ = false;
            return p + n + 1;
        }
        *o++ = octet;
        garder_ = false;
        return p + 1;
    }
    return traiter_commande(r, o);
}

// A backslash: a form, or a command that stays, which may start a verbatim
// text or a tabbing environment.
const unsigned char* decodeur_tex::traiter_commande(lecture& r, unsigned char*& o)
{
    const int suivant = r[1];
    std::size_t n = 2;
    const bool mot = est_lettre(suivant);
    if (mot)
        while (est_lettre(r[n]))
            ++n;
    const std::string_view nom = texte_de(r.debut + 1, n - 1);
    if (suivant == fin_entree || (mode_ == mode::commentaire && est_fin_de_ligne(suivant))) {
        n = 1;
    } else if (!apres_mot_ && (mot ? peut_etre_une_forme(nom) : indice_accent(suivant) < cedille)) {
        std::uint16_t code = 0;
        const std::size_t longueur = forme(r, 0, &code);
        if (longueur != 0 && !r.trop_loin) {
            o = ecrire_caractere(code, o);
            garder_ = false;
            apres_mot_ = false;
            return r.debut + longueur;
        }
        r.trop_loin = false;
    }
    std::size_t fin_commande = n;
    bool ouvre = false;
    if (mot && mode_ == mode::texte && peut_changer_de_mode(nom)) {
        if (nom == "begin" || nom == "end") {
            std::size_t k = 0;
            const std::string_view environnement = r.environnement(n, &k);
            if (environnement == "tabbing") {
                tabbing_ = nom == "begin";
                fin_commande = k;
            }
            if (nom == "begin" && (est_verbatim(environnement) || est_math(environnement))) {
                attendre("\\end{", environnement, "}",
                         est_verbatim(environnement) ? mode::environnement : mode::math);
                fin_commande = k;
                ouvre = true;
            }
        } else if (nom == "verb" || nom == "Verb" || nom == "lstinline" || nom == "url"
                   || nom == "path" || nom == "mintinline") {
            std::size_t j = n;
            if ((nom == "verb" || nom == "Verb") && r[j] == '*')
                ++j;
            // \mintinline[options]{language}, the options optional, then
            // the delimiter.
            if (nom == "mintinline") {
                j = r.apres_blancs(j);
                if (r[j] == '[')
                    j = r.apres_groupe(j, ']');
                j = r[j] == '{' ? r.apres_groupe(j, '}') : portee_commande;
            }
            const int delimiteur = r[j];
            if (delimiteur >= 0 && !est_fin_de_ligne(delimiteur)) {
                mode_ = mode::verb;
                delimiteur_ = static_cast<unsigned char>(delimiteur == '{' ? '}' : delimiteur);
                fin_commande = j + 1;
                ouvre = true;
            }
        } else if (nom == "detokenize") {
            const std::size_t j = r.apres_espaces(n);
            if (r[j] == '{') {
                mode_ = mode::detokenize;
                profondeur_ = 1;
                fin_commande = j + 1;
                ouvre = true;
            }
        }
    } else if (mode_ == mode::texte && (suivant == '(' || suivant == '[')) {
        attendre(suivant == '(' ? "\\)" : "\\]", {}, {}, mode::math);
        ouvre = true;
    }
    // A command that may take an argument: what follows it stays an
    // argument through a star and through the parameters of a definition.
    if (!ouvre && fin_commande == n && n > 1) {
        const std::size_t j = r.apres_blancs(n);
        if (r[j] == '*')
            fin_commande = j + 1;
        while (r[fin_commande] == '#' && r[fin_commande + 1] >= '1' && r[fin_commande + 1] <= '9')
            fin_commande += 2;
    }
    std::memcpy(o, r.debut, marge_decodage);  // most commands are short
    if (fin_commande > marge_decodage)
        std::memcpy(o, r.debut, fin_commande);
    o += fin_commande;
    garder_ = true;
    apres_mot_ = mot && fin_commande == n;
    return r.debut + fin_commande;
}

// A `%` in text: a comment, or, at the start of a line, the line
// `%    \begin{macrocode}` (or macrocode*) of a .dtx file, after which the
// lines are code up to the line that starts with `%    \end{macrocode}`.
const unsigned char* decodeur_tex::traiter_pourcent(const unsigned char* p,
                                                    const unsigned char* fin, unsigned char*& o)
{
    const unsigned char avant = p > debut_ ? p[-1] : precedent_;
    constexpr std::string_view tete = "%    \\begin{";
    if (est_fin_de_ligne(avant) && static_cast<std::size_t>(fin - p) > tete.size()
        && texte_de(p, tete.size()) == tete)
        for (std::string_view nom : {"macrocode", "macrocode*"}) {
            const std::size_t n = tete.size() + nom.size() + 1;
            if (static_cast<std::size_t>(fin - p) >= n
                && texte_de(p + tete.size(), nom.size()) == nom && p[n - 1] == '}') {
                std::memcpy(o, p, n);
                o += n;
                attendre("%    \\end{", nom, "}", mode::environnement);
                fin_en_debut_de_ligne_ = true;
                garder_ = true;
                return p + n;
            }
        }
    *o++ = '%';
    garder_hors_commentaire_ = garder_;
    hors_commentaire_ = mode::texte;
    mode_ = mode::commentaire;
    return p + 1;
}

// A byte that matters in math, where nothing is decoded and no brace
// dropped: a `$`, a comment, or a command (a control symbol such as \$ is
// skipped whole), any of which may end it.
const unsigned char* decodeur_tex::traiter_math(const unsigned char* p, const unsigned char* fin,
                                                unsigned char*& o)
{
    const std::string_view f = fin_attendue();
    const unsigned char octet = *p;
    if (octet == '%') {
        *o++ = octet;
        hors_commentaire_ = mode::math;
        mode_ = mode::commentaire;
        garder_ = false;
        return p + 1;
    }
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
        if (est_lettre(suivant)) {
            n = 2;
            while (est_lettre(r[n]))
                ++n;
            std::size_t k = 0;
            if (texte_de(p + 1, n - 1) == "end" && f.substr(0, 5) == "\\end{"
                && r.environnement(n, &k) == f.substr(5, f.size() - 6)) {
                n = k;
                finie = true;
            }
        } else if (suivant != fin_entree) {
            n = 2;
            finie = (suivant == ')' && f == "\\)") || (suivant == ']' && f == "\\]");
        }
    }
    std::memcpy(o, p, n);
    o += n;
    if (finie) {
        mode_ = mode::texte;
        garder_ = octet == '\\';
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
    const unsigned accent = indice_accent(c);
    if (accent < cedille) {
        // Inside tabbing, \' and \` set tabs.
        if (tabbing_ && (c == '\'' || c == '`'))
            return 0;
        return forme_accent(r, i + 2, accent, code);
    }
    if (!est_lettre(c))
        return 0;
    std::size_t n = i + 2;
    while (est_lettre(r[n]))
        ++n;
    const std::string_view nom = texte_de(r.debut + i + 1, n - i - 1);
    if (nom == "c")
        return forme_accent(r, n, cedille, code);
    if (nom == "a" && tabbing_) {
        // There \a' and \a` are the accents.
        const std::size_t j = r.apres_blancs(n);
        const int a = r[j];
        return a == '\'' || a == '`' ? forme_accent(r, j + 1, indice_accent(a), code) : 0;
    }
    for (std::size_t k = 0; k < nombre_mots_; ++k)
        if (nom == mots_[k].nom) {
            const std::size_t fin = r.fin_de_mot(n);
            if (fin != 0)
                *code = mots_[k].code;
            return fin;
        }
    return 0;
}

// The argument of an accent, at i: a letter, or a letter in braces, or \i
// or {\i}, after the blanks that TeX skips before an argument.
std::size_t decodeur_tex::forme_accent(lecture& r, std::size_t i, unsigned accent,
                                       std::uint16_t* code) const
{
    const std::size_t j = r.apres_blancs(i);
    const int c = r[j];
    int lettre = -1;
    std::size_t fin = 0;
    if (est_lettre(c)) {
        lettre = c;
        fin = j + 1;
    } else if (c == '{' && est_lettre(r[j + 1]) && r[j + 2] == '}') {
        lettre = r[j + 1];
        fin = j + 3;
    } else if (c == '{' && r[j + 1] == '\\' && r[j + 2] == 'i') {
        const std::size_t k = r.apres_blancs(j + 3);
        if (r[k] == '}') {
            lettre = 0;
            fin = k + 1;
        }
    } else if (c == '\\' && r[j + 1] == 'i') {
        fin = r.fin_de_mot(j + 2);
        lettre = fin != 0 ? 0 : -1;
    }
    if (lettre < 0 || lettres_[accent][lettre] == 0)
        return 0;
    *code = lettres_[accent][lettre];
    return fin;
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
