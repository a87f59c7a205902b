#include "moteur.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "accents.h"
#include "image.h"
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

namespace {

constexpr std::size_t page = 4096;
constexpr std::size_t inconnue = static_cast<std::size_t>(-1);

// The size of a regular file, or the most that fits in a size_t for
// anything else (a pipe, a device) and for a file that tells no size:
// /proc's files say 0 whatever they hold.
std::size_t taille_de(const struct stat& etat)
{
    if (!S_ISREG(etat.st_mode) || etat.st_size <= 0)
        return inconnue;
    return static_cast<std::size_t>(etat.st_size);
}

struct entree_annoncee {
    std::FILE* f = nullptr;
    std::size_t taille = inconnue;
};
entree_annoncee annoncee;

// A stream in memory has no descriptor and no known size.
std::size_t taille_connue(std::FILE* f)
{
    if (f == annoncee.f)
        return annoncee.taille;
    const int fd = fileno(f);
    struct stat etat {};
    if (fd < 0 || fstat(fd, &etat) != 0)
        return inconnue;
    return taille_de(etat);
}

struct liberer_aligne {
    void operator()(unsigned char* p) const { std::free(p); }
};
using tampon_aligne = std::unique_ptr<unsigned char[], liberer_aligne>;

// What read and write copy into and out of starts on a page: the kernel
// copies whole aligned words, whatever the heap's layout.
tampon_aligne allouer_aligne(std::size_t taille)
{
    const std::size_t arrondie = (taille + page - 1) / page * page;
    void* p = std::aligned_alloc(page, arrondie);
    if (p == nullptr)
        throw std::bad_alloc();
    return tampon_aligne(static_cast<unsigned char*>(p));
}

// The input, read a block at a time. A regular file of known size is read
// with read(2) itself, and a short read at that size is its end, which
// spares the call that would only find it; the stream reads anything else,
// and retries a failed read, which then marks the stream in error if it
// fails again.
class lecteur {
  public:
    lecteur(std::FILE* f, std::size_t taille)
        : f_(f)
        , fd_(fileno(f))
        , taille_(taille)
    {
    }

    // Fills [tampon, tampon + n) as far as it can; *fin tells that the
    // input has ended (or failed).
    std::size_t lire(unsigned char* tampon, std::size_t n, bool* fin)
    {
        if (taille_ != inconnue && fd_ >= 0) {
            const ssize_t lus = read(fd_, tampon, n);
            if (lus >= 0) {
                const auto u = static_cast<std::size_t>(lus);
                deja_lu_ += u;
                *fin = u == 0 || (u < n && deja_lu_ >= taille_);
                return u;
            }
        }
        const std::size_t lus = std::fread(tampon, 1, n, f_);
        deja_lu_ += lus;
        *fin = lus < n;
        return lus;
    }

  private:
    std::FILE* f_;
    int fd_;
    std::size_t taille_;
    std::size_t deja_lu_ = 0;
};

}  // namespace

void annoncer_entree(std::FILE* f, const struct stat& etat)
{
    annoncee = {f, taille_de(etat)};
}

// ---- The block loop ----------------------------------------------------------

void convertir_par_blocs(std::FILE* f, std::FILE* g, sens s, std::size_t taille_bloc, noyau n)
{
    tables_conversion t;
    construire(t, s);
    const noyau_bloc convertir_bloc = noyau_pour(n, s);

    // A small file is read in one block of its own size (and one byte more,
    // to see its end), and written in one go, with no reservation.
    const std::size_t taille = taille_connue(f);
    const bool petit = taille < taille_bloc;
    if (petit)
        taille_bloc = taille + 1;
    // Neither buffer is filled beforehand: only what is used is touched.
    // Blocks are read from a page boundary on; the byte before it takes back
    // a lead byte held over from the block before.
    const tampon_aligne bloc = allouer_aligne(page + taille_bloc + marge_lecture);
    unsigned char* const lecture = bloc.get() + page;
    // Every write but the last starts on a page boundary of the file and is
    // at least a chunk long (less with small blocks, as in the tests); up to
    // a page of output waits for the next one.
    const std::size_t seuil = petit ? 0 : std::min(taille_ecriture, 16 * taille_bloc);
    const tampon_aligne sortie =
        allouer_aligne(seuil + page + (taille_bloc + 1) * t.croissance + marge_ecriture);
    std::size_t rempli = 0;
    lecteur entree(f, taille);
    reservation place(g);
    unsigned char tete = 0;
    bool tete_en_attente = false;

    for (;;) {
        bool dernier = false;  // the end of input, or a read error
        const std::size_t lus = entree.lire(lecture, taille_bloc, &dernier);
        unsigned char* debut = lecture;
        if (tete_en_attente)
            *--debut = tete;
        const unsigned char* fin = lecture + lus;
        const unsigned char* attente = fin;
        // cppcheck-suppress mismatchingContainers ; it takes these pointers for iterators
        unsigned char* o = convertir_bloc(debut, fin, sortie.get() + rempli, t, &attente);
        tete_en_attente = attente != fin;
        if (tete_en_attente)
            tete = *attente;
        if (dernier && tete_en_attente)
            *o++ = tete;  // nothing follows the lead byte: it stands for itself
        rempli = static_cast<std::size_t>(o - sortie.get());
        if (!dernier && rempli < seuil)
            continue;
        const std::size_t a_ecrire = dernier ? rempli : rempli - rempli % page;
        if (!petit)
            place.avant_d_ecrire(a_ecrire);
        if (std::fwrite(sortie.get(), 1, a_ecrire, g) != a_ecrire || dernier)
            return;
        rempli -= a_ecrire;
        std::memmove(sortie.get(), sortie.get() + a_ecrire, rempli);
    }
}
