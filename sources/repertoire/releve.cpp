#include "releve.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "accents.h"
#include "processeur.h"
#include "survol.h"

namespace {

// The bytes of blocks that hold any that are looked through, one at a time,
// for the first examples: a few blocks' worth show what the input holds.
// They are counted in bytes, not in blocks, so that a pipe read a few bytes
// at a time is looked through as far as a file.
constexpr std::size_t octets_a_fouiller = std::size_t{1} << 20;

// The pieces in which a block that mixes Latin-1 and UTF-8 is checked again.
constexpr std::ptrdiff_t taille_morceau = 1024;

// The bytes of [p, fin) whose top bit `marque` sets, eight at a time, each
// word's marks added into its bytes, which hold up to 255 before their sum
// is taken: a loop that the compiler makes into vector code.
template <typename Marque>
[[gnu::always_inline]] inline std::size_t compter_marques(const unsigned char* p,
                                                          const unsigned char* fin, Marque marque)
{
    constexpr std::uint64_t uns = 0x0101010101010101u;
    constexpr std::uint64_t paires = 0x00FF00FF00FF00FFu;
    std::size_t marques = 0;
    while (fin - p >= 8) {
        const std::size_t mots = std::min<std::size_t>(static_cast<std::size_t>(fin - p) / 8, 255);
        std::uint64_t somme = 0;
        for (std::size_t i = 0; i < mots; ++i) {
            std::uint64_t mot;
            std::memcpy(&mot, p + 8 * i, 8);
            somme += (marque(mot) >> 7) & uns;
        }
        p += 8 * mots;
        const std::uint64_t par_deux = (somme & paires) + ((somme >> 8) & paires);
        marques += static_cast<std::size_t>((par_deux * 0x0001000100010001u) >> 48);
    }
    for (; p < fin; ++p)
        marques += static_cast<std::size_t>((marque(std::uint64_t{*p}) >> 7) & 1);
    return marques;
}

// Bytes 80 to FF.
[[gnu::always_inline]] inline std::size_t compter_hauts(const unsigned char* p,
                                                        const unsigned char* fin)
{
    return compter_marques(p, fin, [](std::uint64_t mot) { return mot; });
}

// Each is 80 where its byte is so, and 0 elsewhere, with no branch, so that
// the loops over a block are made into vector code.
[[gnu::always_inline]] inline unsigned char au_moins_c0(unsigned char x)
{
    return static_cast<unsigned char>(x & (x << 1) & 0x80);
}

[[gnu::always_inline]] inline unsigned char au_moins_e0(unsigned char x)
{
    return static_cast<unsigned char>(x & (x << 1) & (x << 2) & 0x80);
}

[[gnu::always_inline]] inline unsigned char suite(unsigned char x)
{
    return static_cast<unsigned char>(x & ~(x << 1) & 0x80);
}

// C0, C1, E0, ED and F0 to FF.
[[gnu::always_inline]] inline unsigned char rare(unsigned char x)
{
    const unsigned char au_moins_f0 = static_cast<unsigned char>(au_moins_e0(x) & (x << 3));
    const bool egal = (x & 0xFE) == 0xC0 || x == 0xE0 || x == 0xED;
    return static_cast<unsigned char>(au_moins_f0 | (egal ? 0x80 : 0));
}

[[gnu::always_inline]] inline unsigned char faute_en(unsigned char x, unsigned char avant,
                                                     unsigned char deux_avant)
{
    const unsigned char exige = au_moins_c0(avant) | au_moins_e0(deux_avant);
    return static_cast<unsigned char>((exige ^ suite(x)) | rare(x));
}

// Lead bytes: bits 7 and 6 set.
[[gnu::always_inline]] inline std::size_t compter_tetes(const unsigned char* p,
                                                        const unsigned char* fin)
{
    return compter_marques(p, fin, [](std::uint64_t mot) { return mot & (mot << 1); });
}

[[gnu::always_inline]] inline survol survoler(const unsigned char* p, const unsigned char* fin)
{
    const auto n = static_cast<std::size_t>(fin - p);
    if (n < 2)
        return {0, false, false, 0};
    unsigned char faute =
        static_cast<unsigned char>(faute_en(p[0], 0, 0) | faute_en(p[1], p[0], 0));
    unsigned char paire = au_moins_c0(p[0]) & suite(p[1]);
    for (std::size_t i = 2; i < n; ++i) {
        faute |= faute_en(p[i], p[i - 1], p[i - 2]);
        paire |= au_moins_c0(p[i - 1]) & suite(p[i]);
    }
    // A character may not run past the end.
    faute |= au_moins_c0(p[n - 1]) | au_moins_e0(p[n - 2]);
    if (faute != 0)
        return {0, false, paire == 0, 0};
    return {compter_tetes(p, fin), true, false, 0};
}

// The passes for any processor, where the block loop runs the portable or
// SSE2 kernel.
std::size_t hauts_partout(const unsigned char* p, const unsigned char* fin)
{
    return compter_hauts(p, fin);
}

std::size_t tetes_partout(const unsigned char* p, const unsigned char* fin)
{
    return compter_tetes(p, fin);
}

survol survol_partout(const unsigned char* p, const unsigned char* fin)
{
    return survoler(p, fin);
}

// The length that a lead byte announces, or 0 for a byte that leads none.
std::size_t longueur_annoncee(unsigned char tete)
{
    if (tete >= 0xC2 && tete <= 0xDF)
        return 2;
    if (tete >= 0xE0 && tete <= 0xEF)
        return 3;
    if (tete >= 0xF0 && tete <= 0xF4)
        return 4;
    return 0;
}

// Where a character that the end of [p, fin) cuts starts, or fin.
const unsigned char* coupure(const unsigned char* p, const unsigned char* fin)
{
    for (const unsigned char* j = fin; j > p && fin - j < 3;) {
        --j;
        if (!est_octet_de_suite(*j))
            return longueur_annoncee(*j) > static_cast<std::size_t>(fin - j) ? j : fin;
    }
    return fin;
}

}  // namespace

const releve::passes releve::partout_ = {hauts_partout, tetes_partout, survol_partout, false};

void releve::choisir(bool avx2, bool avx512)
{
    passes_ = &partout_;
#ifdef CONVERTISSEURS_X86_64
    static const passes en_avx2 = {hauts_avx2, tetes_avx2, survol_avx2, true};
    if (avx2)
        passes_ = &en_avx2;
#endif
#ifdef CONVERTISSEURS_AVX512
    static const passes en_avx512 = {hauts_avx512, tetes_avx512, survol_avx512, true};
    if (avx512)
        passes_ = &en_avx512;
#endif
    (void)avx2;
    (void)avx512;
}

std::size_t longueur_utf8(const unsigned char* p, const unsigned char* fin)
{
    const std::size_t longueur = longueur_annoncee(*p);
    if (longueur == 0 || static_cast<std::size_t>(fin - p) < longueur)
        return 0;
    const unsigned char bas = *p == 0xE0 ? 0xA0 : *p == 0xF0 ? 0x90 : 0x80;
    const unsigned char haut = *p == 0xED ? 0x9F : *p == 0xF4 ? 0x8F : 0xBF;
    if (p[1] < bas || p[1] > haut)
        return 0;
    for (std::size_t i = 2; i < longueur; ++i)
        if (!est_octet_de_suite(p[i]))
            return 0;
    return longueur;
}

ecart ecart_de(sens s)
{
    if (s.ecrit == codage::utf8)
        return s.lu == codage::latin1 ? ecart::octets_latin1 : ecart::octets_hors_utf8;
    if (s.ecrit == codage::latin1)
        return ecart::caracteres_utf8;
    return ecart::aucun;
}

releve::releve(sens s)
    : genre_(ecart_de(s))
    , retrecit_(s.lu == codage::utf8 && s.ecrit == codage::latin1)
{
}

std::size_t releve::nombre() const
{
    return retrecit_ ? caracteres_ - economises_ : nombre_;
}

void releve::compter(const unsigned char* p, const unsigned char* fin, std::size_t ecrits,
                     bool dernier)
{
    if (genre_ == ecart::octets_latin1)
        compter_latin1(p, fin, ecrits);
    else if (genre_ != ecart::aucun)
        compter_utf8(p, fin, ecrits, dernier);
}

std::size_t releve::hauts(const unsigned char* p, const unsigned char* fin) const
{
    return passes_->hauts(p, fin);
}

// Where the narrower converted every lead byte, nothing is left: one pass
// that counts them is enough, before the check of UTF-8 otherwise. After a
// block that needed the check, as text that holds other characters does,
// the check comes first, and counts the lead bytes itself where in vector
// code.
survol releve::survoler(const unsigned char* p, const unsigned char* fin, std::size_t economises)
{
    const survol rien = {economises, true, false, 0};
    if (retrecit_ && tetes_d_abord_) {
        if (tetes(p, fin) == economises)
            return rien;
        tetes_d_abord_ = false;
        return verifier(p, fin);
    }
    const survol s = verifier(p, fin);
    if (!retrecit_)
        return s;
    tetes_d_abord_ = (s.net || passes_->en_vecteurs) && s.tetes == economises;
    return tetes_d_abord_ ? rien : s;
}

// The check of UTF-8 in the code that the block loop chose, which counts
// bytes 80 to FF too where in vector code, else only where the count needs
// them.
survol releve::verifier(const unsigned char* p, const unsigned char* fin) const
{
    survol s = passes_->verifier(p, fin);
    if (!passes_->en_vecteurs && !s.net && s.sans_paire && genre_ == ecart::octets_hors_utf8)
        s.hauts = passes_->hauts(p, fin);
    return s;
}

std::size_t releve::tetes(const unsigned char* p, const unsigned char* fin) const
{
    return passes_->tetes(p, fin);
}

// Whether a stretch checked as s may hold what is counted; `economises` of
// the narrower's pairs are known to be there.
bool releve::peut_tenir(const survol& s, std::size_t economises) const
{
    return s.net ? genre_ == ecart::caracteres_utf8 && s.tetes > economises
                 : genre_ == ecart::octets_hors_utf8 || !s.sans_paire;
}

// What [p, fin), checked as s says, adds to the count; read byte by byte
// where its first examples are looked for (garde) or where it is neither
// plain UTF-8 nor free of it. A block of that kind (a pair of bytes here
// and there in Latin-1 text) is checked again in pieces first, and only the
// pieces that need it are read so.
void releve::ajouter(const survol& s, const unsigned char* p, const unsigned char* fin, bool garde,
                     bool en_morceaux)
{
    const bool melange = !s.net && !s.sans_paire;
    if (melange && en_morceaux) {
        lire_par_morceaux(p, fin, garde);
    } else if (garde || melange) {
        lire_pas_a_pas(p, fin, garde);
    } else if (s.net) {
        if (genre_ == ecart::caracteres_utf8)
            (retrecit_ ? caracteres_ : nombre_) += s.tetes;
    } else if (genre_ == ecart::octets_hors_utf8) {
        nombre_ += s.hauts;
    }
}

// Each piece ends where the reading byte by byte of the whole would start
// a character or a byte that is not UTF-8: before a byte that is not a
// continuation byte, or one after three in a row, which no lead byte can
// have asked for.
void releve::lire_par_morceaux(const unsigned char* p, const unsigned char* fin, bool garde)
{
    while (p < fin) {
        const unsigned char* q = fin - p > taille_morceau ? p + taille_morceau : fin;
        for (const unsigned char* coupe = q; q < fin && q - coupe < 3 && est_octet_de_suite(*q);)
            ++q;
        const survol s = verifier(p, q);
        ajouter(s, p, q, garde && peut_tenir(s, 0), false);
        p = q;
    }
}

bool releve::cherche_encore() const
{
    return !d_autres_ && octets_fouilles_ < octets_a_fouiller;
}

// Each of the fifteen grew by one byte, and nothing else changed size: the
// bytes 80 to FF that did not grow were left as they were.
void releve::compter_latin1(const unsigned char* p, const unsigned char* fin, std::size_t ecrits)
{
    const std::size_t laisses = hauts(p, fin) + static_cast<std::size_t>(fin - p) - ecrits;
    nombre_ += laisses;
    if (laisses == 0 || !cherche_encore())
        return;
    octets_fouilles_ += static_cast<std::size_t>(fin - p);
    for (; p < fin && !d_autres_; ++p)
        if (*p >= 0x80 && chercher_latin1(*p) == nullptr)
            garder(p, 1);
}

void releve::compter_utf8(const unsigned char* p, const unsigned char* fin, std::size_t ecrits,
                          bool dernier)
{
    const std::size_t avant = nombre();
    const auto longueur = static_cast<std::size_t>(fin - p);
    const std::size_t economises = retrecit_ ? longueur - ecrits : 0;
    economises_ += economises;
    const bool fouiller = cherche_encore();
    finir_en_suspens(p, fin, fouiller);
    if (en_suspens_ > 0) {
        // The block ended within the character.
        if (dernier)
            noter_en_suspens(fouiller);
        return;
    }
    const unsigned char* const fin_lue = dernier ? fin : coupure(p, fin);
    const survol s = survoler(p, fin_lue, economises);
    // Whether the block may hold what is counted, which is then looked for.
    const bool a_fouiller = fouiller && peut_tenir(s, economises);
    ajouter(s, p, fin_lue, a_fouiller, true);
    en_suspens_ = static_cast<std::size_t>(fin - fin_lue);
    std::memcpy(suspens_, fin_lue, en_suspens_);
    if (dernier)
        noter_en_suspens(fouiller);
    // Only a block that held some counts as looked through.
    if (a_fouiller && nombre() != avant)
        octets_fouilles_ += longueur;
}

// The bytes of a character that the input's end cut, each one that is not
// UTF-8.
void releve::noter_en_suspens(bool garde)
{
    for (std::size_t i = 0; i < en_suspens_; ++i)
        noter(&suspens_[i], 1, garde);
    en_suspens_ = 0;
}

// The character that the previous block's end cut, completed by the first
// bytes of [p, fin); p is moved past those it takes.
void releve::finir_en_suspens(const unsigned char*& p, const unsigned char* fin, bool garde)
{
    if (en_suspens_ == 0)
        return;
    const std::size_t attendus = longueur_annoncee(suspens_[0]);
    while (en_suspens_ < attendus && p < fin && est_octet_de_suite(*p))
        suspens_[en_suspens_++] = *p++;
    if (en_suspens_ < attendus && p == fin)
        return;
    if (longueur_utf8(suspens_, suspens_ + en_suspens_) == en_suspens_) {
        noter(suspens_, en_suspens_, garde);
        en_suspens_ = 0;
    } else {
        noter_en_suspens(garde);
    }
}

// The plain reading, which counts exactly what the vector pass could not
// vouch for, and keeps the first examples where `garde`.
void releve::lire_pas_a_pas(const unsigned char* p, const unsigned char* fin, bool garde)
{
    while (p < fin) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const std::size_t n = longueur_utf8(p, fin);
        noter(p, n != 0 ? n : 1, garde);
        p += n != 0 ? n : 1;
    }
}

// One character (n of 2 to 4 bytes) or one byte that is not UTF-8 (n of 1).
void releve::noter(const unsigned char* octets, std::size_t n, bool garde)
{
    const bool caractere = n > 1;
    if (genre_ == ecart::octets_hors_utf8 && !caractere) {
        ++nombre_;
    } else if (genre_ == ecart::caracteres_utf8 && caractere) {
        ++(retrecit_ ? caracteres_ : nombre_);
        // The narrower converted the fifteen's own pairs.
        if (retrecit_ && n == 2 && chercher_utf8(octets[0], octets[1]) != nullptr)
            return;
    } else {
        return;
    }
    if (garde)
        garder(octets, n);
}

void releve::garder(const unsigned char* octets, std::size_t n)
{
    for (std::size_t i = 0; i < gardes_; ++i)
        if (echantillons_[i].longueur == n && std::memcmp(echantillons_[i].octets, octets, n) == 0)
            return;
    if (gardes_ == echantillons_gardes) {
        d_autres_ = true;
        return;
    }
    std::memcpy(echantillons_[gardes_].octets, octets, n);
    echantillons_[gardes_].longueur = static_cast<unsigned char>(n);
    ++gardes_;
}
