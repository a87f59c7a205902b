// The TeX decoder's fast path: text a window of 64 bytes at a time, math a
// command at a time, and verbatim text up to what may end it, each as long
// as what it meets is what it knows, and at least portee_commande bytes
// from the end of the input. It decides as the general reader
// (lecture_generale_tex.cpp) does, and leaves it everything else.
#include <cstring>

#include "decodage_tex.h"
#include "lecture_tex.h"

namespace {

// The place of the lowest bit set in m, which is not 0.
inline unsigned premier_bit(std::uint64_t m)
{
    return static_cast<unsigned>(__builtin_ctzll(m));
}

// The place of the highest bit set in m, which is not 0.
inline unsigned dernier_bit(std::uint64_t m)
{
    return 63 - static_cast<unsigned>(__builtin_clzll(m));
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

// The bytes that may start what a command takes along (a blank before a
// star, a star, a parameter), a bit each below 64, where they all lie.
constexpr std::uint64_t faire_debuts_emportes()
{
    std::uint64_t bits = 0;
    for (unsigned c = 0; c < 64; ++c)
        if (est_blanc(static_cast<int>(c)) || c == '*' || c == '#')
            bits |= std::uint64_t{1} << c;
    return bits;
}

constexpr std::uint64_t debuts_emportes = faire_debuts_emportes();

// Past a command that stays, at q and n bytes long, and what it takes
// along, as the general reader reads it within portee_commande. Most
// commands are followed by none of it, which one test of a bit tells.
inline std::size_t apres_commande(const unsigned char* q, std::size_t n)
{
    if (q[n] >= 64 || ((debuts_emportes >> q[n]) & 1) == 0)
        return n;
    return apres_etoile_et_parametres(
        [q](std::size_t i) { return i < portee_commande ? int{q[i]} : -1; }, n);
}

// The number of ASCII letters that start the 8 bytes at p, 8 where all are.
inline std::size_t lettres_en_tete(const unsigned char* p)
{
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    constexpr std::uint64_t uns = 0x0101010101010101u;
    std::uint64_t mot;
    std::memcpy(&mot, p, 8);
    // A byte and its capital alike, then a-z found by two sums that no
    // byte's carry leaves: the byte is at least a and not past z.
    const std::uint64_t x = (mot | uns * 0x20) & uns * 0x7F;
    const std::uint64_t lettres = (x + uns * 0x1F) & ~(x + uns * 0x05) & ~mot & uns * 0x80;
    const std::uint64_t autres = ~lettres & uns * 0x80;
    return autres == 0 ? 8 : premier_bit(autres) / 8;
#else
    std::size_t n = 0;
    while (n < 8 && est_lettre_ascii(p[n]))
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
        while (n < portee_commande && est_lettre_ascii(q[n]))
            ++n;
    return n;
}

// The length of the control word at q, or 0 where it is \end. Rare in
// math, and kept out of the loop that looks for its end.
[[gnu::noinline]] std::size_t longueur_sauf_fin(const unsigned char* q)
{
    const std::size_t n = longueur_mot(q);
    return octets(q + 1, n - 1) == nom_de_fin ? 0 : n;
}

// The first stage of the window at fenetre, where no byte at limite or past
// it is marked: the general reader takes those.
inline reperes reperes_coupes(repereur reperer, const unsigned char* fenetre,
                              const unsigned char* limite, std::uint64_t& echappe)
{
    reperes w = reperer(fenetre, echappe);
    const std::ptrdiff_t avant_limite = limite - fenetre;
    if (avant_limite < 64) {
        const std::uint64_t avant = avant_limite > 0 ? (std::uint64_t{1} << avant_limite) - 1 : 0;
        w.a_lire &= avant;
        w.restent &= avant;
    }
    return w;
}

}  // namespace

// Where parcourir is in the text.
struct decodeur_tex::parcours {
    // Past the bytes whose effect on the decoder's flags is taken.
    const unsigned char* p;
    // What is written stops at copie, which never lags 64 bytes behind the
    // window: a form is written after one store of what precedes it.
    const unsigned char* copie;
    const unsigned char* fenetre;
    const unsigned char* limite;
    // Where the next bytes are written, kept here rather than through the
    // caller's reference, so that it stays in a register.
    unsigned char* o;
    // The last command passed over since p, if any: p is past the commands
    // taken one by one, and this one follows them.
    const unsigned char* passee = nullptr;
    // Inside a comment, the line end that ends it, which is none of the
    // bytes to read: its bit is set by hand in the window that holds it.
    const unsigned char* fin_commentaire = nullptr;
    // The bits of the window still to be taken: the bytes that the fast
    // path reads, and the commands and braces that stay, passed over.
    std::uint64_t autres = 0;
    std::uint64_t restent = 0;
    // Whether the first byte after the window is escaped, for the first
    // stage of the next (octets_echappes).
    std::uint64_t echappe = 0;

    std::uint64_t marquer_fin(std::uint64_t bits) const
    {
        if (fin_commentaire == nullptr || fin_commentaire < fenetre)
            return bits;
        const auto ecart = static_cast<std::size_t>(fin_commentaire - fenetre);
        return ecart < 64 ? bits | std::uint64_t{1} << ecart : bits;
    }

    // Whether the first stage found the command at c, in the window or right
    // after it, to stay.
    bool reste(const unsigned char* c) const
    {
        const auto i = static_cast<std::size_t>(c - fenetre);
        return i < 64 && ((restent >> i) & 1) != 0;
    }

    // Moves the window to f, which starts a command or plain text, with
    // what lies before it written.
    void placer(repereur reperer, const unsigned char* f)
    {
        fenetre = f;
        rattraper(copie, fenetre, o);
        echappe = 0;
        reperer_fenetre(reperer);
    }

    // Moves the window to the next 64 bytes, whose marks are suivante, with
    // what lies before them written: copie lies in the window left, and one
    // store writes it.
    void avancer(const reperes& suivante)
    {
        fenetre += 64;
        std::memcpy(o, copie, marge_decodage);
        o += fenetre - copie;
        copie = fenetre;
        prendre_reperes(suivante);
    }

    // Drops the bits of the window before its byte i.
    void oublier_avant(std::size_t i)
    {
        autres &= ~std::uint64_t{0} << i;
        restent &= ~std::uint64_t{0} << i;
    }

    // The bits of the window at fenetre, a comment's line end among them.
    void reperer_fenetre(repereur reperer)
    {
        prendre_reperes(reperes_coupes(reperer, fenetre, limite, echappe));
    }

    void prendre_reperes(const reperes& w)
    {
        autres = marquer_fin(w.a_lire);
        restent = w.restent;
    }
};

// Text a window at a time, as long as each byte that matters is a backslash
// that commande_courante knows, a brace, a bracket, a comment that ends
// before limite or what opens math or verbatim text, which is read on from
// there, the window placed again where text comes back (lire_math,
// lire_verbatim): what lies between the forms is copied as it stands, in
// whole stores, and the commands that stay are part of it. Those that the
// first stage finds to stay (reperes::restent) are passed over together:
// only the last before another byte counts, and only where that byte is
// told by what it follows. Stops before anything else, which the general
// reader takes, and returns where it stopped, with every byte before it
// written. Everything it calls is inlined (flatten), the loop's state kept
// in registers.
[[gnu::flatten]] const unsigned char*
decodeur_tex::parcourir(const unsigned char* p, const unsigned char* fin, unsigned char*& o)
{
    if (fin - p < static_cast<std::ptrdiff_t>(portee_commande + marge_decodage))
        return p;
    parcours s{p, p, p, fin - portee_commande, o};
    if (!reprendre(s)) {
        o = s.o;
        return s.p;
    }
    for (;;) {
        if (s.autres == 0) {
            if (s.restent != 0)
                s.passee = s.fenetre + dernier_bit(s.restent);
            // The next window, whose marks need no cut where it ends before
            // limite.
            const std::ptrdiff_t devant = s.limite - s.fenetre;
            if (devant > 128)
                s.avancer(reperer_(s.fenetre + 64, s.echappe));
            else if (devant > 64)
                s.avancer(reperes_coupes(reperer_, s.fenetre + 64, s.limite, s.echappe));
            else
                break;
            continue;
        }
        // The bits up to the next other byte, q, and the commands that stay
        // among them.
        const std::uint64_t jusqua = s.autres ^ (s.autres - 1);
        const std::uint64_t restent = s.restent & jusqua;
        if (restent != 0)
            s.passee = s.fenetre + dernier_bit(restent);
        const unsigned char* const q = s.fenetre + premier_bit(s.autres);
        s.autres &= s.autres - 1;
        s.restent &= ~jusqua;
        if (!prendre(s, q))
            break;
    }
    const unsigned char* const fin_parcours = finir_parcours(s);
    o = s.o;
    return fin_parcours;
}

// The mode that the block before or the general reader left, taken up at
// s.p: text, math, verbatim environments, and comments in text or in math
// that end before limite. Whether the fast path goes on; where it does not,
// s.p is where it stopped, with everything before written.
inline bool decodeur_tex::reprendre(parcours& s)
{
    switch (mode_) {
    case mode::texte:
        s.reperer_fenetre(reperer_);
        return true;
    case mode::math:
        return lire_math(s);
    case mode::environnement:
        return lire_verbatim(s);
    case mode::commentaire:
        if (hors_commentaire_ == mode::texte || hors_commentaire_ == mode::math)
            return lire_commentaire(s);
        return false;
    default:
        return false;
    }
}

// A comment from s.p, up to its line end where it lies before limite, read
// as one in text; whether it does.
inline bool decodeur_tex::lire_commentaire(parcours& s)
{
    const cibles fins = {{'\n', '\r', '\r', '\r', '\r'}};
    const unsigned char* const l = prochaine_cible(s.p, s.limite, fins);
    if (l == s.limite)
        return false;
    s.fin_commentaire = l;
    s.placer(reperer_, s.p);
    return true;
}

// The byte that matters at q: whether the fast path goes on past it.
inline bool decodeur_tex::prendre(parcours& s, const unsigned char* q)
{
    if (s.fin_commentaire != nullptr) {
        // In a comment, only a backslash and a brace count, up to the
        // line end.
        if (q == s.fin_commentaire) {
            quitter_commentaire(s, q);
            return mode_ != mode::math || lire_math(s);
        }
        if (*q != '\\' && *q != '{')
            return true;
        // A backslash at the line end is the general reader's.
        if (*q == '\\' && q + 1 == s.fin_commentaire)
            return false;
    } else if (*q == '[' || *q == ']') {
        return prendre_crochet(s, q);
    } else if (*q == '%') {
        return prendre_pourcent(s, q);
    } else if (*q == '$') {
        return prendre_dollar(s, q);
    }
    if (*q == '{')
        return prendre_accolade(s, q);
    if (*q != '\\' || !prendre_commande(s, q))
        return false;
    // \( \[ and the environments of math open it, and those of verbatim
    // text theirs.
    if (mode_ == mode::math)
        return lire_math(s);
    return mode_ != mode::environnement || lire_verbatim(s);
}

// A `$` in text, which opens math as the general reader opens it
// (ouvrir_math), after the text before it, as its block loop passes it.
inline bool decodeur_tex::prendre_dollar(parcours& s, const unsigned char* q)
{
    if (chercher_math_ == nullptr)
        return false;
    prendre_texte_avant(s, q);
    rattraper(s.copie, q, s.o);
    apres_mot_ = false;
    s.p = ouvrir_math(q, s.limite + portee_commande, s.o);
    s.copie = s.p;
    return lire_math(s);
}

// Math from s.p, at least portee_commande bytes from the end of the block:
// what may end it, as fin_possible_de_math finds it, taken by the general
// reader, the rest copied whole. Back in text, the window is placed
// where math ended; else (a comment in it, or limite reached) the fast path
// stops there, with everything before written.
[[gnu::noinline]] bool decodeur_tex::lire_math(parcours& s)
{
    if (chercher_math_ == nullptr)
        return false;
    rattraper(s.copie, s.p, s.o);
    const unsigned char* p = s.p;
    const unsigned char* const fin = s.limite + portee_commande;
    while (p < s.limite) {
        if (mode_ == mode::math) {
            const unsigned char* const q = fin_possible_de_math(p, s.limite);
            s.o = copier(p, q, s.o);
            p = q < s.limite ? traiter(q, fin, s.o) : q;
            continue;
        }
        if (mode_ != mode::commentaire)
            break;
        // A comment in math that holds no backslash and no brace, as most
        // do, is copied to its line end, as the block loop copies it.
        const unsigned char* const q = prochaine_cible(p, s.limite, cibles_du_commentaire);
        if (q == s.limite || !est_fin_de_ligne(*q))
            break;
        s.o = copier_seulement(p, q, s.o);
        p = traiter(q, fin, s.o);
    }
    s.p = p;
    s.copie = p;
    // The others are read as one in text up to their line end, where math
    // goes on.
    if (mode_ == mode::commentaire)
        return p < s.limite && lire_commentaire(s);
    if (mode_ != mode::texte)
        return false;
    s.placer(reperer_, p);
    return true;
}

// A verbatim environment from s.p, at least portee_commande bytes from the
// end of the block: what may be its end, as fin_possible_de_verbatim finds
// it, taken by the general reader, the rest copied whole. Back in
// text, the window is placed after its end; else the fast path stops at
// limite, with everything before written.
[[gnu::noinline]] bool decodeur_tex::lire_verbatim(parcours& s)
{
    rattraper(s.copie, s.p, s.o);
    const unsigned char* p = s.p;
    const unsigned char* const fin = s.limite + portee_commande;
    choisir_cibles();
    while (mode_ == mode::environnement && p < s.limite) {
        const unsigned char* const q = fin_possible_de_verbatim(p, s.limite);
        s.o = copier(p, q, s.o);
        p = q < s.limite ? traiter(q, fin, s.o) : q;
    }
    s.p = p;
    s.copie = p;
    if (mode_ != mode::texte)
        return false;
    s.placer(reperer_, p);
    return true;
}

// The command or brace passed over last before q, if any, taken. No
// command that stays ends in `}`: one right before q is text, which alone
// says what the text leaves, and the command need not be read; but it
// still ends the escapers' plain text, as any command that stays does.
inline void decodeur_tex::prendre_passee(parcours& s, const unsigned char* q)
{
    if (s.passee == nullptr)
        return;
    if (q[-1] == '}') {
        texte_simple_ = false;
        s.p = q - 1;
    } else {
        s.p = laisser(s.passee);
    }
    s.passee = nullptr;
}

// The text before q, taken as it stands: the command passed over last,
// then the run of plain text up to q.
inline void decodeur_tex::prendre_texte_avant(parcours& s, const unsigned char* q)
{
    prendre_passee(s, q);
    if (q > s.p)
        passer(s.p, q);
}

// The line end at q that ends a comment, which returns to the text as the
// comment found it.
inline void decodeur_tex::quitter_commentaire(parcours& s, const unsigned char* q)
{
    // What the comment's text leaves is dropped: only a command or a brace
    // passed over in it counts, which TeX starts.
    if (s.passee != nullptr) {
        texte_simple_ = false;
        s.passee = nullptr;
    }
    sortir_du_commentaire();
    s.fin_commentaire = nullptr;
    s.p = q + 1;
}

// An optional argument opens where a command or a `}` may take one; inside,
// only its `]` counts, outside only `[`.
inline bool decodeur_tex::prendre_crochet(parcours& s, const unsigned char* q)
{
    if ((*q == '[') == crochet_)
        return true;
    const bool apres_preneur = *q == '[' && preneur_avant(s, q);
    if (*q == ']' && s.passee != nullptr) {
        texte_simple_ = false;
        s.passee = nullptr;
    }
    passer_crochet(*q, apres_preneur);
    s.p = q + 1;
    return true;
}

// A character written at q, which goes on from what the text before it
// leaves: as prendre_texte_avant and poser_caractere decide, reading of
// that text only whether a taker, or the word glued to the character that
// follows one, stands before it.
inline void decodeur_tex::caractere_apres_texte(parcours& s, const unsigned char* q)
{
    prendre_passee(s, q);
    if (q == s.p) {
        poser_caractere(suit_un_preneur());
        return;
    }
    const unsigned char* k = q;
    while (k > s.p && (est_blanc(k[-1]) || est_fin_de_ligne(k[-1])))
        --k;
    const devant avant_run = devant_;
    bool pris = false;
    if (k == s.p) {
        pris = avant_run.sorte == avant_groupe::preneur;
    } else if (k[-1] == '}' || prend_un_argument(k[-1])) {
        pris = true;
    } else if (k == q && (est_lettre_ascii(k[-1]) || k[-1] >= 0x80 || est_de_nom(k[-1]))) {
        // Letters, or the rest of a name that holds @, _ or :, which
        // lire_devant reads alike before the character.
        const unsigned char* m = k;
        while (m > s.p && (est_lettre_ascii(m[-1]) || m[-1] >= 0x80 || est_de_nom(m[-1])))
            --m;
        const unsigned char* b = m;
        while (b > s.p && (est_blanc(b[-1]) || est_fin_de_ligne(b[-1])))
            --b;
        if (b > s.p)
            pris = prend_un_argument(b[-1]);
        else
            pris = avant_run.sorte == avant_groupe::preneur
                   || (b == m && avant_run.sorte == avant_groupe::pris && !avant_run.blancs
                       && !avant_run.chiffres);
    }
    poser_caractere(pris);
}

// Whether a taker stands before q, as prendre_texte_avant and passer would
// leave it, with the command passed over last taken: the one thing that an
// optional argument's bracket asks of the text before it.
inline bool decodeur_tex::preneur_avant(parcours& s, const unsigned char* q)
{
    prendre_passee(s, q);
    const unsigned char* k = q;
    while (k > s.p && (est_blanc(k[-1]) || est_fin_de_ligne(k[-1])))
        --k;
    if (k == s.p)
        return devant_.sorte == avant_groupe::preneur;
    return prend_un_argument(k[-1]);
}

// A comment, when it is not the line that starts .dtx code and its line
// end lies before limite: it is read as text, but for its line end and the
// bytes that count only in text.
inline bool decodeur_tex::prendre_pourcent(parcours& s, const unsigned char* q)
{
    if (est_fin_de_ligne(avant(q)) && octets(q, tete_de_code.size()) == tete_de_code)
        return prendre_code(s, q);
    // Many a `%` ends its line, and needs no search.
    const cibles fins = {{'\n', '\r', '\r', '\r', '\r'}};
    const unsigned char* const l = prochaine_cible(q + 1, s.limite, fins);
    if (l == s.limite)
        return false;
    prendre_texte_avant(s, q);
    commenter(mode::texte);
    s.fin_commentaire = l;
    s.autres = s.marquer_fin(s.autres);
    s.p = q + 1;
    return true;
}

// The `%` at q that starts a line as the code of a .dtx file does, read by
// the general reader's own rule (traiter_pourcent) after the text before
// it: the code is read on to its end; a comment after all is left to the
// general reader, with everything before it written.
[[gnu::noinline]] bool decodeur_tex::prendre_code(parcours& s, const unsigned char* q)
{
    prendre_texte_avant(s, q);
    rattraper(s.copie, q, s.o);
    apres_mot_ = false;
    s.p = traiter_pourcent(q, s.limite + portee_commande, s.o);
    s.copie = s.p;
    return mode_ == mode::environnement && lire_verbatim(s);
}

// A brace that opens, the commonest byte after the backslash in real TeX:
// what it follows says whether it may lose its braces or be left as
// written, as the general reader decides (lire_accolade).
inline bool decodeur_tex::prendre_accolade(parcours& s, const unsigned char* q)
{
    // A command that the first stage found to stay is no form; and where no form
    // follows, what the text before leaves does not count.
    if (q[1] == '\\' && !s.reste(q + 1) && peut_commencer_une_forme(q + 1)) {
        prendre_texte_avant(s, q);
        s.p = q;
        const bool decide = texte_simple_ || devant_.sorte == avant_groupe::signe
                            || devant_.sorte == avant_groupe::mot
                            || (devant_.sorte == avant_groupe::accolade && !devant_.blancs);
        if (decide) {
            prendre_groupe(s, q);
            return true;
        }
    }
    s.passee = nullptr;
    ouvrir_groupe();
    s.p = q + 1;
    return true;
}

// The brace at q, with the text before it taken, read by the general
// reader's rule, and what it writes written.
void decodeur_tex::prendre_groupe(parcours& s, const unsigned char* q)
{
    lecture r{q, s.limite + portee_commande};
    std::size_t n = 0;
    std::uint16_t code = 0;
    sortie_courte ecrite = {};
    switch (lire_accolade(r, &n, &code)) {
    case accolade_lue::gardee:
        garder_le_groupe();
        break;
    case accolade_lue::perdue:
        ecrite.longueur =
            static_cast<unsigned char>(ecrire_caractere(code, ecrite.octets) - ecrite.octets);
        poser_caractere(suit_un_preneur());
        break;
    case accolade_lue::seule:
        ouvrir_groupe();
        break;
    }
    aller_apres(s, q, n, ecrite);
}

// Past what starts at q and is n bytes long, which writes `ecrite`: the
// bits of the window before its end dropped, or the window placed there.
inline void decodeur_tex::aller_apres(parcours& s, const unsigned char* q, std::size_t n,
                                      const sortie_courte& ecrite)
{
    ecrire_forme_courte(s, q, n, ecrite);
    s.p = q + n;
    const auto decalage = static_cast<std::size_t>(s.p - s.fenetre);
    if (decalage >= 64)
        s.placer(reperer_, s.p);
    else
        s.oublier_avant(decalage);
}

// The backslash at q.
inline bool decodeur_tex::prendre_commande(parcours& s, const unsigned char* q)
{
    // Only a command that ends in a letter right before q leaves anything
    // to it (apres_mot_).
    if (s.passee != nullptr && est_lettre_ascii(q[-1])) {
        s.p = laisser(s.passee);
        s.passee = nullptr;
    }
    const bool apres = apres_mot_;
    if (q > s.p || s.passee != nullptr)
        apres_mot_ = false;
    sortie_courte forme = {};
    const std::size_t n = commande_courante(q, s.limite, forme);
    if (n == 0) {
        apres_mot_ = apres;
        return false;
    }
    if (forme.longueur != 0)
        caractere_apres_texte(s, q);
    s.passee = nullptr;
    aller_apres(s, q, n, forme);
    return true;
}

// The command at q, n bytes long, and the form it is, which writes nothing
// where it is none: most commands are none, and stay in what is copied.
inline void decodeur_tex::ecrire_forme_courte(parcours& s, const unsigned char* q, std::size_t n,
                                              const sortie_courte& forme)
{
    if (forme.longueur == 0)
        return;
    std::memcpy(s.o, s.copie, marge_decodage);
    unsigned char* const ici = s.o + (q - s.copie);
    std::memcpy(ici, forme.octets, sizeof forme.octets);
    s.o = ici + forme.longueur;
    s.copie = q + n;
}

// Where the fast path stops: the command passed over last taken, and
// everything before written.
inline const unsigned char* decodeur_tex::finir_parcours(parcours& s)
{
    if (s.passee != nullptr)
        s.p = laisser(s.passee);
    // The plain text written past the last command counts as passed.
    if (s.copie > s.p) {
        passer(s.p, s.copie);
        return s.copie;
    }
    rattraper(s.copie, s.p, s.o);
    return s.p;
}

// The first byte from p, at the start of a command or of plain text, that
// may end math, as the kernel's search finds them, past the control words
// that only start as \end does (\epsilon, \endgroup); or limite, or the
// end of a word that reaches past it.
inline const unsigned char* decodeur_tex::fin_possible_de_math(const unsigned char* p,
                                                               const unsigned char* limite)
{
    const unsigned char* q = chercher_math_(p, limite);
    while (q < limite && *q == '\\' && q[1] == nom_de_fin[0]) {
        const std::size_t n = longueur_sauf_fin(q);
        if (n == 0)
            break;
        q += n;
        if (q < limite)
            q = chercher_math_(q, limite);
    }
    return q;
}

// The first byte from p of what may end the verbatim environment, its end
// whole where it stands; or limite. The search stops at cibles_, its first
// byte.
inline const unsigned char* decodeur_tex::fin_possible_de_verbatim(const unsigned char* p,
                                                                   const unsigned char* limite)
{
    const std::string_view f = fin_attendue();
    const unsigned char* q = p;
    while (q < limite) {
        q = chercher_(q, limite, cibles_);
        if (q == limite)
            break;
        // The end's second byte (all ends have one) rules out most first.
        if (q[1] == static_cast<unsigned char>(f[1]) && octets(q, f.size()) == f
            && (!fin_en_debut_de_ligne_ || est_fin_de_ligne(avant(q))))
            break;
        ++q;
    }
    return q;
}

// What the command or the brace that stays at c, the last passed over,
// leaves, as commande_courante and prendre_accolade decide; the end of it.
const unsigned char* decodeur_tex::laisser(const unsigned char* c)
{
    if (*c == '{') {
        ouvrir_groupe();
        return c + 1;
    }
    const bool mot = est_lettre_ascii(c[1]);
    const std::size_t n = mot ? longueur_mot(c) : 2;
    const std::size_t f = apres_commande(c, n);
    rester(mot && f == n);
    return c + f;
}

// The backslash at q, in text, with portee_commande bytes after it: a form,
// read by the general reader's own rule (forme), \verb and its kin with
// their verbatim text where it ends before limite, or a command that
// changes no mode. Its length, with `forme` set to what it writes where it
// is a form; or 0 for anything else.
std::size_t decodeur_tex::commande_courante(const unsigned char* q, const unsigned char* limite,
                                            sortie_courte& forme)
{
    return est_lettre_ascii(q[1]) ? mot_courant(q, limite, forme)
                                  : symbole_courant(q, limite, forme);
}

// The form at q, where a command that may be one stands and no control
// word ends right before it, as the general reader reads it, within
// portee_commande bytes: its length, with `ecrite` set to what it writes;
// or 0 where it is none.
std::size_t decodeur_tex::forme_courante(const unsigned char* q, const unsigned char* limite,
                                         sortie_courte& ecrite)
{
    if (apres_mot_)
        return 0;
    lecture r{q, limite + portee_commande};
    std::uint16_t code = 0;
    const std::size_t n = forme(r, 0, &code);
    if (n == 0 || r.trop_loin)
        return 0;
    ecrite.longueur =
        static_cast<unsigned char>(ecrire_caractere(code, ecrite.octets) - ecrite.octets);
    return n;
}

// A control word at q.
std::size_t decodeur_tex::mot_courant(const unsigned char* q, const unsigned char* limite,
                                      sortie_courte& forme)
{
    const std::size_t n = longueur_mot(q);
    const commande_connue* connue = mot_connu_en_memoire(octets(q + 1, n - 1));
    if (connue != nullptr) {
        if (peut_etre_une_forme(connue->sorte)) {
            const std::size_t longueur = forme_courante(q, limite, forme);
            if (longueur != 0)
                return longueur;
        }
        const bool verb = connue->sorte >= role::verb && connue->sorte <= role::mintinline;
        if (verb && mode_ == mode::texte)
            return verbatim_court(q, n, *connue, limite);
        if (connue->sorte == role::litteral && mode_ == mode::texte)
            return arguments_courts(q, n, *connue, limite);
        // In a comment, none changes the mode: each stays.
        if (mode_ == mode::texte && peut_changer_de_mode(connue->sorte)
            && change_de_mode(q, *connue))
            return modes_courants(q, n, connue, connue->sorte, limite);
    }
    const std::size_t f = apres_commande(q, n);
    rester(f == n);
    return f;
}

// A control symbol at q.
std::size_t decodeur_tex::symbole_courant(const unsigned char* q, const unsigned char* limite,
                                          sortie_courte& forme)
{
    const unsigned char suivant = q[1];
    if (indice_accent(suivant) < accents_symboles) {
        const std::size_t longueur = forme_courante(q, limite, forme);
        if (longueur != 0)
            return longueur;
    }
    if (mode_ == mode::texte && peut_changer_de_mode(role_du_symbole(suivant)))
        return modes_courants(q, 2, nullptr, role_du_symbole(suivant), limite);
    const std::size_t f = apres_commande(q, 2);
    rester(false);
    return f;
}

// The command c of role sorte at q, n bytes long, which changes the mode
// in text: where it opens math or verbatim text, or opens or closes
// tabbing, opened by the general reader's own rule (ouvrir) and left as
// written, its length; else 0.
std::size_t decodeur_tex::modes_courants(const unsigned char* q, std::size_t n,
                                         const commande_connue* c, role sorte,
                                         const unsigned char* limite)
{
    const bool environnement = sorte == role::debut || sorte == role::fin;
    if (!environnement && sorte != role::math)
        return 0;
    const effet e =
        environnement ? effet_environnement(sorte, environnement_de(q, n)) : effet::math;
    if (e == effet::math && chercher_math_ == nullptr)
        return 0;
    lecture r{q, limite + portee_commande};
    const std::size_t f = ouvrir(r, c, sorte, n);
    if (f != 0)
        rester(false);
    return f;
}

// \verb or one of its kin, c, at q, n bytes long, in text, and its
// verbatim text up to its delimiter or a line end, before limite: opened by
// the general reader's own rule (ouvrir), and closed as it closes it
// (finir_verb). Its length; or 0, with the mode as it was, where it has no
// delimiter or its text reaches limite.
std::size_t decodeur_tex::verbatim_court(const unsigned char* q, std::size_t n,
                                         const commande_connue& c, const unsigned char* limite)
{
    lecture r{q, limite + portee_commande};
    const std::size_t debut = ouvrir(r, &c, c.sorte, n);
    if (debut == 0)
        return 0;
    // The first stage reads a backslash as the start of a command, which
    // would take the byte after a delimiter that is one: the general reader
    // takes that text.
    const cibles fins = {{delimiteur_, '\n', '\r', '\r', '\r'}};
    const unsigned char* const fin =
        delimiteur_ == '\\' ? limite : chercher_(q + debut, limite, fins);
    if (fin >= limite) {
        mode_ = mode::texte;
        return 0;
    }
    rester(false);
    reprendre_le_texte();
    return static_cast<std::size_t>(fin + 1 - q);
}

namespace {

// The bytes that count in an argument left as written, in a table by byte.
struct octets_d_argument {
    bool arrete[256];
};

constexpr octets_d_argument faire_octets_d_argument()
{
    octets_d_argument t{};
    for (unsigned char c : {'{', '}', '\\', '\n', '\r'})
        t.arrete[c] = true;
    return t;
}

constexpr octets_d_argument octets_d_argument_ = faire_octets_d_argument();

inline bool arrete_un_argument(unsigned char c)
{
    return octets_d_argument_.arrete[c];
}

constexpr cibles arrets_d_argument = {{'{', '}', '\\', '\n', '\r'}};

}  // namespace

// A command whose arguments stay as written (\index and the like), c, at q,
// n bytes long, in text: opened by the general reader's own rule (ouvrir),
// then its arguments in braces, after each other, each on one line, before
// limite, as traiter_detokenize and entre_arguments read them. Its length
// with them; or 0, with the mode as it was, for anything else.
std::size_t decodeur_tex::arguments_courts(const unsigned char* q, std::size_t n,
                                           const commande_connue& c, const unsigned char* limite)
{
    lecture r{q, limite + portee_commande};
    const std::size_t debut = ouvrir(r, &c, c.sorte, n);
    if (debut == 0)
        return 0;
    // A name after it, unbraced, which stays with it.
    if (mode_ != mode::detokenize) {
        rester(false);
        return debut;
    }
    const std::size_t longueur = longueur_des_arguments(q, debut, limite);
    finir_les_arguments();
    if (longueur != 0)
        rester(false);
    return longueur;
}

// The arguments opened by ouvrir_detokenize, from the first's brace that
// ends at debut, and the arguments_restants_ after it, each right after
// the one before: their end; or 0 where one reaches limite or a line end,
// or blanks or a comment follow one.
std::size_t decodeur_tex::longueur_des_arguments(const unsigned char* q, std::size_t debut,
                                                 const unsigned char* limite) const
{
    const unsigned char* c = q + debut - 1;
    for (std::size_t k = 0; k <= arguments_restants_; ++k) {
        if (c >= limite)
            return 0;
        if (*c != '{') {
            // Past the first, any byte but these ends them.
            if (est_blanc(*c) || est_fin_de_ligne(*c) || *c == '%')
                return 0;
            break;
        }
        std::size_t profondeur = 0;
        do {
            // Most arguments hold a command or a group, which the search
            // passes over faster than a byte at a time.
            if (c + 1 < limite && !arrete_un_argument(*c))
                c = chercher_(c, limite - 1, arrets_d_argument);
            if (c + 1 >= limite || est_fin_de_ligne(*c))
                return 0;
            if (*c == '\\') {
                c += 2;
                continue;
            }
            profondeur = *c == '{' ? profondeur + 1 : profondeur - 1;
            ++c;
        } while (profondeur != 0);
    }
    return static_cast<std::size_t>(c - q);
}

// Whether the command at q, a backslash, may be a form, as forme reads it:
// an accent, or a word of the list that may write a character.
bool decodeur_tex::peut_commencer_une_forme(const unsigned char* q)
{
    if (!est_lettre_ascii(q[1]))
        return indice_accent(q[1]) < accents_symboles;
    const std::size_t n = longueur_mot(q);
    const commande_connue* connue = mot_connu_en_memoire(octets(q + 1, n - 1));
    return connue != nullptr && peut_etre_une_forme(connue->sorte);
}

// Whether the control word c at q, in text, with portee_commande bytes
// after it, may start verbatim text, math or a tabbing environment, as
// traiter_commande reads it. Most \begin and \end (\end{itemize}) do not,
// and stay on the fast path.
bool decodeur_tex::change_de_mode(const unsigned char* q, const commande_connue& c)
{
    if (c.sorte != role::debut && c.sorte != role::fin)
        return true;
    // Most \end name their environment right after it, and only tabbing's
    // changes anything.
    const std::size_t accolade = c.nom.size() + 1;
    if (c.sorte == role::fin && q[accolade] == '{' && q[accolade + 1] != nom_tabbing[0])
        return false;
    return effet_environnement(c.sorte, environnement_de(q, accolade)) != effet::aucun;
}

// The name of the environment after the control word at q, which ends at
// i, as lecture::environnement reads it: most are letters right after the
// brace, read a word at a time.
std::string_view decodeur_tex::environnement_de(const unsigned char* q, std::size_t i)
{
    if (q[i] == '{') {
        const std::size_t n = longueur_mot(q + i);
        if (i + n < portee_commande && q[i + n] == '}')
            return octets(q + i + 1, n - 1);
    }
    lecture r{q, q + portee_commande};
    std::size_t k = 0;
    return r.environnement(i, &k);
}
