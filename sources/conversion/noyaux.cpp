// The conversion tables that every kernel reads, and which kernels the
// processor runs.
#include "noyaux.h"

#include <algorithm>
#include <cstring>

#include "accents.h"

#ifdef CONVERTISSEURS_X86_64
#include <cpuid.h>
#if __has_include(<sys/platform/x86.h>)
// Its functions return C's _Bool, which clang++ takes in C++ only as an
// extension, off in standard C++.
#include <stdbool.h>
#ifndef _Bool
#define _Bool bool  // NOLINT(bugprone-reserved-identifier): the header's own name
#define CONVERTISSEURS_BOOL_DE_C
#endif
#include <sys/platform/x86.h>
#ifdef CONVERTISSEURS_BOOL_DE_C
#undef _Bool
#undef CONVERTISSEURS_BOOL_DE_C
#endif
#endif
#endif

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

// ---- What the processor runs ---------------------------------------------------

#ifdef CONVERTISSEURS_X86_64

namespace {

bool bit(unsigned registre, unsigned rang)
{
    return ((registre >> rang) & 1) != 0;
}

// The registers that the system saves on a switch (XCR0): those of SSE and
// the upper halves of AVX's for AVX2; the masks and the registers of 64
// bytes too for AVX-512.
constexpr unsigned etats_avx = 0x6;
constexpr unsigned etats_avx512 = 0xE6;

unsigned etats_sauves()
{
    unsigned bas = 0;
    unsigned haut = 0;
    __asm__("xgetbv" : "=a"(bas), "=d"(haut) : "c"(0));
    return bas;
}

jeu_processeur lire_par_cpuid()
{
    jeu_processeur jeu{false, false};
    if (__get_cpuid_max(0, nullptr) < 7)
        return jeu;
    unsigned a = 0;
    unsigned b = 0;
    unsigned c = 0;
    unsigned d = 0;
    __cpuid(1, a, b, c, d);
    // XGETBV exists only where the system set OSXSAVE (bit 27); AVX is bit
    // 28, POPCNT bit 23.
    if (!bit(c, 27) || !bit(c, 28) || !bit(c, 23))
        return jeu;
    const unsigned etats = etats_sauves();
    __cpuid_count(7, 0, a, b, c, d);
    // Leaf 7: BMI1 3, AVX2 5, BMI2 8, AVX-512 F 16, BW 30 and VL 31 in EBX;
    // VBMI 1 and VBMI2 6 in ECX.
    jeu.avx2 = (etats & etats_avx) == etats_avx && bit(b, 3) && bit(b, 5);
    jeu.avx512 = jeu.avx2 && (etats & etats_avx512) == etats_avx512 && bit(b, 8) && bit(b, 16)
                 && bit(b, 30) && bit(b, 31) && bit(c, 1) && bit(c, 6);
    return jeu;
}

}  // namespace

jeu_processeur jeu_par_cpuid()
{
    static const jeu_processeur jeu = lire_par_cpuid();
    return jeu;
}

jeu_processeur jeu_du_processeur()
{
#ifdef CPU_FEATURE_ACTIVE
    // Active: the processor has it and the system saves its registers.
    const bool avx2 =
        CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(BMI1) && CPU_FEATURE_ACTIVE(POPCNT);
    const bool avx512 = avx2 && CPU_FEATURE_ACTIVE(BMI2) && CPU_FEATURE_ACTIVE(AVX512F)
                        && CPU_FEATURE_ACTIVE(AVX512BW) && CPU_FEATURE_ACTIVE(AVX512VL)
                        && CPU_FEATURE_ACTIVE(AVX512_VBMI) && CPU_FEATURE_ACTIVE(AVX512_VBMI2);
    return {avx2, avx512};
#else
    return jeu_par_cpuid();
#endif
}

#endif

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

// The last of the table that runs here, with nothing allocated: on a small
// file the choice is a part of the run.
noyau meilleur_noyau()
{
    const std::size_t nombre = sizeof tous_les_noyaux / sizeof tous_les_noyaux[0];
    for (std::size_t i = nombre - 1; i > 0; --i)
        if (tous_les_noyaux[i].disponible())
            return tous_les_noyaux[i];
    return tous_les_noyaux[0];
}
