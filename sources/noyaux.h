// What the block loop and its kernels share: the conversion tables, the plain
// scalar loop over a block, and the kernel families. Each family converts a
// block in memory; all of them must write exactly what the one-byte loop
// writes.
#ifndef NOYAUX_H
#define NOYAUX_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "accents.h"
#include "sens.h"

// The kernels that convert a block in memory. Every build has the portable
// one; x86-64 builds have the other two, and AVX2 is chosen at run time
// where the processor has it. The list goes from the slowest to the
// fastest; noyau_disponible names those each processor runs.
enum class noyau { portable, sse2, avx2 };
constexpr noyau tous_les_noyaux[] = {noyau::portable, noyau::sse2, noyau::avx2};
const char* nom_du_noyau(noyau n);
bool noyau_disponible(noyau n);
noyau meilleur_noyau();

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
    sens s;
};

void construire(tables_conversion& t, sens s);

inline std::string_view octets(const unsigned char* debut, std::size_t longueur)
{
    return {reinterpret_cast<const char*>(debut), longueur};
}

// The bytes of row a in the form c.
std::string_view forme(const accent& a, codage c);

// C2 gives 0, C3 gives 1.
inline std::size_t indice_tete(unsigned char tete)
{
    return tete & 1;
}

inline std::size_t indice_suite(unsigned char suite)
{
    return suite & 0x3F;
}

// How far a kernel may read past the end of its block, and write past the
// end of what it reports written; the block loop leaves that much room.
constexpr std::size_t marge_lecture = 256;
constexpr std::size_t marge_ecriture = 256;

// Converts [p, fin) into o and returns the end of what it wrote. A lead byte
// that ends the block cannot be judged yet: *attente is set to it and it is
// left unconverted; otherwise *attente is fin.
//
// Where t.croissance is 1 (no form is longer than what it stands for, as
// from UTF-8 to Latin-1), a kernel may be called with o == p and converts in
// place what it would convert into a buffer of its own: it never writes a
// byte that it has not yet converted, and leaves [*attente, fin) and what
// lies past fin as they were.
using noyau_bloc = unsigned char* (*)(const unsigned char* p, const unsigned char* fin,
                                      unsigned char* o, const tables_conversion& t,
                                      const unsigned char** attente);

// The kernel n for s, or the best one below it that the processor runs.
noyau_bloc noyau_pour(noyau n, sens s);

noyau_bloc noyau_portable(sens s);
#if defined(__x86_64__) && !defined(CONVERTISSEURS_PORTABLE)
#define CONVERTISSEURS_X86_64 1
noyau_bloc noyau_sse2(sens s);
noyau_bloc noyau_avx2(sens s);
#endif

// Copies the run of ASCII that starts at p, leaving p at the first byte 80 to
// FF, or at fin. The word that ends the run is stored whole, which the slack
// at the end of the output allows: the bytes past the run are overwritten
// next. In place (exact), that slack would be bytes not yet read: there the
// word keeps, past the run, the bytes that lay where it is stored.
template <bool exact>
inline void copier_ascii_par_mots(const unsigned char*& p, const unsigned char* fin,
                                  unsigned char*& o)
{
    constexpr std::uint64_t bits_hauts = 0x8080808080808080u;
    while (fin - p >= 8) {
        std::uint64_t mot;
        std::memcpy(&mot, p, 8);
        const std::uint64_t hauts = mot & bits_hauts;
        if (!exact || hauts == 0)
            std::memcpy(o, &mot, 8);
        if (hauts != 0) {
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            const auto n = static_cast<std::size_t>(__builtin_ctzll(hauts) / 8);
            if (exact) {
                std::uint64_t deja;
                std::memcpy(&deja, o, 8);
                const std::uint64_t run = (std::uint64_t{1} << (8 * n)) - 1;
                mot = (mot & run) | (deja & ~run);
                std::memcpy(o, &mot, 8);
            }
            p += n;
            o += n;
            return;
#else
            break;
#endif
        }
        p += 8;
        o += 8;
    }
    while (p < fin && *p < 0x80)
        *o++ = *p++;
}

// The scalar loop over a block: a run of ASCII at a time, then one byte or
// one pair through the tables. A form is copied whole, past its end, but in
// place (sur_place, where no form is longer than what it stands for) only as
// many bytes as were read.
template <bool lit_utf8, bool sur_place = false>
unsigned char* convertir_bloc_scalaire(const unsigned char* p, const unsigned char* fin,
                                       unsigned char* o, const tables_conversion& t,
                                       const unsigned char** attente)
{
    for (;;) {
        copier_ascii_par_mots<sur_place>(p, fin, o);
        if (p == fin)
            break;
        const unsigned char octet = *p;
        const sortie_fixe* e = &t.seul[octet];
        bool paire = false;
        if (lit_utf8 && est_octet_de_tete(octet)) {
            if (fin - p < 2)
                break;
            paire = est_octet_de_suite(p[1]);
            if (paire)
                e = &t.paire[indice_tete(octet)][indice_suite(p[1])];
        }
        p += paire ? 2 : 1;
        if (!sur_place)
            std::memcpy(o, e, sizeof *e);
        else if (paire)
            std::memcpy(o, e, 2);
        else
            *o = e->octets[0];
        o += e->longueur;
    }
    *attente = p;
    return o;
}

#endif
