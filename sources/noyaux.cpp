// The conversion tables that every kernel reads, which kernels the
// processor runs, and the kernel for a direction.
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
    e.longueur = static_cast<unsigned char>(sortie.size());
}

}  // namespace

void construire(tables_conversion& t, sens s)
{
    t.s = s;
    for (unsigned v = 0; v < 256; ++v) {
        const auto octet = static_cast<unsigned char>(v);
        remplir(t.seul[v], octets(&octet, 1));
    }
    t.croissance = 1;
    if (s.lu == codage::latin1) {
        for (const accent& a : table_accents) {
            remplir(t.seul[a.octet_latin1], forme(a, s.ecrit));
            t.croissance = std::max(t.croissance, forme(a, s.ecrit).size());
        }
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
    for (const accent& a : table_accents) {
        const std::string_view sortie = forme(a, s.ecrit);
        remplir(t.paire[indice_tete(a.octets_utf8[0])][indice_suite(a.octets_utf8[1])], sortie);
        t.croissance = std::max(t.croissance, (sortie.size() + 1) / 2);
    }
}

// ---- Choosing a kernel -------------------------------------------------------

const char* nom_du_noyau(noyau n)
{
    switch (n) {
    case noyau::portable:
        return "portable";
    case noyau::sse2:
        return "sse2";
    case noyau::avx2:
        break;
    }
    return "avx2";
}

bool noyau_disponible(noyau n)
{
    switch (n) {
    case noyau::portable:
#ifdef CONVERTISSEURS_X86_64
    case noyau::sse2:  // every x86-64 processor has SSE2
#endif
        return true;
#ifdef CONVERTISSEURS_X86_64
    case noyau::avx2:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi")
               && __builtin_cpu_supports("popcnt");
#endif
    default:
        return false;  // a kernel for another processor
    }
}

// The fastest kernel that the processor runs: tous_les_noyaux lists them
// from the slowest to the fastest.
noyau meilleur_noyau()
{
    noyau meilleur = noyau::portable;
    for (noyau n : tous_les_noyaux)
        if (noyau_disponible(n))
            meilleur = n;
    return meilleur;
}

noyau_bloc noyau_pour(noyau n, sens s)
{
#ifdef CONVERTISSEURS_X86_64
    if (n == noyau::avx2 && noyau_disponible(n))
        return noyau_avx2(s);
    if (n != noyau::portable)
        return noyau_sse2(s);
#else
    (void)n;
#endif
    return noyau_portable(s);
}
