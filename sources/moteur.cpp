#include "moteur.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "accents.h"

#if defined(__SSE2__) && defined(__GNUC__) && !defined(CONVERTISSEURS_PORTABLE)
#include <emmintrin.h>
#endif

namespace {

std::string_view octets(const unsigned char* debut, std::size_t longueur)
{
    return {reinterpret_cast<const char*>(debut), longueur};
}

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

// ---- The plain path --------------------------------------------------------

bool ecrire_un_a_un(std::FILE* g, std::string_view sortie)
{
    for (char c : sortie)
        if (std::putc(static_cast<unsigned char>(c), g) == EOF)
            return false;
    return true;
}

}  // namespace

void convertir_octet_par_octet(std::FILE* f, std::FILE* g, sens s)
{
    constexpr int pas_encore_lu = EOF - 1;
    unsigned char tampon[4] = {};
    int octet = std::getc(f);
    while (octet != EOF) {
        tampon[1] = static_cast<unsigned char>(octet);
        int prochain = pas_encore_lu;
        std::string_view sortie = octets(&tampon[1], 1);
        const accent* trouve = nullptr;
        if (s.lu == codage::latin1) {
            trouve = chercher_latin1(tampon[1]);
        } else if (est_octet_de_tete(tampon[1])) {
            prochain = std::getc(f);
            // Only a continuation byte completes a pair; any other byte,
            // and the end of input, leave the lead byte on its own.
            if (prochain != EOF && est_octet_de_suite(static_cast<unsigned char>(prochain))) {
                tampon[2] = static_cast<unsigned char>(prochain);
                prochain = pas_encore_lu;
                sortie = octets(&tampon[1], 2);
                trouve = chercher_utf8(tampon[1], tampon[2]);
            }
        }
        if (trouve)
            sortie = forme(*trouve, s.ecrit);
        if (!ecrire_un_a_un(g, sortie))
            return;
        octet = prochain == pas_encore_lu ? std::getc(f) : prochain;
    }
}

// ---- The block path --------------------------------------------------------

namespace {

// What one input byte, or one pair, becomes. Always copied whole, so that a
// form costs one fixed-size copy and no branch on its length.
struct sortie_fixe {
    unsigned char octets[15];
    unsigned char longueur;
};

struct tables_conversion {
    sortie_fixe seul[256];     // a byte taken on its own
    sortie_fixe paire[2][64];  // [C2 or C3][continuation byte - 80]
    std::size_t croissance;    // most bytes written for one byte read
};

void remplir(sortie_fixe& e, std::string_view sortie)
{
    std::memcpy(e.octets, sortie.data(), sortie.size());
    e.longueur = static_cast<unsigned char>(sortie.size());
}

// C2 gives 0, C3 gives 1.
std::size_t indice_tete(unsigned char tete)
{
    return tete & 1;
}

std::size_t indice_suite(unsigned char suite)
{
    return suite & 0x3F;
}

void construire(tables_conversion& t, sens s)
{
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
    for (unsigned char tete : {0xC2, 0xC3}) {
        for (unsigned v = 0x80; v < 0xC0; ++v) {
            const unsigned char paire[2] = {tete, static_cast<unsigned char>(v)};
            const accent* a = chercher_utf8(paire[0], paire[1]);
            const std::string_view sortie = a ? forme(*a, s.ecrit) : octets(paire, 2);
            remplir(t.paire[indice_tete(tete)][indice_suite(paire[1])], sortie);
            t.croissance = std::max(t.croissance, (sortie.size() + 1) / 2);
        }
    }
}

// Copies the run of ASCII that starts at p, leaving p at the first byte 80 to
// FF, or at fin. Each word is stored before it is checked, which the slack at
// the end of the output allows: the bytes past the run are overwritten next.
inline void copier_ascii_par_mots(const unsigned char*& p, const unsigned char* fin,
                                  unsigned char*& o)
{
    constexpr std::uint64_t bits_hauts = 0x8080808080808080u;
    while (fin - p >= 8) {
        std::uint64_t mot;
        std::memcpy(&mot, p, 8);
        std::memcpy(o, &mot, 8);
        const std::uint64_t hauts = mot & bits_hauts;
        if (hauts != 0) {
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            const auto n = static_cast<std::size_t>(__builtin_ctzll(hauts) / 8);
#else
            std::size_t n = 0;
            while (p[n] < 0x80)
                ++n;
#endif
            p += n;
            o += n;
            return;
        }
        p += 8;
        o += 8;
    }
    while (p < fin && *p < 0x80)
        *o++ = *p++;
}

#if defined(__SSE2__) && defined(__GNUC__) && !defined(CONVERTISSEURS_PORTABLE)
// The same, sixteen bytes at a time.
inline void copier_ascii(const unsigned char*& p, const unsigned char* fin, unsigned char*& o)
{
    while (fin - p >= 16) {
        const __m128i seize = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), seize);
        const auto hauts = static_cast<unsigned>(_mm_movemask_epi8(seize));
        if (hauts != 0) {
            const auto n = static_cast<std::size_t>(__builtin_ctz(hauts));
            p += n;
            o += n;
            return;
        }
        p += 16;
        o += 16;
    }
    copier_ascii_par_mots(p, fin, o);
}
#else
inline void copier_ascii(const unsigned char*& p, const unsigned char* fin, unsigned char*& o)
{
    copier_ascii_par_mots(p, fin, o);
}
#endif

// Converts [p, fin) into o and returns the end of what it wrote. A lead byte
// that ends the block cannot be judged yet: *attente is set to it and it is
// left unconverted; otherwise *attente is fin.
template <bool lit_utf8>
unsigned char* convertir_bloc(const unsigned char* p, const unsigned char* fin, unsigned char* o,
                              const tables_conversion& t, const unsigned char** attente)
{
    for (;;) {
        copier_ascii(p, fin, o);
        if (p == fin)
            break;
        const unsigned char octet = *p;
        const sortie_fixe* e = &t.seul[octet];
        if (lit_utf8 && est_octet_de_tete(octet)) {
            if (fin - p < 2)
                break;
            if (est_octet_de_suite(p[1])) {
                e = &t.paire[indice_tete(octet)][indice_suite(p[1])];
                ++p;
            }
        }
        ++p;
        std::memcpy(o, e, sizeof *e);
        o += e->longueur;
    }
    *attente = p;
    return o;
}

}  // namespace

void convertir_par_blocs(std::FILE* f, std::FILE* g, sens s, std::size_t taille_bloc)
{
    tables_conversion t;
    construire(t, s);
    const bool lit_utf8 = s.lu == codage::utf8;

    // Blocks are read from bloc[1] on; bloc[0] takes back a lead byte held
    // over from the block before.
    std::vector<unsigned char> bloc(1 + taille_bloc);
    unsigned char* const lecture = bloc.data() + 1;
    // Output is written in whole pages, so that every write starts on a page
    // boundary of the file; up to a page of it waits for the next block.
    constexpr std::size_t page = 4096;
    constexpr std::size_t marge = sizeof(sortie_fixe);
    std::vector<unsigned char> sortie(page + (taille_bloc + 1) * t.croissance + marge);
    std::size_t en_attente = 0;
    unsigned char tampon[4] = {};
    bool tete_en_attente = false;

    for (;;) {
        const std::size_t lus = std::fread(lecture, 1, taille_bloc, f);
        const bool dernier = lus < taille_bloc;  // the end of input, or a read error
        unsigned char* debut = lecture;
        if (tete_en_attente)
            *--debut = tampon[1];
        const unsigned char* fin = lecture + lus;
        const unsigned char* attente = fin;
        unsigned char* o = sortie.data() + en_attente;
        o = lit_utf8 ? convertir_bloc<true>(debut, fin, o, t, &attente)
                     : convertir_bloc<false>(debut, fin, o, t, &attente);
        tete_en_attente = attente != fin;
        if (tete_en_attente)
            tampon[1] = *attente;
        if (dernier && tete_en_attente)
            *o++ = tampon[1];  // nothing follows the lead byte: it stands for itself
        const auto n = static_cast<std::size_t>(o - sortie.data());
        const std::size_t a_ecrire = dernier ? n : n - n % page;
        if (std::fwrite(sortie.data(), 1, a_ecrire, g) != a_ecrire || dernier)
            return;
        en_attente = n - a_ecrire;
        std::memmove(sortie.data(), sortie.data() + a_ecrire, en_attente);
    }
}
