// One tool's conversion on any input. What must always hold: every kernel
// that the processor runs writes what the plain loop writes, wherever the
// blocks split; and every byte read is accounted for in the output. A
// decoder of TeX gives back what the escaper of its encoding wrote.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "accents.h"
#include "memoire.h"
#include "moteur.h"
#include "noyaux.h"

#ifndef SENS_FUZZ
#error "SENS_FUZZ names the conversion under test"
#endif

namespace {

constexpr sens s = SENS_FUZZ;

// The length of the form of row a, whose letter ends at `apres` in the
// input: in TeX, the forms of î and ï take braces where a space, a tab, a
// line end or the end of the input follows.
std::size_t longueur_forme(const accent& a, const std::string& entree, std::size_t apres)
{
    switch (s.ecrit) {
    case codage::latin1:
        return 1;
    case codage::utf8:
        return 2;
    case codage::tex:
        break;
    }
    const bool blanc = apres == entree.size()
                       || std::string_view(" \t\n\r").find(entree[apres]) != std::string_view::npos;
    return blanc && !a.commande_tex_fermee.empty() ? a.commande_tex_fermee.size()
                                                   : a.commande_tex.size();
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
                longueur += longueur_forme(*a, entree, i + 1) - 1;
        } else if (est_octet_de_tete(octet) && i + 1 < entree.size()
                   && est_octet_de_suite(static_cast<unsigned char>(entree[i + 1]))) {
            if (const accent* a = chercher_utf8(octet, static_cast<unsigned char>(entree[i + 1])))
                longueur = longueur + longueur_forme(*a, entree, i + 2) - 2;
            ++i;
        }
    }
    return longueur;
}

// The input without backslashes, braces and dollars (a dollar opens math,
// where nothing is decoded), through the escaper of the decoder's encoding:
// what the decoder must give back.
std::string sans_commandes(const std::string& entree, std::string* tex)
{
    const sens aller = s.ecrit == codage::latin1 ? latin1_vers_tex : utf8_vers_tex;
    std::string texte;
    for (char c : entree)
        if (c != '\\' && c != '{' && c != '}' && c != '$')
            texte += c;
    *tex = par_blocs(aller, texte);
    return texte;
}

// A decoder: every kernel and block split as the plain loop; never longer
// than its input; and the way back from the escaper.
void essayer_decodeur(const std::string& entree, std::size_t bloc)
{
    const std::string attendu = un_a_un(s, entree);
    for (const noyau& n : noyaux_disponibles())
        for (std::size_t b : {bloc, taille_bloc_par_defaut})
            if (par_blocs(s, entree, b, n) != attendu)
                std::abort();
    if (attendu.size() > entree.size())
        std::abort();
    std::string tex;
    const std::string texte = sans_commandes(entree, &tex);
    for (const noyau& n : noyaux_disponibles())
        if (par_blocs(s, tex, bloc, n) != texte)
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
    for (const noyau& n : noyaux_disponibles())
        for (std::size_t b : {bloc, taille_bloc_par_defaut})
            if (par_blocs(s, entree, b, n) != attendu)
                std::abort();
    if (attendu.size() != longueur_attendue(entree))
        std::abort();
    if (s.ecrit == codage::latin1 && attendu.size() > entree.size())
        std::abort();
    return 0;
}
