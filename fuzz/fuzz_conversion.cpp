// One tool's conversion on any input. What must always hold: every kernel
// that the processor runs writes what the plain loop writes, wherever the
// blocks split, and in place where no form is longer than what it stands
// for; and every byte read is accounted for in the output. A decoder of TeX
// gives back what the escaper of its encoding wrote.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "accents.h"
#include "memoire.h"
#include "moteur.h"
#include "noyaux.h"

#ifndef SENS_FUZZ
#error "SENS_FUZZ names the conversion under test"
#endif

namespace {

constexpr sens s = SENS_FUZZ;

std::size_t longueur_forme(const accent& a)
{
    switch (s.ecrit) {
    case codage::latin1:
        return 1;
    case codage::utf8:
        return 2;
    case codage::tex:
        break;
    }
    return a.commande_tex.size();
}

// The output length that follows from the input alone: each recognised
// character changes the length by its form's length less its own; every
// other byte counts once.
std::size_t longueur_attendue(const std::string& entree)
{
    std::size_t longueur = entree.size();
    for (std::size_t i = 0; i < entree.size(); ++i) {
        const auto octet = static_cast<unsigned char>(entree[i]);
        if (s.lu == codage::latin1) {
            if (const accent* a = chercher_latin1(octet))
                longueur += longueur_forme(*a) - 1;
        } else if (est_octet_de_tete(octet) && i + 1 < entree.size()
                   && est_octet_de_suite(static_cast<unsigned char>(entree[i + 1]))) {
            if (const accent* a = chercher_utf8(octet, static_cast<unsigned char>(entree[i + 1])))
                longueur = longueur + longueur_forme(*a) - 2;
            ++i;
        }
    }
    return longueur;
}

// Kernel k run over the whole input in place, as one block: what it wrote,
// then the lead byte it held at the end, if any.
std::string en_place(noyau_bloc k, const tables_conversion& t, const std::string& entree)
{
    std::vector<unsigned char> bloc(entree.size() + marge_lecture);
    std::copy(entree.begin(), entree.end(), bloc.begin());
    unsigned char* const debut = bloc.data();
    unsigned char* const fin = debut + entree.size();
    const unsigned char* attente = nullptr;
    const unsigned char* const o = k(debut, fin, debut, t, &attente);
    return std::string(reinterpret_cast<const char*>(debut), static_cast<std::size_t>(o - debut))
           + std::string(reinterpret_cast<const char*>(attente),
                         static_cast<std::size_t>(fin - attente));
}

// The input without backslashes and braces, through the escaper of the
// decoder's encoding: what the decoder must give back. Where the escaper
// still writes \^\i and \"\i with a closing space before a blank, which TeX
// and the decoder read as the letter alone, the letters are left out.
std::string sans_commandes(const std::string& entree, std::string* tex)
{
    const sens aller = s.ecrit == codage::latin1 ? latin1_vers_tex : utf8_vers_tex;
    static const bool i_avant_blanc = par_blocs(utf8_vers_tex, "\xC3\xAE ") == "\\^\\i{} ";
    std::string texte;
    for (char c : entree) {
        const auto octet = static_cast<unsigned char>(c);
        if (c == '\\' || c == '{' || c == '}')
            continue;
        if (!i_avant_blanc && (octet == 0xEE || octet == 0xEF || octet == 0xAE || octet == 0xAF))
            continue;
        texte += c;
    }
    *tex = par_blocs(aller, texte);
    return texte;
}

// A decoder: every kernel and block split as the plain loop; never longer
// than its input; and the way back from the escaper.
void essayer_decodeur(const std::string& entree, std::size_t bloc)
{
    const std::string attendu = un_a_un(s, entree);
    for (noyau n : tous_les_noyaux)
        if (noyau_disponible(n))
            for (std::size_t b : {bloc, taille_bloc_par_defaut})
                if (par_blocs(s, entree, b, n) != attendu)
                    std::abort();
    if (attendu.size() > entree.size())
        std::abort();
    std::string tex;
    const std::string texte = sans_commandes(entree, &tex);
    for (noyau n : tous_les_noyaux)
        if (noyau_disponible(n) && par_blocs(s, tex, bloc, n) != texte)
            std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    const std::string entree(reinterpret_cast<const char*>(donnees), taille);
    // The first byte picks a small block size, so that every split is tried.
    const std::size_t bloc = taille == 0 ? 1 : 1 + donnees[0] % 97;
    if (s.lu == codage::tex) {
        essayer_decodeur(entree, bloc);
        return 0;
    }
    const std::string attendu = un_a_un(s, entree);
    for (noyau n : tous_les_noyaux)
        if (noyau_disponible(n))
            for (std::size_t b : {bloc, taille_bloc_par_defaut})
                if (par_blocs(s, entree, b, n) != attendu)
                    std::abort();
    tables_conversion t;
    construire(t, s);
    if (t.croissance == 1)
        for (noyau n : tous_les_noyaux)
            if (noyau_disponible(n) && en_place(noyau_pour(n, s), t, entree) != attendu)
                std::abort();
    if (attendu.size() != longueur_attendue(entree))
        std::abort();
    if (s.ecrit == codage::latin1 && attendu.size() > entree.size())
        std::abort();
    return 0;
}
