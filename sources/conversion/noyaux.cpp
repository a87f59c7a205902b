// The conversion tables that every kernel reads, and which kernels the
// processor runs.
#include "noyaux.h"

#include <algorithm>
#include <cstring>

#include "accents.h"

std::string_view forme(const accent& a, codage c)
{
    switch (c) {
    case codage::latin1:
        return octets(&a.octet_latin1, 1);
    case codage::utf8:
        return octets(a.octets_utf8, 2);
    case codage::tex:
        break;
    }
    return a.commande_tex;
}

// ---- The tables -------------------------------------------------------------

namespace {

void remplir(sortie_fixe& e, std::string_view sortie)
{
    std::memcpy(e.octets, sortie.data(), sortie.size());
    e.fermee = 0;
    e.longueur = static_cast<unsigned char>(sortie.size());
}

}  // namespace

void construire(tables_conversion& t, sens s)
{
    for (unsigned v = 0; v < 256; ++v) {
        const auto octet = static_cast<unsigned char>(v);
        remplir(t.seul[v], octets(&octet, 1));
    }
    t.croissance = 1;
    unsigned char fermees = 0;
    // The entry e of row a, read from `largeur` bytes, and its closed form,
    // in TeX, where it has one.
    const auto poser = [&](sortie_fixe& e, const accent& a, std::size_t largeur) {
        remplir(e, forme(a, s.ecrit));
        std::size_t plus_longue = e.longueur;
        if (s.ecrit == codage::tex && !a.commande_tex_fermee.empty()) {
            e.fermee = ++fermees;
            remplir(t.fermees[fermees], a.commande_tex_fermee);
            plus_longue = std::max(plus_longue, a.commande_tex_fermee.size());
        }
        t.croissance = std::max(t.croissance, (plus_longue + largeur - 1) / largeur);
    };
    if (s.lu == codage::latin1) {
        for (const accent& a : table_accents)
            poser(t.seul[a.octet_latin1], a, 1);
        return;
    }
    // Every pair stands for itself, but the fifteen's own. Each row is set
    // once rather than looked up for each of the 128 pairs: on a small file
    // the tables are a good part of the run's own work.
    for (unsigned char tete : {0xC2, 0xC3}) {
        for (unsigned v = 0x80; v < 0xC0; ++v) {
            const unsigned char paire[2] = {tete, static_cast<unsigned char>(v)};
            remplir(t.paire[indice_tete(tete)][indice_suite(paire[1])], octets(paire, 2));
        }
    }
    for (const accent& a : table_accents)
        poser(t.paire[indice_tete(a.octets_utf8[0])][indice_suite(a.octets_utf8[1])], a, 2);
}

// ---- Choosing a kernel -------------------------------------------------------

bool toujours_disponible()
{
    return true;
}

std::vector<noyau> noyaux_disponibles()
{
    std::vector<noyau> disponibles;
    for (const noyau& n : tous_les_noyaux)
        if (n.disponible())
            disponibles.push_back(n);
    return disponibles;
}

noyau meilleur_noyau()
{
    return noyaux_disponibles().back();
}
