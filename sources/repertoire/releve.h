// What a run left in its output that the output's encoding cannot hold as
// it is: a Latin-1 byte in the widener's UTF-8, a UTF-8 character in the
// narrower's or latin-unescaper's Latin-1, a byte that is not UTF-8 in
// unicode-unescaper's UTF-8. The escapers write the input's own encoding
// with the fifteen as commands, which never mixes two: they count nothing.
#ifndef RELEVE_H
#define RELEVE_H

#include <cstddef>

#include "sens.h"
#include "survol.h"

// What is counted, for a direction.
enum class ecart {
    aucun,            // nothing can be left
    octets_latin1,    // bytes 80 to FF that stay Latin-1 in UTF-8
    caracteres_utf8,  // well-formed UTF-8 characters of two bytes or more in Latin-1
    octets_hors_utf8  // bytes that no well-formed UTF-8 character holds
};

ecart ecart_de(sens s);

// One of the first distinct things counted: a character's bytes as read
// (its one Latin-1 byte, or its UTF-8 bytes), or a byte that is not UTF-8.
struct echantillon {
    unsigned char octets[4];
    unsigned char longueur;
};

constexpr std::size_t echantillons_gardes = 5;

// The count of a run, fed block after block by the block loop, in the order
// of the input. The first distinct things counted are kept as examples;
// only the first mebibyte of blocks that hold any is looked through for
// them, so that a long input costs no more than a short one.
class releve {
  public:
    explicit releve(sens s = {codage::utf8, codage::tex});

    // The bytes [p, fin) of the input, whose conversion wrote `ecrits`
    // bytes; every byte of the input goes through once, in order, and
    // `dernier` says that the input ends there.
    void compter(const unsigned char* p, const unsigned char* fin, std::size_t ecrits,
                 bool dernier);

    // Where the block loop runs a kernel chosen at run time (AVX2 or
    // AVX-512), the count runs vector code for it too.
    void choisir(bool avx2, bool avx512);

    ecart genre() const { return genre_; }
    // What is left in the output: bytes or characters, as genre() says.
    std::size_t nombre() const;
    const echantillon* echantillons() const { return echantillons_; }
    std::size_t nombre_d_echantillons() const { return gardes_; }
    // Whether more distinct things were met than are kept.
    bool d_autres() const { return d_autres_; }

  private:
    void compter_latin1(const unsigned char* p, const unsigned char* fin, std::size_t ecrits);
    void compter_utf8(const unsigned char* p, const unsigned char* fin, std::size_t ecrits,
                      bool dernier);
    void lire_pas_a_pas(const unsigned char* p, const unsigned char* fin, bool garde);
    void finir_en_suspens(const unsigned char*& p, const unsigned char* fin, bool garde);
    void noter_en_suspens(bool garde);
    void noter(const unsigned char* octets, std::size_t n, bool garde);
    void garder(const unsigned char* octets, std::size_t n);
    bool cherche_encore() const;
    std::size_t hauts(const unsigned char* p, const unsigned char* fin) const;
    survol survoler(const unsigned char* p, const unsigned char* fin, std::size_t economises);
    survol verifier(const unsigned char* p, const unsigned char* fin) const;
    std::size_t tetes(const unsigned char* p, const unsigned char* fin) const;
    bool peut_tenir(const survol& s, std::size_t economises) const;
    void ajouter(const survol& s, const unsigned char* p, const unsigned char* fin, bool garde,
                 bool en_morceaux);
    void lire_par_morceaux(const unsigned char* p, const unsigned char* fin, bool garde);

    ecart genre_;
    bool retrecit_;  // the narrower, whose own pairs the count leaves out
    // The passes of the code chosen, and whether they are vector code, which
    // counts lead bytes and bytes 80 to FF in the check itself.
    struct passes {
        std::size_t (*hauts)(const unsigned char*, const unsigned char*);
        std::size_t (*tetes)(const unsigned char*, const unsigned char*);
        survol (*verifier)(const unsigned char*, const unsigned char*);
        bool en_vecteurs;
    };
    static const passes partout_;
    const passes* passes_ = &partout_;
    std::size_t nombre_ = 0;
    // UTF-8 characters counted in the narrower's input, the fifteen's pairs
    // included; the pairs it converted are the bytes it saved.
    std::size_t caracteres_ = 0;
    std::size_t economises_ = 0;
    // Whether the narrower's block before needed no check of UTF-8.
    bool tetes_d_abord_ = true;
    // The start of a character that the block's end cut, kept for the next.
    unsigned char suspens_[4] = {};
    std::size_t en_suspens_ = 0;
    echantillon echantillons_[echantillons_gardes] = {};
    std::size_t gardes_ = 0;
    bool d_autres_ = false;
    std::size_t octets_fouilles_ = 0;
};

// The length of the well-formed UTF-8 character (neither overlong nor a
// surrogate) of two bytes or more that starts at p, within [p, fin), or 0.
std::size_t longueur_utf8(const unsigned char* p, const unsigned char* fin);

#endif
