#include "moteur.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "accents.h"
#include "noyaux.h"

// ---- The plain path --------------------------------------------------------

namespace {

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
#ifdef CONVERTISSEURS_X86_64
    if (n == noyau::avx2)
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi")
               && __builtin_cpu_supports("popcnt");
    return true;  // every x86-64 processor has SSE2
#else
    return n == noyau::portable;
#endif
}

noyau meilleur_noyau()
{
    if (noyau_disponible(noyau::avx2))
        return noyau::avx2;
    return noyau_disponible(noyau::sse2) ? noyau::sse2 : noyau::portable;
}

namespace {

// The size of a regular file, or the most that fits in a size_t for
// anything else (a pipe, a device, a stream in memory).
std::size_t taille_connue(std::FILE* f)
{
    const int fd = fileno(f);
    struct stat etat {};
    if (fd < 0 || fstat(fd, &etat) != 0 || !S_ISREG(etat.st_mode) || etat.st_size < 0)
        return static_cast<std::size_t>(-1);
    return static_cast<std::size_t>(etat.st_size);
}

}  // namespace

// ---- The block loop ----------------------------------------------------------

void convertir_par_blocs(std::FILE* f, std::FILE* g, sens s, std::size_t taille_bloc, noyau n)
{
    tables_conversion t;
    construire(t, s);
    const noyau_bloc convertir_bloc = noyau_pour(n, s);

    // A small file is read in one block of its own size (and one byte more,
    // to see its end), and written in one go.
    const std::size_t taille = taille_connue(f);
    const bool petit = taille < taille_bloc;
    if (petit)
        taille_bloc = taille + 1;
    // Neither buffer is filled beforehand: only what is used is touched.
    // Blocks are read from bloc[1] on; bloc[0] takes back a lead byte held
    // over from the block before.
    const std::unique_ptr<unsigned char[]> bloc(new unsigned char[1 + taille_bloc + marge_lecture]);
    unsigned char* const lecture = bloc.get() + 1;
    // Every write but the last starts on a page boundary of the file and is
    // at least a chunk long (less with small blocks, as in the tests); up to
    // a page of output waits for the next one.
    constexpr std::size_t page = 4096;
    const std::size_t seuil = petit ? 0 : std::min(taille_ecriture, 16 * taille_bloc);
    const std::unique_ptr<unsigned char[]> sortie(
        new unsigned char[seuil + page + (taille_bloc + 1) * t.croissance + marge_ecriture]);
    std::size_t rempli = 0;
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
        // cppcheck-suppress mismatchingContainers ; it takes these pointers for iterators
        unsigned char* o = convertir_bloc(debut, fin, sortie.get() + rempli, t, &attente);
        tete_en_attente = attente != fin;
        if (tete_en_attente)
            tampon[1] = *attente;
        if (dernier && tete_en_attente)
            *o++ = tampon[1];  // nothing follows the lead byte: it stands for itself
        rempli = static_cast<std::size_t>(o - sortie.get());
        if (!dernier && rempli < seuil)
            continue;
        const std::size_t a_ecrire = dernier ? rempli : rempli - rempli % page;
        if (std::fwrite(sortie.get(), 1, a_ecrire, g) != a_ecrire || dernier)
            return;
        rempli -= a_ecrire;
        std::memmove(sortie.get(), sortie.get() + a_ecrire, rempli);
    }
}
