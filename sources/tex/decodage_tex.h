// TeX accent commands back into characters, in UTF-8 or in Latin-1: the
// fifteen characters and every letter that LaTeX reads back as a form
// (lettres_tex.h; into Latin-1, those it has) in every form that TeX reads
// as that character, wherever writing the character instead means the same
// to TeX. Every other byte passes
// through unchanged. The decoder streams: what it carries from one block to
// the next is a handful of flags, the end of the verbatim text or math it is
// in, and at most portee_commande bytes.
//
// The words that the decoder's comments use in a sense of their own:
//   form          the bytes that TeX reads as one character (\'e, {\'e},
//                 \c c, \pounds{}), which the decoder writes as that
//                 character;
//   stays         is left as written: a command that stays is no form, or
//                 one that must not be decoded where it stands, and it
//                 ends what came before it;
//   matters       a byte that matters is one that may change the output
//                 or the mode (a backslash, a brace, `%`, `$`, a bracket),
//                 which the reader stops at: the others are copied;
//   takes along   what still belongs to a command that stays: a star after
//                 blanks and the parameters #1 to #9 of a definition, so
//                 that what follows them may be its argument;
//   taker         what may take the group after it as an argument: a
//                 command that stays, `}`, `]`, `)`, `>` or `#`;
//   kin           the commands of the same role in vocabulaire_tex: \verb
//                 and its kin (\Verb, \lstinline, \url, \path,
//                 \mintinline), \newcommand and its kin;
//   escaped       a byte that the backslash before it takes into a control
//                 symbol, which TeX does not read as itself;
//   first stage   the marks of a window of 64 bytes of text (reperage.h):
//                 the bytes that matter, no escaped one among them, and the
//                 commands that stay, which the fast path reads.
#ifndef DECODAGE_TEX_H
#define DECODAGE_TEX_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "marges.h"
#include "reperage.h"
#include "sens.h"
#include "vocabulaire_tex.h"

// The most bytes looked at to recognise one command. A command that reaches
// further (a long run of spaces inside it) is left as it stands.
constexpr std::size_t portee_commande = 128;

class decodeur_tex {
  public:
    // With a repereur, text is decoded a window of 64 bytes at a time where
    // it holds only the common forms and commands, at the bytes that its
    // first stage marks, and verbatim text is passed over up to what may end
    // it; with a chercheur_math, math is passed over so (the fast path).
    // Without them, every byte that matters goes through the one general
    // path, as in the model.
    decodeur_tex(codage ecrit, chercheur chercher, repereur reperer = nullptr,
                 chercheur_math chercher_math = nullptr);

    // Decodes [bloc, bloc + lus), which follows the bytes of the calls
    // before; `dernier` says that the input ends after them. The
    // portee_commande bytes before bloc are the decoder's: the bytes it held
    // back from the call before are put there. Writes at most
    // lus + portee_commande bytes at o (and marge_decodage past them, which
    // are left to be overwritten), and returns the end of what it wrote. It
    // reads up to marge_decodage bytes past bloc + lus.
    unsigned char* decoder(unsigned char* bloc, std::size_t lus, bool dernier, unsigned char* o);

    // After a call whose block ended where the input has no more for now (a
    // pipe, a terminal): writes at o what the bytes held back decide
    // whatever follows them, as decoder would once more came, and holds
    // back only the rest, from the first command whose reading would look
    // past them. Writes at most as many bytes as it holds, and marge_decodage
    // past them. Returns the end of what it wrote.
    unsigned char* decider(unsigned char* o);

  private:
    enum class mode { texte, commentaire, environnement, verb, math, detokenize, arguments };
    // What stands before the group that opens next, past blanks, line ends
    // and comments, which says whether its braces may go (sans_accolades).
    enum class avant_groupe : unsigned char {
        // A command that stays, `}`, `]`, `)`, `>` or `#`: the group may
        // be its argument.
        preneur,
        // The word or the digits that follow one of them, after blanks or
        // not, which may be its arguments: the group may be the next.
        pris,
        // A brace that opens, right before.
        accolade,
        // Any other sign, math: the group may be a value or an item.
        ouvrante,
        // The start of the input, or punctuation of text, or digits: the
        // group loses its braces where a word starts right after it.
        signe,
        // A word: where it touches the group, or a word starts right after
        // the group, the braces go, unless it is one of
        // mots_avant_argument.
        mot,
    };
    struct devant {
        avant_groupe sorte = avant_groupe::signe;
        // Blanks or line ends between it and the group.
        bool blancs = false;
        // The digits of a number, not the letters of a word.
        bool chiffres = false;
        // The word's bytes, or aucun_mot_connu where it is none of
        // mots_avant_argument by its length or its bytes; room for a store
        // of 8 or 16 bytes past those of the run before.
        unsigned char longueur = 0;
        char lettres[24] = {};
    };
    static_assert(plus_long_mot_avant_argument + 8 <= 24 && plus_long_mot_avant_argument < 16);
    struct lecture;
    struct parcours;

    // What a form writes: its bytes, and how many there are (0 for none).
    struct sortie_courte {
        unsigned char octets[3];
        unsigned char longueur;
    };

    // What decider runs, twice: the general reader over the bytes held.
    const unsigned char* lire_ce_qui_est_la(const unsigned char* p, const unsigned char* fin,
                                            const unsigned char* arret, unsigned char*& o);
    bool lirait_au_dela(const unsigned char* p, const unsigned char* fin) const;

    // The tables, read from lettres_tex, table_accents and vocabulaire_tex.
    void lire_accents();
    void poser_lettre(unsigned accent, std::string_view lettre, char32_t code);
    void lire_caracteres();
    // The bytes that the search stops at in the mode the decoder is in.
    void choisir_cibles();

    // The transitions: each change of state that both paths make, written
    // once (lecture_tex.h).
    void rester(bool mot);
    void ouvrir_groupe();
    void garder_le_groupe();
    void passer_crochet(unsigned char octet, bool apres_preneur);
    void reprendre_le_texte();
    void finir_les_arguments();

    // Both paths (lecture_generale_tex.cpp).
    unsigned char* copier(const unsigned char* p, const unsigned char* q, unsigned char* o);
    unsigned char* copier_seulement(const unsigned char* p, const unsigned char* q,
                                    unsigned char* o);
    const unsigned char* prochaine_cible(const unsigned char* p, const unsigned char* fin,
                                         const cibles& c) const;
    void passer(const unsigned char* p, const unsigned char* q);
    void prendre_attente();
    void lire_devant(const unsigned char* p, const unsigned char* k, bool blancs);
    bool suit_un_nom(const unsigned char* p, const unsigned char* k) const;
    void poser(avant_groupe a);
    void poser_tex(avant_groupe a);
    bool suit_un_preneur() const;
    void poser_caractere(bool pris);
    bool sans_accolades(int apres, std::uint16_t code) const;
    unsigned char* ecrire_caractere(std::uint16_t code, unsigned char* o) const;
    void attendre(std::string_view debut, std::string_view nom, std::string_view fin, mode m);
    std::string_view fin_attendue() const;
    unsigned char avant(const unsigned char* p) const;

    // The general reader (lecture_generale_tex.cpp): one byte that matters at a
    // time, and what it starts.
    const unsigned char* traiter(const unsigned char* p, const unsigned char* fin,
                                 unsigned char*& o);
    const unsigned char* finir_verb(const unsigned char* p, unsigned char*& o);
    const unsigned char* traiter_verbatim(const unsigned char* p, const unsigned char* fin,
                                          unsigned char*& o);
    const unsigned char* traiter_detokenize(const unsigned char* p, const unsigned char* fin,
                                            unsigned char*& o);
    const unsigned char* entre_arguments(const unsigned char* p, const unsigned char* fin,
                                         unsigned char*& o);
    const unsigned char* finir_commentaire(const unsigned char* p, unsigned char*& o);
    void commenter(mode hors);
    void sortir_du_commentaire();
    const unsigned char* commencer_commentaire(const unsigned char* p, mode hors,
                                               unsigned char*& o);
    const unsigned char* ouvrir_math(const unsigned char* p, const unsigned char* fin,
                                     unsigned char*& o);
    const unsigned char* traiter_crochet(const unsigned char* p, unsigned char*& o);
    // What a brace that opens is: alone, the brace of a group left whole as
    // written, or that of a form that loses its braces.
    enum class accolade_lue { seule, gardee, perdue };
    accolade_lue lire_accolade(lecture& r, std::size_t* n, std::uint16_t* code) const;
    const unsigned char* traiter_accolade(lecture& r, unsigned char*& o);
    const unsigned char* traiter_commande(lecture& r, unsigned char*& o);
    const unsigned char* ecrire_forme(lecture& r, unsigned char*& o);
    std::size_t ouvrir(lecture& r, const commande_connue* connue, role sorte, std::size_t n);
    std::size_t ouvrir_environnement(lecture& r, role sorte, std::size_t n);
    std::size_t ouvrir_verb(lecture& r, role sorte, std::size_t n, bool etoile);
    std::size_t ouvrir_detokenize(lecture& r, std::size_t n, std::size_t arguments, bool litteral);
    const unsigned char* fin_de_ligne_litterale(const unsigned char* p, unsigned char*& o);
    const unsigned char* copier_commande(const lecture& r, std::size_t n, bool apres_mot,
                                         unsigned char*& o);
    const unsigned char* traiter_math(const unsigned char* p, const unsigned char* fin,
                                      unsigned char*& o);
    const unsigned char* traiter_pourcent(const unsigned char* p, const unsigned char* fin,
                                          unsigned char*& o);
    std::size_t forme(lecture& r, std::size_t i, std::uint16_t* code) const;
    std::size_t forme_accent(lecture& r, std::size_t i, unsigned accent, std::uint16_t* code) const;
    std::size_t forme_accent_tabbing(lecture& r, std::size_t i, std::uint16_t* code) const;
    std::size_t forme_mot(lecture& r, std::size_t i, std::uint16_t caractere,
                          std::uint16_t* code) const;

    // The fast path (parcours_tex.cpp).
    const unsigned char* parcourir(const unsigned char* p, const unsigned char* fin,
                                   unsigned char*& o);
    bool reprendre(parcours& s);
    bool lire_commentaire(parcours& s);
    bool prendre(parcours& s, const unsigned char* q);
    void prendre_passee(parcours& s, const unsigned char* q);
    void prendre_texte_avant(parcours& s, const unsigned char* q);
    void quitter_commentaire(parcours& s, const unsigned char* q);
    bool prendre_crochet(parcours& s, const unsigned char* q);
    bool preneur_avant(parcours& s, const unsigned char* q);
    void caractere_apres_texte(parcours& s, const unsigned char* q);
    bool prendre_pourcent(parcours& s, const unsigned char* q);
    bool prendre_code(parcours& s, const unsigned char* q);
    bool prendre_dollar(parcours& s, const unsigned char* q);
    bool lire_math(parcours& s);
    bool lire_verbatim(parcours& s);
    bool prendre_accolade(parcours& s, const unsigned char* q);
    void prendre_groupe(parcours& s, const unsigned char* q);
    void aller_apres(parcours& s, const unsigned char* q, std::size_t n,
                     const sortie_courte& ecrite);
    bool prendre_commande(parcours& s, const unsigned char* q);
    void ecrire_forme_courte(parcours& s, const unsigned char* q, std::size_t n,
                             const sortie_courte& forme);
    const unsigned char* finir_parcours(parcours& s);
    const unsigned char* fin_possible_de_math(const unsigned char* p, const unsigned char* limite);
    const unsigned char* fin_possible_de_verbatim(const unsigned char* p,
                                                  const unsigned char* limite);
    std::size_t commande_courante(const unsigned char* q, const unsigned char* limite,
                                  sortie_courte& forme);
    std::size_t forme_courante(const unsigned char* q, const unsigned char* limite,
                               sortie_courte& ecrite);
    std::size_t mot_courant(const unsigned char* q, const unsigned char* limite,
                            sortie_courte& forme);
    std::size_t symbole_courant(const unsigned char* q, const unsigned char* limite,
                                sortie_courte& forme);
    std::size_t modes_courants(const unsigned char* q, std::size_t n, const commande_connue* c,
                               role sorte, const unsigned char* limite);
    std::size_t verbatim_court(const unsigned char* q, std::size_t n, const commande_connue& c,
                               const unsigned char* limite);
    std::size_t arguments_courts(const unsigned char* q, std::size_t n, const commande_connue& c,
                                 const unsigned char* limite);
    std::size_t longueur_des_arguments(const unsigned char* q, std::size_t debut,
                                       const unsigned char* limite) const;
    static bool change_de_mode(const unsigned char* q, const commande_connue& c);
    static std::string_view environnement_de(const unsigned char* q, std::size_t i);
    static bool peut_commencer_une_forme(const unsigned char* q);
    const unsigned char* laisser(const unsigned char* c);

    codage ecrit_;
    chercheur chercher_;
    repereur reperer_;
    chercheur_math chercher_math_;
    cibles cibles_{};
    mode mode_ = mode::texte;
    bool tabbing_ = false;
    static constexpr unsigned char aucun_mot_connu = plus_long_mot_avant_argument + 1;
    devant devant_{};
    // No command that stays, brace that stays or math yet: the input may be
    // what an escaper wrote of plain text.
    bool texte_simple_ = true;
    devant devant_hors_commentaire_{};
    // The plain text before the command that the general reader takes,
    // copied but not yet read for what it leaves (prendre_attente).
    struct texte_en_attente {
        const unsigned char* debut = nullptr;
        const unsigned char* fin = nullptr;
    };
    texte_en_attente attente_{};
    // The groups still to be left as written after the one that is read
    // (role::litteral).
    std::size_t arguments_restants_ = 0;
    // Those arguments are read: they also end at an empty line, which no
    // argument of theirs holds, so that a brace that TeX reads otherwise
    // (in a verbatim text of the document's own) leaves the rest decoded.
    bool litteral_ = false;
    // In them, a line end has been met and only blanks since.
    bool ligne_vide_ = false;
    // Just after a control word that stays: a character written here would
    // join its name where letters are more than ASCII (XeTeX, LuaTeX).
    bool apres_mot_ = false;
    // Inside the [...] that follows a control sequence or a `}`.
    bool crochet_ = false;
    // What a comment returns to at its line end: text, math or the
    // argument of \detokenize.
    mode hors_commentaire_ = mode::texte;
    // What ends the verbatim text or the math that is read: \end{...}, `$`,
    // `$$`, \) or \], or the line of .dtx code that ends a macrocode
    // environment, which must start a line.
    char fin_[portee_commande + 8] = {};
    std::size_t longueur_fin_ = 0;
    bool fin_en_debut_de_ligne_ = false;
    // The braces open in the argument of \detokenize.
    std::size_t profondeur_ = 0;
    // The input before p: bytes from debut_ on are in memory, and the one
    // before debut_ is precedent_ (a line end at the start of the input).
    const unsigned char* debut_ = nullptr;
    unsigned char precedent_ = '\n';
    unsigned char delimiteur_ = 0;
    unsigned char retenus_[portee_commande] = {};
    std::size_t nombre_retenus_ = 0;
    // A lecture asked for a byte past the bytes held (decider).
    bool bout_vu_ = false;
    // For each accent (by its place, indice_accent, then the words'), the
    // character that each ASCII letter takes, 0 for none; the letters 0 and
    // 1 stand for \i and \j.
    std::uint16_t lettres_[nombre_accents_poses][128] = {};
    // For each command of vocabulaire_tex, the character it stands for, 0
    // for none.
    std::uint16_t caracteres_[taille_vocabulaire] = {};
};

// The same decoding, one byte per read and per write: the model against
// which the block loop and every kernel are tested.
void decoder_octet_par_octet(std::FILE* f, std::FILE* g, codage ecrit);

#endif
